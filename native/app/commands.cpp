#include "app/application.hpp"
#include "store/store_notify.hpp"

namespace kestrelin::app {

using bridge::Answer;
using bridge::Arguments;
using bridge::SyncHandler;

void bind_commands(Application& app) {
    app.commands.bind("server_info", SyncHandler([&app](const Arguments&) {
                          return Answer::success(app.server.to_json());
                      }));
    app.commands.bind("store_notify", SyncHandler([](const Arguments& args) {
                          return store::store_notify(args.text("title"), args.text("body"));
                      }));
    app.commands.bind("set_close_to_tray", SyncHandler([&app](const Arguments& args) {
                          app.close_to_tray.enabled.store(args.boolean("enabled"),
                                                          std::memory_order_relaxed);
                          return Answer::success(nullptr);
                      }));
    app.commands.bind("quit_app", SyncHandler([](const Arguments&) {
                          gtk_main_quit();
                          return Answer::success(nullptr);
                      }));
}

}  // namespace kestrelin::app
