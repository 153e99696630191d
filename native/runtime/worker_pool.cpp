#include "runtime/worker_pool.hpp"

namespace kestrelin::runtime {

WorkerPool::WorkerPool(std::size_t threads) {
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::scoped_lock lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

void WorkerPool::post(std::function<void()> task) {
    // Notified under the lock: once the task is queued it may run, finish, and let its owner
    // destroy the pool, which first has to take this lock.
    std::scoped_lock lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_ready.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

}  // namespace kestrelin::runtime
