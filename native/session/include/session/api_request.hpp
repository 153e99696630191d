#pragma once

#include <string>

#include "bridge/json.hpp"
#include "runtime/task.hpp"
#include "session/result.hpp"
#include "session/session_state.hpp"

namespace kestrelin::session {

// The UI's one way to the REST interface: checks the method and path, adds the access token,
// and retries once with a replaced token when the server refuses it. A null body sends none.
runtime::Task<Result<bridge::Json>> api_request(SessionState& session, std::string method,
                                                std::string path, bridge::Json body,
                                                std::string lang);

}  // namespace kestrelin::session
