/*
 * Follows, over the session bus, whether a StatusNotifierWatcher is running and whether it has a
 * host, and reports each change of that state. The name watch drives everything: on_appeared
 * subscribes to the signals and reads the host property, and on_vanished drops all of that and
 * records that there is no watcher. Signals never carry the answer themselves; they only start a
 * new reading, whose reply sets the state. The callbacks hold a plain pointer to the Watch, so the
 * destructor has to stop them before it is freed.
 */
#include "tray/tray_host.hpp"

#include <gio/gio.h>

#include <string>

namespace kestrelin::tray {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
constexpr const char* host_property = "IsStatusNotifierHostRegistered";

}  // namespace

struct TrayHostWatch::Watch {
    Changed changed;
    State state;
    guint name_watch = 0;
    // An owned reference, held from on_appeared until forget_watcher and null in between.
    GDBusConnection* bus = nullptr;
    // The unique bus name of the running watcher, so that calls and subscriptions concern this
    // instance and not a later owner of the well-known name.
    std::string owner;
    // For these three ids 0 means not subscribed, which forget_watcher relies on.
    guint watcher_signals = 0;
    guint property_signals = 0;
    guint host_names = 0;
    GCancellable* reading = nullptr;

    // A reading that gives the same state stays silent. The new state is stored before the
    // callback runs, so state() called from inside it already agrees.
    void set(State next) {
        if (next == state) {
            return;
        }
        state = next;
        if (changed) {
            changed(state);
        }
    }

    // The cancelled call still ends in on_host_read, with a cancelled error. It holds its own
    // reference to the cancellable, so ours can be dropped right away.
    void stop_reading() {
        if (reading != nullptr) {
            g_cancellable_cancel(reading);
            g_object_unref(reading);
            reading = nullptr;
        }
    }

    // Can be called repeatedly, since each id and pointer is reset once released. The
    // subscriptions go before the connection they belong to.
    void forget_watcher() {
        stop_reading();
        if (bus != nullptr) {
            for (guint* id : {&watcher_signals, &property_signals, &host_names}) {
                if (*id != 0) {
                    g_dbus_connection_signal_unsubscribe(bus, *id);
                    *id = 0;
                }
            }
            g_object_unref(bus);
            bus = nullptr;
        }
        owner.clear();
    }

    // Reads the property afresh; only the newest reading counts.
    void read_host() {
        stop_reading();
        reading = g_cancellable_new();
        g_dbus_connection_call(bus, owner.c_str(), watcher_path, "org.freedesktop.DBus.Properties",
                               "Get", g_variant_new("(ss)", watcher_interface, host_property),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, reading,
                               &Watch::on_host_read, this);
    }

    static void on_host_read(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
            // After a cancellation `data` may point to a Watch that is already freed, so it is
            // used only once this has been ruled out.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            if (!cancelled) {
                // A watcher that cannot say counts as one without a host.
                auto* self = static_cast<Watch*>(data);
                self->set({.known = true, .watcher = true, .host = false});
            }
            return;  // cancelled: the watch, or this reading, is gone
        }
        auto* self = static_cast<Watch*>(data);
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // The variant may hold a value of any type; only a boolean that is true counts as a host.
        const bool host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                          g_variant_get_boolean(value) != FALSE;
        g_variant_unref(value);
        g_variant_unref(reply);
        self->set({.known = true, .watcher = true, .host = host});
    }

    // Any signal of the watcher about hosts, or a change of its properties: read again.
    static void on_watcher_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                  const gchar* /*path*/, const gchar* /*interface*/,
                                  const gchar* signal, GVariant* /*args*/, gpointer data) {
        // The subscription to the watcher's interface names no signal, so others arrive here as
        // well and are ignored.
        const std::string name(signal);
        if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered" ||
            name == "PropertiesChanged") {
            static_cast<Watch*>(data)->read_host();
        }
    }

    // Not every watcher says when a host leaves; hosts own a name "org.kde.StatusNotifierHost-…",
    // so one of those coming or going is a reason to read again.
    static void on_name_owner_changed(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                      const gchar* /*path*/, const gchar* /*interface*/,
                                      const gchar* /*signal*/, GVariant* args, gpointer data) {
        const gchar* name = nullptr;
        // "&s" borrows the name from `args`, so there is nothing to free; the old and new owners
        // are skipped.
        g_variant_get(args, "(&s&s&s)", &name, nullptr, nullptr);
        if (g_str_has_prefix(name, "org.kde.StatusNotifierHost") != FALSE) {
            static_cast<Watch*>(data)->read_host();
        }
    }

    static void on_appeared(GDBusConnection* connection, const gchar* /*name*/,
                            const gchar* name_owner, gpointer data) {
        auto* self = static_cast<Watch*>(data);
        self->forget_watcher();
        self->bus = G_DBUS_CONNECTION(g_object_ref(connection));
        self->owner = name_owner;
        // The subscriptions come before the reading below: a host that registers in between causes
        // another reading instead of being missed.
        self->watcher_signals = g_dbus_connection_signal_subscribe(
            self->bus, name_owner, watcher_interface, nullptr, watcher_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Watch::on_watcher_signal, self, nullptr);
        self->property_signals = g_dbus_connection_signal_subscribe(
            self->bus, name_owner, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            watcher_path, watcher_interface, G_DBUS_SIGNAL_FLAGS_NONE, &Watch::on_watcher_signal,
            self, nullptr);
        // A namespace match works on whole dot-separated parts, so "org.kde.StatusNotifierHost"
        // would not match a name that goes on with "-1". The filter is therefore the wider
        // "org.kde", and the callback checks the prefix.
        self->host_names = g_dbus_connection_signal_subscribe(
            self->bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", "org.kde", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
            &Watch::on_name_owner_changed, self, nullptr);
        // Known once the watcher has said whether it has a host.
        self->read_host();
    }

    // GDBus also calls this at the start if nobody owns the name or the bus cannot be reached, so
    // the state becomes known without a watcher too.
    static void on_vanished(GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer data) {
        auto* self = static_cast<Watch*>(data);
        self->forget_watcher();
        self->set({.known = true, .watcher = false, .host = false});
    }
};

TrayHostWatch::TrayHostWatch(Changed changed) : m_watch(std::make_unique<Watch>()) {
    m_watch->changed = std::move(changed);
    m_watch->name_watch =
        g_bus_watch_name(G_BUS_TYPE_SESSION, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                         &Watch::on_appeared, &Watch::on_vanished, m_watch.get(), nullptr);
}

TrayHostWatch::~TrayHostWatch() {
    // The name watch ends first, so that on_appeared cannot subscribe again after the cleanup.
    g_bus_unwatch_name(m_watch->name_watch);
    m_watch->forget_watcher();
}

TrayHostWatch::State TrayHostWatch::state() const {
    return m_watch->state;
}

}  // namespace kestrelin::tray
