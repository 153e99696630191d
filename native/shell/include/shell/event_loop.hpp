#pragma once

#include <functional>

namespace kestrelin::shell {

// Runs `task` on the event-loop thread, from any thread. Always queued, never run at once: not
// on the caller's thread when no loop runs (before it starts, after it has ended), and not in
// the middle of the caller's own work when the caller is the event loop. A task still queued when
// the loop ends never runs.
void post_to_event_loop(std::function<void()> task);

}  // namespace kestrelin::shell
