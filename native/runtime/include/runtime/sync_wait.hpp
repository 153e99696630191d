#pragma once

#include <future>
#include <type_traits>
#include <utility>

#include "runtime/task.hpp"

namespace kestrelin::runtime {

// Runs a task to its end and blocks the calling thread until then. For tests and tools only:
// the program's own threads never wait this way.
template <typename T>
T sync_wait(Task<T> task) {
    std::promise<T> done;
    auto result = done.get_future();
    auto body = [](Task<T> inner, std::promise<T>& out) -> Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out.set_value();
            } else {
                out.set_value(co_await std::move(inner));
            }
        } catch (...) {
            out.set_exception(std::current_exception());
        }
    };
    spawn(body(std::move(task), done));
    return result.get();
}

}  // namespace kestrelin::runtime
