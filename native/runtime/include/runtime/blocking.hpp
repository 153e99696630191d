#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/worker_pool.hpp"

namespace kestrelin::runtime {

// co_await run_blocking(blocking, workers, f) runs f on the blocking pool, so that a call that
// may wait (a D-Bus round trip, a prompt) never holds one of the async workers, and resumes the
// awaiting coroutine on the worker pool with f's result. f must not return a reference.
template <typename F>
class [[nodiscard]] BlockingCall {
  public:
    using Result = std::invoke_result_t<F&>;

    BlockingCall(WorkerPool& blocking, WorkerPool& resume_on, F work)
        : m_blocking(blocking), m_resume_on(resume_on), m_work(std::move(work)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        // The awaiter lives in the suspended coroutine's frame until it resumes, so the task
        // may refer to it; nothing here touches it after the post.
        m_blocking.post([this, waiter] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    m_work();
                } else {
                    m_result.emplace(m_work());
                }
            } catch (...) {
                m_error = std::current_exception();
            }
            m_resume_on.post([waiter] { waiter.resume(); });
        });
    }

    Result await_resume() {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        if constexpr (!std::is_void_v<Result>) {
            // Set whenever the work ended without an error.
            return std::move(*m_result);  // NOLINT(bugprone-unchecked-optional-access)
        }
    }

  private:
    struct Nothing {};
    using Slot = std::conditional_t<std::is_void_v<Result>, Nothing, std::optional<Result>>;

    WorkerPool& m_blocking;
    WorkerPool& m_resume_on;
    F m_work;
    [[no_unique_address]] Slot m_result;
    std::exception_ptr m_error;
};

template <typename F>
BlockingCall<F> run_blocking(WorkerPool& blocking, WorkerPool& resume_on, F work) {
    return BlockingCall<F>(blocking, resume_on, std::move(work));
}

// co_await resume_on(pool) continues the coroutine as a new task on that pool.
class [[nodiscard]] ResumeOn {
  public:
    explicit ResumeOn(WorkerPool& pool) : m_pool(pool) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        m_pool.post([waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}

  private:
    WorkerPool& m_pool;
};

inline ResumeOn resume_on(WorkerPool& pool) {
    return ResumeOn(pool);
}

}  // namespace kestrelin::runtime
