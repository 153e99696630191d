#include "runtime/async_mutex.hpp"

#include <utility>

namespace kestrelin::runtime {

AsyncMutex::Guard::Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}

AsyncMutex::Guard::~Guard() {
    if (m_mutex != nullptr) {
        m_mutex->unlock();
    }
}

bool AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    std::scoped_lock state(m_mutex.m_state);
    if (!m_mutex.m_locked) {
        m_mutex.m_locked = true;
        return false;  // taken at once: go on without suspending
    }
    m_mutex.m_waiters.push_back(waiter);
    return true;
}

void AsyncMutex::unlock() {
    std::coroutine_handle<> next;
    {
        std::scoped_lock state(m_state);
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        // The lock stays taken and passes to the oldest waiter, so no late comer can overtake it.
        next = m_waiters.front();
        m_waiters.pop_front();
    }
    m_resume_on.post([next] { next.resume(); });
}

}  // namespace kestrelin::runtime
