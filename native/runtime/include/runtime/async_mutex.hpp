#pragma once

#include <coroutine>
#include <deque>
#include <mutex>

#include "runtime/worker_pool.hpp"

namespace kestrelin::runtime {

// A mutual-exclusion lock for coroutines. Waiters suspend instead of blocking a thread and get
// the lock first come, first served: unlocking hands it straight to the oldest waiter, which
// resumes on the worker pool. It is not re-entrant.
class AsyncMutex {
  public:
    // Owns the lock until it is destroyed or moved from.
    class [[nodiscard]] Guard {
      public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

      private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex& mutex) noexcept : m_mutex(&mutex) {}
        AsyncMutex* m_mutex;
    };

    class [[nodiscard]] LockAwaiter {
      public:
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(m_mutex); }

      private:
        friend class AsyncMutex;
        explicit LockAwaiter(AsyncMutex& mutex) noexcept : m_mutex(mutex) {}
        AsyncMutex& m_mutex;
    };

    explicit AsyncMutex(WorkerPool& resume_on) : m_resume_on(resume_on) {}
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // co_await mutex.lock() gives a Guard.
    LockAwaiter lock() noexcept { return LockAwaiter(*this); }

  private:
    void unlock();

    WorkerPool& m_resume_on;
    std::mutex m_state;  // guards the two fields below, never held while a waiter runs
    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

}  // namespace kestrelin::runtime
