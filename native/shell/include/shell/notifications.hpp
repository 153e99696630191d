#pragma once

#include <functional>
#include <string>

#include "runtime/worker_pool.hpp"

namespace kestrelin::shell {

// The body as sent to a server: the text is plain, so where the server reads bodies as markup
// every markup character is escaped and shows as itself.
std::string notification_body(const std::string& body, bool server_reads_markup);

// Hands notifications to the desktop's notification server over the session bus, each on a
// worker thread of its own task. Without a server or a bus the notification is lost silently.
class Notifier {
  public:
    explicit Notifier(runtime::WorkerPool& workers) : m_workers(workers) {}
    // `handed_on` runs on the worker once the server has taken the notification, or once it is
    // lost.
    void show(std::string title, std::string body, std::function<void()> handed_on = {});

  private:
    runtime::WorkerPool& m_workers;
};

}  // namespace kestrelin::shell
