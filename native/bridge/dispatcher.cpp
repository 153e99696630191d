/*
 * Carries one call from name to answer: find the table entry, extract the arguments, find the
 * bound handler, run it. A step that fails rejects the Reply and ends the call there. The two bind
 * overloads fill separate maps, and the entry's threading decides which map dispatch reads.
 * Binding changes those maps without a lock, so it has to be finished before other threads
 * dispatch calls.
 */
#include "bridge/dispatcher.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <variant>

namespace kestrelin::bridge {
namespace {

// A string_view need not end in NUL, so its length is passed as the precision.
[[noreturn]] void bad_binding(std::string_view name) {
    std::fprintf(stderr, "bridge: cannot bind '%.*s'\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
}

}  // namespace

// Only the span is kept, so the table's storage must outlive the dispatcher.
Dispatcher::Dispatcher(std::span<const CommandSpec> table, Executor executor)
    : m_table(table), m_executor(std::move(executor)) {}

void Dispatcher::bind(std::string_view name, SyncHandler handler) {
    const auto* command = find_command(m_table, name);
    if (command == nullptr || command->threading != Threading::Sync) {
        bad_binding(name);
    }
    // Binding the same name again replaces the earlier handler.
    m_sync.insert_or_assign(std::string(name), std::move(handler));
}

void Dispatcher::bind(std::string_view name, AsyncHandler handler) {
    const auto* command = find_command(m_table, name);
    if (command == nullptr || command->threading != Threading::Async) {
        bad_binding(name);
    }
    m_async.insert_or_assign(std::string(name), std::move(handler));
}

void Dispatcher::dispatch(std::string_view name, Json args, Reply reply) const {
    const auto* command = find_command(m_table, name);
    if (command == nullptr) {
        reply.reject("unknown command '" + std::string(name) + "'");
        return;
    }
    auto extracted = extract_arguments(*command, std::move(args));
    if (auto* rejection = std::get_if<std::string>(&extracted)) {
        reply.reject(std::move(*rejection));
        return;
    }
    auto& arguments = std::get<Arguments>(extracted);

    if (command->threading == Threading::Sync) {
        auto handler = m_sync.find(name);
        if (handler == m_sync.end()) {
            reply.reject("command " + std::string(name) + ": not available in this build");
            return;
        }
        try {
            reply.answer(handler->second(arguments));
        } catch (const std::exception& error) {
            reply.reject(std::string(error.what()));
        }
        return;
    }

    auto handler = m_async.find(name);
    if (handler == m_async.end()) {
        reply.reject("command " + std::string(name) + ": not available in this build");
        return;
    }
    // The task owns its arguments and its answer channel; it runs to its end even when the page
    // that asked has gone.
    auto task = [run = handler->second, arguments = std::move(arguments),
                 reply = std::make_shared<Reply>(std::move(reply))]() mutable {
        try {
            run(std::move(arguments), std::move(*reply));
        } catch (const std::exception& error) {
            reply->reject(std::string(error.what()));
        }
    };
    // std::function needs a copyable target and Reply is move-only, hence the shared_ptr in the
    // task. If the executor destroys the task without running it, the Reply goes with the last
    // copy and rejects the call.
    m_executor(std::move(task));
}

}  // namespace kestrelin::bridge
