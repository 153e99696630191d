#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "app/application.hpp"
#include "app/tray_setup.hpp"
#include "autostart/autostart.hpp"
#include "config/build_config.hpp"
#include "config/build_identity.hpp"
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

// A notification as the page's notification interface asks for it: the title and the body, and
// the labels of the actions it offers ("default", "reply"), each {action, title}. Nothing when
// the title or the body is not text.
std::optional<shell::NotificationRequest> notification_request(const bridge::Json& options) {
    auto title = options.find("title");
    auto body = options.find("body");
    if (title == options.end() || !title->is_string() || body == options.end() ||
        !body->is_string()) {
        return std::nullopt;
    }
    shell::NotificationRequest request{.title = title->get<std::string>(),
                                       .body = body->get<std::string>()};
    if (auto actions = options.find("actions"); actions != options.end() && actions->is_array()) {
        for (const auto& entry : *actions) {
            if (!entry.is_object() || !entry.contains("action") || !entry.contains("title") ||
                !entry["action"].is_string() || !entry["title"].is_string()) {
                continue;
            }
            const auto& name = entry["action"].get_ref<const std::string&>();
            if (name == "default") {
                request.open_label = entry["title"].get<std::string>();
            } else if (name == "reply") {
                request.reply_label = entry["title"].get<std::string>();
            }
        }
    }
    // Every notification opens the program when clicked; servers that show the label of that
    // action show the notification's own title.
    if (request.open_label.empty()) {
        request.open_label =
            request.title.empty() ? std::string(config::product_name) : request.title;
    }
    return request;
}

Answer done_or(const std::optional<std::string>& failure) {
    return failure ? Answer::failure(*failure) : Answer::success(nullptr);
}

}  // namespace

void follow_notifications(Application& app) {
    app.notifier.listen(shell::Notifier::Events{
        // Whatever the user did with a notification, the window comes to the front with the
        // focus, and the page learns which of its notifications it was and what was done.
        .action =
            [&app](shell::NotificationAction action) {
                if (app.window != nullptr && !action.activation_token.empty()) {
                    gtk_window_set_startup_id(app.window, action.activation_token.c_str());
                }
                tray::show_main_window(app.window);
                bridge::Json payload{{"id", action.id}, {"action", action.action}};
                if (action.reply) {
                    payload["reply"] = *action.reply;
                }
                app.bridge.emit("notification-action", payload);
            },
        .closed =
            [&app](std::uint32_t id) {
                app.bridge.emit("notification-closed", bridge::Json{{"id", id}});
            },
    });
}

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
    // Answers with the server's id once the desktop's notification server has the
    // notification, or with null once it is lost (the page is never told more about that).
    app.services.bind("shell:notification_show", AsyncHandler([&app](Arguments args, Reply reply) {
                          auto request = notification_request(args.value("options"));
                          if (!request) {
                              reply.reject(
                                  "command shell:notification_show: options.title and "
                                  "options.body must be strings");
                              return;
                          }
                          app.notifier.show(
                              std::move(*request), [reply = std::make_shared<Reply>(std::move(
                                                        reply))](std::optional<std::uint32_t> id) {
                                  reply->resolve(id ? bridge::Json(*id) : bridge::Json(nullptr));
                              });
                      }));
    app.services.bind("shell:notification_close", SyncHandler([&app](const Arguments& args) {
                          const auto& id = args.value("id");
                          if (!id.is_number_unsigned() ||
                              id.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
                              return Answer::failure(
                                  "command shell:notification_close: id must be a notification's "
                                  "id");
                          }
                          app.notifier.close(id.get<std::uint32_t>());
                          return Answer::success(nullptr);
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
