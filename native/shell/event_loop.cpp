/*
 * Queues a task as a one-shot source on the default main context, which owns the task's heap copy
 * until the source is destroyed.
 */
#include "shell/event_loop.hpp"

#include <glib.h>

#include <utility>

namespace kestrelin::shell {

void post_to_event_loop(std::function<void()> task) {
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority, where steady default-priority work could hold the
    // task back.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        +[](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // The default context is the one the event loop runs.
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace kestrelin::shell
