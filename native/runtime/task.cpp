#include "runtime/task.hpp"

namespace kestrelin::runtime {
namespace {

// A coroutine that nobody owns: it starts at once and frees itself when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept {}
    };
};

Detached run_detached(Task<void> task) {
    co_await std::move(task);
}

}  // namespace

void spawn(Task<void> task) {
    run_detached(std::move(task));
}

}  // namespace kestrelin::runtime
