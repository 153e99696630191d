/*
 * Drives a Dispatcher over the real command table with two helpers: QueueExecutor holds tasks back
 * until a test runs them, and Answers records what each Reply delivers. Together they show which
 * answers arrive during dispatch and which wait for a task. The tests cover rejection before a
 * handler runs, both threading kinds, the values carried by failures, and handlers that drop their
 * Reply or throw. Tests read the received list without its lock only where no other thread can
 * still be delivering to it.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/dispatcher.hpp"

namespace kestrelin::bridge {
namespace {

// Collects answers from whichever thread delivers them.
struct Answers {
    // Guards received, which a worker thread may fill while the test waits.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> received;

    // The Reply keeps a pointer to this object, and even a dropped Reply delivers an answer, so
    // the Answers must outlive it.
    Reply reply() {
        return Reply([this](Answer answer) {
            std::scoped_lock lock(mutex);
            received.push_back(std::move(answer));
            changed.notify_all();
        });
    }
    // The predicate is tested before sleeping, so an answer that came earlier is not missed. The
    // answer is copied and stays in the list: a second call returns the same one.
    Answer wait_one() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !received.empty(); });
        return received.front();
    }
};

// Keeps every submitted task until the test runs it, so a test can see that dispatch returned
// before the task ran.
struct QueueExecutor {
    std::vector<std::function<void()>> tasks;
    // The returned function points at this queue, so the queue must stay in place while the
    // dispatcher is used. The tests declare it first for that reason of lifetime.
    Executor executor() {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
};

TEST(Dispatcher, RejectsUnknownNamesAndBadArgumentsWithoutRunningTheCommand) {
    QueueExecutor queue;
    Dispatcher dispatcher(own_commands(), queue.executor());
    int ran = 0;
    dispatcher.bind("session_logout", AsyncHandler([&](Arguments, Reply reply) {
                        ++ran;
                        reply.resolve(nullptr);
                    }));
    // No task is ever run here, so an answer already in the list must have been delivered by
    // dispatch itself.
    for (const char* name : {"session_Logout", " session_logout", "session_logout ", "nope"}) {
        Answers answers;
        dispatcher.dispatch(name, Json::parse(R"({"lang": "en"})"), answers.reply());
        ASSERT_EQ(answers.received.size(), 1u) << name;
        EXPECT_FALSE(answers.received[0].ok);
        EXPECT_EQ(answers.received[0].value, "unknown command '" + std::string(name) + "'");
    }
    Answers missing;
    dispatcher.dispatch("session_logout", Json::object(), missing.reply());
    ASSERT_EQ(missing.received.size(), 1u);
    EXPECT_EQ(missing.received[0].value, "command session_logout: missing argument 'lang'");
    // An empty queue shows that the bad call was turned down before it reached the executor, not
    // inside a task.
    EXPECT_TRUE(queue.tasks.empty());
    EXPECT_EQ(ran, 0);
}

// The handler returns false as a successful result, which also shows that ok is independent of the
// value.
TEST(Dispatcher, SynchronousCommandsAnswerBeforeDispatchReturns) {
    QueueExecutor queue;
    Dispatcher dispatcher(own_commands(), queue.executor());
    dispatcher.bind("set_close_to_tray", SyncHandler([](const Arguments& args) {
                        return Answer::success(args.boolean("enabled"));
                    }));
    Answers answers;
    dispatcher.dispatch("set_close_to_tray", Json::parse(R"({"enabled": false})"), answers.reply());
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_TRUE(answers.received[0].ok);
    EXPECT_EQ(answers.received[0].value, false);
}

// A rejection may be plain text or an object, and either must arrive as the handler gave it. One
// failure goes through the synchronous path and one through a task.
TEST(Dispatcher, FailuresCarryTheJsonValueItself) {
    QueueExecutor queue;
    Dispatcher dispatcher(own_commands(), queue.executor());
    dispatcher.bind("store_notify", SyncHandler([](const Arguments&) {
                        return Answer::failure("only for the Microsoft Store package");
                    }));
    dispatcher.bind("session_restore", AsyncHandler([](Arguments, Reply reply) {
                        reply.reject(Json{{"body", nullptr}, {"code", "NETWORK"}});
                    }));
    Answers sync;
    dispatcher.dispatch("store_notify", Json::parse(R"({"title": "a", "body": "b"})"),
                        sync.reply());
    EXPECT_EQ(sync.received.at(0).value, "only for the Microsoft Store package");

    Answers async;
    dispatcher.dispatch("session_restore", Json::parse(R"({"lang": "en"})"), async.reply());
    queue.tasks.at(0)();
    EXPECT_FALSE(async.received.at(0).ok);
    // Comparing the text rather than the value checks the key order as well: body was inserted
    // first and must come out first.
    EXPECT_EQ(to_page_text(async.received.at(0).value), R"({"body":null,"code":"NETWORK"})");
}

TEST(Dispatcher, AsynchronousCommandsRunAsTasksAndAnswerInAnyOrder) {
    QueueExecutor queue;
    Dispatcher dispatcher(own_commands(), queue.executor());
    dispatcher.bind("api_request", AsyncHandler([](Arguments args, Reply reply) {
                        reply.resolve(args.text("path"));
                    }));
    Answers first;
    Answers second;
    dispatcher.dispatch("api_request", Json::parse(R"({"method":"GET","path":"/a","lang":"en"})"),
                        first.reply());
    dispatcher.dispatch("api_request", Json::parse(R"({"method":"GET","path":"/b","lang":"en"})"),
                        second.reply());
    // Nothing has been delivered yet, since both calls are only queued.
    EXPECT_TRUE(first.received.empty());
    ASSERT_EQ(queue.tasks.size(), 2u);

    // The second task runs first, on its own thread. The thread gets a copy of the task, and the
    // copy shares the Reply with the original in the queue.
    std::thread worker(queue.tasks[1]);
    EXPECT_EQ(second.wait_one().value, "/b");
    // The answer can be seen before the worker has finished delivering, so the thread is joined
    // before the test goes on and its objects are destroyed.
    worker.join();
    EXPECT_TRUE(first.received.empty());
    queue.tasks[0]();
    EXPECT_EQ(first.wait_one().value, "/a");
}

// One handler returns without using its Reply and the other throws. Neither exception nor silence
// may escape the task: each call must end with exactly one failed answer.
TEST(Dispatcher, ATaskThatDropsOrThrowsStillAnswers) {
    QueueExecutor queue;
    Dispatcher dispatcher(own_commands(), queue.executor());
    dispatcher.bind("update_check", AsyncHandler([](Arguments, Reply) {}));
    dispatcher.bind("update_install",
                    AsyncHandler([](Arguments, Reply) { throw std::runtime_error("boom"); }));
    Answers dropped;
    Answers thrown;
    dispatcher.dispatch("update_check", Json::object(), dropped.reply());
    dispatcher.dispatch("update_install", Json::object(), thrown.reply());
    for (auto& task : queue.tasks) {
        task();
    }
    ASSERT_EQ(dropped.received.size(), 1u);
    EXPECT_FALSE(dropped.received[0].ok);
    ASSERT_EQ(thrown.received.size(), 1u);
    EXPECT_FALSE(thrown.received[0].ok);
}

// The inner block destroys the Reply before the count is taken, so the test covers the destructor
// as well as the second resolve.
TEST(Reply, AnswersOnlyOnce) {
    Answers answers;
    {
        auto reply = answers.reply();
        reply.resolve(1);
        reply.resolve(2);
    }
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_EQ(answers.received[0].value, 1);
}

}  // namespace
}  // namespace kestrelin::bridge
