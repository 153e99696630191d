/*
 * Connects the bridge's commands to the session operations. Each command moves its arguments and
 * reply into a coroutine and spawns it, which runs it on the calling thread until it first
 * suspends. The coroutine reads the arguments, awaits the operation and settles the reply. The
 * session is held by reference only, so it must outlive every coroutine started here.
 */
#include "session/commands.hpp"

#include <exception>

#include "runtime/task.hpp"
#include "session/api_request.hpp"

namespace kestrelin::session::commands {
namespace {

using bridge::Arguments;
using bridge::Json;
using bridge::Reply;

// An unexpected exception (out of memory, say) still answers with an error record.
void reject_unexpected(Reply& reply) {
    reply.reject(ApiError::local("The request could not be completed.").to_json());
}

// Moves the value out, so the result must not be read afterwards. T has to convert to Json, as the
// strings and Json values used here do.
template <typename T>
void answer(Reply& reply, Result<T>& result) {
    if (result.ok()) {
        reply.resolve(Json(std::move(result.value())));
    } else {
        reply.reject(result.error().to_json());
    }
}

runtime::Task<void> run_login(SessionState& session, Arguments args, Reply reply) {
    // The catch has to be here: a spawned coroutine drops an exception that escapes it, and the
    // reply would then go unanswered.
    try {
        auto result =
            co_await session.login(args.text("email"), args.text("password"), args.text("lang"));
        answer(reply, result);
    } catch (const std::exception&) {
        reject_unexpected(reply);
    }
}

runtime::Task<void> run_restore(SessionState& session, Arguments args, Reply reply) {
    try {
        auto result = co_await session.restore(args.text("lang"));
        answer(reply, result);
    } catch (const std::exception&) {
        reject_unexpected(reply);
    }
}

runtime::Task<void> run_logout(SessionState& session, Arguments args, Reply reply) {
    try {
        co_await session.logout(args.text("lang"));
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
        // Signing out never fails towards the UI.
    }
    // Outside the try, so a failed sign-out reaches it too and the caller gets null either way.
    reply.resolve(nullptr);
}

runtime::Task<void> run_token(SessionState& session, Arguments args, Reply reply) {
    try {
        // Without a "force" argument the token in memory may be reused.
        auto result = co_await session.access_token(args.text("lang"),
                                                    args.optional_boolean("force").value_or(false));
        answer(reply, result);
    } catch (const std::exception&) {
        reject_unexpected(reply);
    }
}

runtime::Task<void> run_api_request(SessionState& session, Arguments args, Reply reply) {
    try {
        // Qualified because this namespace declares a command with the same name.
        auto result = co_await session::api_request(session, args.text("method"), args.text("path"),
                                                    args.value("body"), args.text("lang"));
        answer(reply, result);
    } catch (const std::exception&) {
        reject_unexpected(reply);
    }
}

}  // namespace

void session_login(SessionState& session, Arguments args, Reply reply) {
    runtime::spawn(run_login(session, std::move(args), std::move(reply)));
}

void session_restore(SessionState& session, Arguments args, Reply reply) {
    runtime::spawn(run_restore(session, std::move(args), std::move(reply)));
}

void session_logout(SessionState& session, Arguments args, Reply reply) {
    runtime::spawn(run_logout(session, std::move(args), std::move(reply)));
}

void session_token(SessionState& session, Arguments args, Reply reply) {
    runtime::spawn(run_token(session, std::move(args), std::move(reply)));
}

void api_request(SessionState& session, Arguments args, Reply reply) {
    runtime::spawn(run_api_request(session, std::move(args), std::move(reply)));
}

}  // namespace kestrelin::session::commands
