#pragma once

#include <string>

#include "runtime/worker_pool.hpp"

namespace kestrelin::shell {

// Hands notifications to the desktop's notification server over the session bus, each on a
// worker thread of its own task. Without a server or a bus the notification is lost silently.
class Notifier {
  public:
    explicit Notifier(runtime::WorkerPool& workers) : m_workers(workers) {}
    void show(std::string title, std::string body);

  private:
    runtime::WorkerPool& m_workers;
};

}  // namespace kestrelin::shell
