#pragma once

#include "bridge/arguments.hpp"
#include "bridge/reply.hpp"
#include "session/session_state.hpp"

// The session commands as the bridge calls them: each starts its work as a coroutine on the
// calling worker thread and returns; the coroutine answers the reply when it ends, with the
// result or the ApiError object. Nothing throws out of them.
namespace kestrelin::session::commands {

void session_login(SessionState& session, bridge::Arguments args, bridge::Reply reply);
void session_restore(SessionState& session, bridge::Arguments args, bridge::Reply reply);
void session_logout(SessionState& session, bridge::Arguments args, bridge::Reply reply);
void session_token(SessionState& session, bridge::Arguments args, bridge::Reply reply);
void api_request(SessionState& session, bridge::Arguments args, bridge::Reply reply);

}  // namespace kestrelin::session::commands
