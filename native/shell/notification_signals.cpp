#include <gio/gio.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "glib_ptr/glib_ptr.hpp"
#include "notifier_state.hpp"
#include "shell/event_loop.hpp"

namespace kestrelin::shell {
namespace {

using SharedRef = std::shared_ptr<Notifier::Shared>;

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";

void report(Notifier::Shared& shared, std::uint32_t id, std::string action,
            std::optional<std::string> reply) {
    if (!shared.events.action) {
        return;
    }
    shared.events.action(NotificationAction{
        .id = id,
        .action = std::move(action),
        .reply = std::move(reply),
        .activation_token = shared.take_token(id),
    });
}

constexpr std::size_t early_kept = 32;
constexpr std::chrono::seconds early_for{10};

// One signal about one of the program's notifications. Runs on the event loop.
void handle(Notifier::Shared& shared, std::string_view name, std::uint32_t id,
            const std::string& text) {
    if (name == "NotificationClosed") {
        if (shared.forget(id) && shared.events.closed) {
            shared.events.closed(id);
        }
    } else if (name == "ActivationToken") {
        shared.keep_token(id, text);
    } else if (name == "ActionInvoked") {
        if (text == "default") {
            report(shared, id, "default", std::nullopt);
        } else if (text == "reply" || text == "inline-reply") {
            // A server that takes inline replies may still report the button alone.
            report(shared, id, "reply", std::nullopt);
        }
    } else if (name == "NotificationReplied") {
        report(shared, id, "reply", text);
    }
}

// Every signal of the server's interface; only those about the program's own notifications
// lead anywhere. Runs on the event loop.
void on_signal(GDBusConnection* /*bus*/, const gchar* sender, const gchar* /*path*/,
               const gchar* /*interface*/, const gchar* signal, GVariant* parameters,
               gpointer data) {
    auto& shared = **static_cast<SharedRef*>(data);
    const std::string_view name(signal);
    std::uint32_t id = 0;
    std::string text;
    if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        std::uint32_t reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
    } else if (name != "NotificationClosed" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* given = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &given);
        text = given;
    } else {
        return;  // a server that sends a signal in another shape is not followed
    }
    if (shared.follows(id)) {
        handle(shared, name, id, text);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    while (!shared.early.empty() &&
           (shared.early.size() >= early_kept || now - shared.early.front().at > early_for)) {
        shared.early.pop_front();
    }
    shared.early.push_back(
        {sender != nullptr ? sender : "", std::string(name), id, std::move(text), now});
}

void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SharedRef> shared(static_cast<SharedRef*>(data));
    glib::ErrorSlot error;
    GDBusConnection* bus = g_bus_get_finish(result, error.out());
    if (bus == nullptr) {
        return;  // no session bus: no notifications to follow
    }
    auto& state = **shared;
    state.bus = bus;
    // The bus matches the well-known name against whoever owns it when a signal is sent, so a
    // notification server that starts later, or is replaced, is followed all the same.
    for (const char* signal :
         {"ActionInvoked", "NotificationReplied", "NotificationClosed", "ActivationToken"}) {
        state.subscriptions.push_back(g_dbus_connection_signal_subscribe(
            bus, server_name, server_name, signal, server_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            on_signal, new SharedRef(*shared),
            +[](gpointer ref) { delete static_cast<SharedRef*>(ref); }));
    }
}

}  // namespace

void follow_notification(const std::shared_ptr<Notifier::Shared>& shared, std::uint32_t id,
                         std::string server) {
    if (!shared->listening) {
        shared->followed(id);
        return;
    }
    // Always queued, never run at once on the worker (which may take the loop's context between
    // two of its turns): the event loop owns the early signals, and runs this after the answer
    // the worker queued before.
    post_to_event_loop([shared, id, server = std::move(server)] {
        auto& state = *shared;
        state.followed(id);
        std::deque<Notifier::Shared::EarlySignal> taken;
        for (auto it = state.early.begin(); it != state.early.end();) {
            if (it->id == id && it->sender == server) {
                taken.push_back(std::move(*it));
                it = state.early.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& signal : taken) {
            handle(state, signal.name, signal.id, signal.text);
        }
    });
}

void Notifier::listen(Events events) {
    m_shared->events = std::move(events);
    m_shared->listening = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new SharedRef(m_shared));
}

Notifier::~Notifier() {
    if (m_shared->bus == nullptr) {
        return;
    }
    for (guint subscription : m_shared->subscriptions) {
        g_dbus_connection_signal_unsubscribe(m_shared->bus, subscription);
    }
    g_object_unref(m_shared->bus);
    m_shared->bus = nullptr;
}

}  // namespace kestrelin::shell
