#include <memory>

#include "app/application.hpp"
#include "app/tray_setup.hpp"
#include "autostart/autostart.hpp"
#include "config/package_kind.hpp"
#include "shell/url_launcher.hpp"

namespace kestrelin::app {

using bridge::Answer;
using bridge::Arguments;
using bridge::AsyncHandler;
using bridge::Reply;
using bridge::SyncHandler;

namespace {

autostart::Autostart login_entry() {
    return {g_get_home_dir(), autostart::launcher_path()};
}

Answer done_or(const std::optional<std::string>& failure) {
    return failure ? Answer::failure(*failure) : Answer::success(nullptr);
}

}  // namespace

void bind_services(Application& app) {
    app.services.bind("shell:autostart_is_enabled", SyncHandler([](const Arguments&) {
                          return Answer::success(login_entry().is_enabled());
                      }));
    app.services.bind("shell:autostart_enable", SyncHandler([](const Arguments&) {
                          return done_or(login_entry().enable());
                      }));
    app.services.bind("shell:autostart_disable", SyncHandler([](const Arguments&) {
                          return done_or(login_entry().disable());
                      }));
    app.services.bind("shell:open_url", SyncHandler([&app](const Arguments& args) {
                          return done_or(shell::open_url(app.allowed_urls, args.text("url")));
                      }));
    app.services.bind("shell:notification_permission",
                      SyncHandler([](const Arguments&) { return Answer::success(true); }));
    app.services.bind("shell:notification_request",
                      SyncHandler([](const Arguments&) { return Answer::success("granted"); }));
    // Answers once the desktop's notification server has the notification (or once it is lost:
    // the page is never told about that).
    app.services.bind("shell:notification_show", AsyncHandler([&app](Arguments args, Reply reply) {
                          const auto& options = args.value("options");
                          auto title = options.find("title");
                          auto body = options.find("body");
                          if (title == options.end() || !title->is_string() ||
                              body == options.end() || !body->is_string()) {
                              reply.reject(
                                  "command shell:notification_show: options.title and "
                                  "options.body must be strings");
                              return;
                          }
                          app.notifier.show(title->get<std::string>(), body->get<std::string>(),
                                            [reply = std::make_shared<Reply>(std::move(reply))] {
                                                reply->resolve(nullptr);
                                            });
                      }));
    // Whether the desktop shows the tray icon; the event "tray-available" tells every change.
    app.services.bind("shell:tray_available", SyncHandler([&app](const Arguments&) {
                          return Answer::success(tray_available(app));
                      }));
    // Application information: how this copy was installed ("deb", "rpm", "appimage" or
    // "unknown").
    app.services.bind(
        "shell:app_package_kind", SyncHandler([](const Arguments&) {
            return Answer::success(std::string(config::package_kind_name(config::package_kind())));
        }));
}

}  // namespace kestrelin::app
