/*
 * Exercises tasks through their visible effects: results and exceptions that reach the awaiter,
 * the lazy start, the release of a detached task's arguments, and the hop between two pools.
 * sync_wait blocks the test thread until a task ends; the spawn test needs no wait, because its
 * body never suspends and so has ended when spawn returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/blocking.hpp"
#include "runtime/sync_wait.hpp"
#include "runtime/task.hpp"
#include "runtime/worker_pool.hpp"

namespace kestrelin::runtime {
namespace {

Task<int> answer() {
    co_return 42;
}

Task<std::string> nested() {
    int value = co_await answer();
    co_return std::to_string(value);
}

Task<int> failing() {
    throw std::runtime_error("broken");
    // Never reached, but it makes the function a coroutine, so the exception is thrown inside the
    // task and not by the call to failing().
    co_return 0;
}

Task<int> count_down(int n) {
    if (n == 0) {
        co_return 0;
    }
    co_return 1 + co_await count_down(n - 1);
}

TEST(Task, GivesItsResultToTheAwaiter) {
    EXPECT_EQ(sync_wait(nested()), "42");
    EXPECT_THROW(sync_wait(failing()), std::runtime_error);
    // Each level awaits the next, so 1001 frames are alive at once before the 1000 additions
    // unwind.
    EXPECT_EQ(sync_wait(count_down(1000)), 1000);
}

TEST(Task, DoesNotStartUntilAwaited) {
    bool started = false;
    auto body = [](bool& flag) -> Task<void> {
        flag = true;
        co_return;
    };
    {
        auto task = body(started);
        EXPECT_FALSE(started);
    }
    EXPECT_FALSE(started);
    sync_wait(body(started));
    EXPECT_TRUE(started);
}

TEST(Spawn, FreesTheTaskWhenAnExceptionEscapes) {
    struct Witness {
        std::atomic<int>* released;
        ~Witness() { released->fetch_add(1); }
    };
    std::atomic<int> released{0};
    auto body = [](Witness) -> Task<void> {
        throw std::runtime_error("escapes");
        co_return;
    };
    spawn(body(Witness{&released}));
    // The argument's copy in the frame and the temporary are both released.
    EXPECT_EQ(released.load(), 2);
}

TEST(RunBlocking, RunsOnTheBlockingPoolAndResumesOnTheWorkers) {
    WorkerPool workers{2};
    WorkerPool blocking{1};
    std::thread::id blocking_thread;
    // The pool has one thread and runs tasks in order, so this id is written before the callable
    // below runs and must equal the id it returns.
    blocking.post([&] { blocking_thread = std::this_thread::get_id(); });

    auto body = [](WorkerPool& blocking, WorkerPool& workers) -> Task<std::thread::id> {
        co_await resume_on(workers);
        auto ran_on =
            co_await run_blocking(blocking, workers, [] { return std::this_thread::get_id(); });
        co_return ran_on;
    };
    EXPECT_EQ(sync_wait(body(blocking, workers)), blocking_thread);

    auto throwing = [](WorkerPool& blocking, WorkerPool& workers) -> Task<void> {
        co_await run_blocking(blocking, workers, [] { throw std::runtime_error("no store"); });
    };
    EXPECT_THROW(sync_wait(throwing(blocking, workers)), std::runtime_error);
}

}  // namespace
}  // namespace kestrelin::runtime
