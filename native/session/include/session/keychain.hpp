#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/task.hpp"
#include "runtime/worker_pool.hpp"

namespace kestrelin::session {

// The refresh token of one server, kept in the desktop's Secret Service as one item with the
// attributes service, username (the account name) and target. Every call runs on a pool of its
// own for blocking work, so a slow or prompting store never holds an async worker; the awaiting
// coroutine resumes on the worker pool.
class Keychain {
  public:
    Keychain(std::string account, runtime::WorkerPool& resume_on);
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;
    ~Keychain();

    // The stored token, or nothing on any failure (no item, several items, a locked or absent
    // store).
    runtime::Task<std::optional<std::string>> keychain_load();
    // Creates the item or replaces its secret. Gives the store's description of a failure.
    runtime::Task<std::optional<std::string>> keychain_store(std::string token);
    // Removes the item; every failure is ignored.
    runtime::Task<void> keychain_forget();

  private:
    std::string m_account;
    runtime::WorkerPool& m_resume_on;
    std::unique_ptr<runtime::WorkerPool> m_blocking;
};

}  // namespace kestrelin::session
