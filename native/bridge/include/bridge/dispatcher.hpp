#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "bridge/arguments.hpp"
#include "bridge/command_table.hpp"
#include "bridge/reply.hpp"

namespace kestrelin::bridge {

using SyncHandler = std::function<Answer(const Arguments&)>;
using AsyncHandler = std::function<void(Arguments, Reply)>;
// Runs a task on a worker thread and returns at once.
using Executor = std::function<void(std::function<void()>)>;

// Looks a call up in one command table, extracts its arguments, and runs its handler: at once
// for synchronous commands, as a task on the executor for asynchronous ones. Every path answers
// the call's Reply exactly once; nothing throws out of dispatch.
class Dispatcher {
  public:
    Dispatcher(std::span<const CommandSpec> table, Executor executor);

    // Handlers are bound at start-up; binding a name that is not in the table, or with the
    // other threading, is a programming error and aborts.
    void bind(std::string_view name, SyncHandler handler);
    void bind(std::string_view name, AsyncHandler handler);

    void dispatch(std::string_view name, Json args, Reply reply) const;

  private:
    std::span<const CommandSpec> m_table;
    Executor m_executor;
    std::map<std::string, SyncHandler, std::less<>> m_sync;
    std::map<std::string, AsyncHandler, std::less<>> m_async;
};

}  // namespace kestrelin::bridge
