#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "runtime/async_mutex.hpp"
#include "runtime/blocking.hpp"
#include "runtime/sync_wait.hpp"
#include "runtime/task.hpp"
#include "runtime/worker_pool.hpp"

namespace kestrelin::runtime {
namespace {

// Counts finished tasks and lets the test wait for all of them.
class Latch {
  public:
    explicit Latch(int count) : m_left(count) {}
    void count_down() {
        if (m_left.fetch_sub(1) == 1) {
            m_done.set_value();
        }
    }
    void wait() { m_done.get_future().wait(); }

  private:
    std::atomic<int> m_left;
    std::promise<void> m_done;
};

TEST(AsyncMutex, ServesWaitersInArrivalOrder) {
    WorkerPool workers{4};
    AsyncMutex mutex(workers);
    std::vector<int> order;
    constexpr int waiters = 50;
    Latch finished(waiters);

    auto holder = sync_wait([](AsyncMutex& mutex) -> Task<AsyncMutex::Guard> {
        co_return co_await mutex.lock();
    }(mutex));

    // Each waiter queues from the test thread, one after another, while the lock is held.
    auto waiter = [](AsyncMutex& mutex, std::vector<int>& order, int id,
                     Latch& finished) -> Task<void> {
        {
            auto guard = co_await mutex.lock();
            order.push_back(id);  // needs no other lock: the mutex excludes
        }
        finished.count_down();
    };
    for (int id = 0; id < waiters; ++id) {
        spawn(waiter(mutex, order, id, finished));
    }
    EXPECT_TRUE(order.empty());
    { auto release = std::move(holder); }
    finished.wait();

    std::vector<int> expected(waiters);
    for (int id = 0; id < waiters; ++id) {
        expected[id] = id;
    }
    EXPECT_EQ(order, expected);
}

TEST(AsyncMutex, ExcludesAcrossSuspensionsWithoutBlockingWorkers) {
    WorkerPool workers{4};
    WorkerPool blocking{2};
    AsyncMutex mutex(workers);
    constexpr int tasks = 200;
    Latch finished(tasks);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long plain_counter = 0;  // written only under the async mutex; TSan checks the hand-over

    auto body = [&]() -> Task<void> {
        co_await resume_on(workers);
        {
            auto guard = co_await mutex.lock();
            if (inside.fetch_add(1) != 0) {
                overlaps.fetch_add(1);
            }
            // Hold the lock across a suspension, as the session does across a network call.
            co_await run_blocking(blocking, workers, [] {});
            ++plain_counter;
            inside.fetch_sub(1);
        }
        finished.count_down();
    };
    for (int i = 0; i < tasks; ++i) {
        spawn(body());
    }
    finished.wait();
    EXPECT_EQ(overlaps.load(), 0);
    auto read = [&]() -> Task<long> {
        auto guard = co_await mutex.lock();
        co_return plain_counter;
    };
    EXPECT_EQ(sync_wait(read()), tasks);
}

}  // namespace
}  // namespace kestrelin::runtime
