/*
 * Fills the application's command table, tying each name the page can call to a handler that
 * reaches the shared Application. Handlers that have their result at hand return an Answer, while
 * the session ones take over the Reply and settle it themselves. run() calls this before it
 * creates the web view, so the names are bound before the page loads.
 */
#include "session/commands.hpp"
#include "app/application.hpp"
#include "store/store_notify.hpp"

namespace kestrelin::app {

using bridge::Answer;
using bridge::Arguments;
using bridge::AsyncHandler;
using bridge::Reply;
using bridge::SyncHandler;

namespace {

// The session commands run as coroutines on the worker that the dispatcher gave them.
AsyncHandler session_command(Application& app,
                             void (*command)(session::SessionState&, Arguments, Reply)) {
    // The handler outlives this call, so it keeps its own copy of the function pointer. The
    // reference to app stays good because the dispatcher holding the handler is a member of that
    // same Application.
    return [&app, command](Arguments args, Reply reply) {
        command(app.session, std::move(args), std::move(reply));
    };
}

}  // namespace

void bind_commands(Application& app) {
    app.commands.bind("server_info", SyncHandler([&app](const Arguments&) {
                          return Answer::success(app.server.to_json());
                      }));
    app.commands.bind("session_login", session_command(app, &session::commands::session_login));
    app.commands.bind("session_restore", session_command(app, &session::commands::session_restore));
    app.commands.bind("session_logout", session_command(app, &session::commands::session_logout));
    app.commands.bind("session_token", session_command(app, &session::commands::session_token));
    app.commands.bind("api_request", session_command(app, &session::commands::api_request));
    app.commands.bind("store_notify", SyncHandler([](const Arguments& args) {
                          return store::store_notify(args.text("title"), args.text("body"));
                      }));
    app.commands.bind("set_close_to_tray", SyncHandler([&app](const Arguments& args) {
                          // Relaxed order is enough because the flag stands alone: no other data
                          // is published along with it.
                          app.close_to_tray.enabled.store(args.boolean("enabled"),
                                                          std::memory_order_relaxed);
                          return Answer::success(nullptr);
                      }));
    app.commands.bind("tray_labels", SyncHandler([&app](const Arguments& args) {
                          auto failure = tray::tray_labels(
                              app.tray_icons, main_tray_icon,
                              {.open = args.text("open"), .quit = args.text("quit")});
                          // The optional holds an error message, so an empty one means the labels
                          // were set and the page gets null.
                          return failure ? Answer::failure(*failure) : Answer::success(nullptr);
                      }));
    app.commands.bind("quit_app", SyncHandler([&app](const Arguments&) {
                          quit_program(app);
                          return Answer::success(nullptr);
                      }));
}

}  // namespace kestrelin::app
