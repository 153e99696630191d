#include "shell/notifications.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "glib_ptr/glib_ptr.hpp"
#include "notifier_state.hpp"

namespace kestrelin::shell {

using glib::ErrorSlot;
using glib::GCharPtr;
using glib::GObjectPtr;
using glib::GVariantPtr;

namespace {

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";
int call_timeout_ms(const Notifier::Shared& shared) {
    return static_cast<int>(shared.limits.call.count());
}

// The unique name of the server that owns the well-known name; nothing when none does.
std::optional<std::string> server_owner(GDBusConnection* bus, const Notifier::Shared& shared) {
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", server_name), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, call_timeout_ms(shared), nullptr, nullptr));
    if (!reply) {
        return std::nullopt;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return std::string(owner);
}

// A server that does not answer is taken as one that reads markup and shows no buttons:
// escaping plain text for a server that then shows it as plain would only show entities, while
// not escaping for one that reads markup would turn a stranger's text into links.
ServerCapabilities ask_capabilities(GDBusConnection* bus, const Notifier::Shared& shared) {
    ErrorSlot error;
    GVariantPtr reply(g_dbus_connection_call_sync(bus, server_name, server_path, server_name,
                                                  "GetCapabilities", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                  call_timeout_ms(shared), nullptr, error.out()));
    if (!reply) {
        return ServerCapabilities{.body_markup = true};
    }
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    std::vector<std::string> announced;
    const gchar* capability = nullptr;
    while (g_variant_iter_next(iter, "&s", &capability)) {
        announced.emplace_back(capability);
    }
    g_variant_iter_free(iter);
    return read_capabilities(announced);
}

// What the server that owns the name can do, asked once per owner: a server that hangs costs
// the wait once, not with every notification, and a server that replaces it is asked again.
ServerCapabilities capabilities(GDBusConnection* bus, Notifier::Shared& shared) {
    auto owner = server_owner(bus, shared);
    if (owner) {
        std::scoped_lock lock(shared.mutex);
        if (shared.server && shared.server->owner == *owner) {
            return shared.server->capabilities;
        }
    }
    const ServerCapabilities asked = ask_capabilities(bus, shared);
    if (!owner) {
        // Nobody owned the name: the question may have started a server. Whoever owns it now
        // answered.
        owner = server_owner(bus, shared);
    }
    if (owner) {
        std::scoped_lock lock(shared.mutex);
        shared.server = Notifier::Shared::Server{*owner, asked};
    }
    return asked;
}

std::optional<std::uint32_t> notify(const NotificationRequest& request, Notifier::Shared& shared) {
    ErrorSlot error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return std::nullopt;
    }
    // The program's name as people read it, and its icon in the desktop's icon theme.
    const char* app = g_get_application_name() != nullptr ? g_get_application_name() : "kestrelin";
    const char* icon = g_get_prgname() != nullptr ? g_get_prgname() : "kestrelin";
    const auto& title = request.title;
    const auto& body = request.body;
    GCharPtr summary(g_utf8_make_valid(title.c_str(), static_cast<gssize>(title.size())));
    GCharPtr valid(g_utf8_make_valid(body.c_str(), static_cast<gssize>(body.size())));
    const ServerCapabilities server = capabilities(bus.get(), shared);
    const std::string text = notification_body(valid.get(), server.body_markup);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& entry : notification_actions(request, server)) {
        GCharPtr valid_entry(g_utf8_make_valid(entry.c_str(), static_cast<gssize>(entry.size())));
        g_variant_builder_add(&actions, "s", valid_entry.get());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Ties the notification to the window's desktop entry, so a desktop can raise the program.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(icon));
    // Replaces id 0 (a new notification), the server's default expiry (-1).
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app, 0U, icon, summary.get(),
                                         text.c_str(), &actions, &hints, -1);
    GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), server_name, server_path, server_name,
                                                  "Notify", parameters, G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, call_timeout_ms(shared),
                                                  nullptr, error.out()));
    if (!reply) {
        return std::nullopt;
    }
    std::uint32_t id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    return id;
}

void close_notification(std::uint32_t id, const Notifier::Shared& shared) {
    ErrorSlot error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return;
    }
    GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), server_name, server_path, server_name,
                                                  "CloseNotification", g_variant_new("(u)", id),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  call_timeout_ms(shared), nullptr, error.out()));
}

}  // namespace

std::string notification_body(const std::string& body, bool server_reads_markup) {
    if (!server_reads_markup) {
        return body;
    }
    GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    return escaped.get();
}

ServerCapabilities read_capabilities(const std::vector<std::string>& announced) {
    const auto has = [&](std::string_view name) {
        return std::ranges::find(announced, name) != announced.end();
    };
    return ServerCapabilities{
        .body_markup = has("body-markup"),
        .actions = has("actions"),
        .inline_reply = has("inline-reply"),
    };
}

std::vector<std::string> notification_actions(const NotificationRequest& request,
                                              const ServerCapabilities& server) {
    std::vector<std::string> list;
    if (!request.open_label.empty()) {
        list.insert(list.end(), {"default", request.open_label});
    }
    if (!request.reply_label.empty()) {
        if (server.inline_reply) {
            list.insert(list.end(), {"inline-reply", request.reply_label});
        } else if (server.actions) {
            list.insert(list.end(), {"reply", request.reply_label});
        }
    }
    return list;
}

Notifier::Notifier(runtime::WorkerPool& workers, NotifierLimits limits)
    : m_workers(workers), m_shared(std::make_shared<Shared>()) {
    m_shared->limits = limits;
}

void Notifier::show(NotificationRequest request,
                    std::function<void(std::optional<std::uint32_t>)> handed_on) {
    m_workers.post([request = std::move(request), handed_on = std::move(handed_on),
                    shared = m_shared, queued = std::chrono::steady_clock::now()] {
        if (std::chrono::steady_clock::now() - queued > shared->limits.queue_wait) {
            if (handed_on) {
                handed_on(std::nullopt);
            }
            return;
        }
        auto id = notify(request, *shared);
        // The caller hears the id before any event about that notification: its answer is queued
        // for the event loop first, and the notification's signals are followed only after it
        // there (else a quick click could reach the page before the page knows the notification).
        if (id) {
            shared->add(*id);
        }
        if (handed_on) {
            handed_on(id);
        }
        if (id) {
            std::string server;
            {
                std::scoped_lock lock(shared->mutex);
                if (shared->server) {
                    server = shared->server->owner;
                }
            }
            follow_notification(shared, *id, std::move(server));
        }
    });
}

void Notifier::close(std::uint32_t id) {
    m_workers.post([id, shared = m_shared] {
        if (shared->forget(id)) {
            close_notification(id, *shared);
        }
    });
}

}  // namespace kestrelin::shell
