#include "shell/caret_blink.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::shell {
namespace {

constexpr const char* blink_property = "gtk-cursor-blink";
constexpr const char* blink_time_property = "gtk-cursor-blink-time";
constexpr const char* blink_timeout_property = "gtk-cursor-blink-timeout";

// A blink time the engine never reaches: a caret started with it stays shown.
constexpr gint endless_blink_ms = G_MAXINT;

struct CaretBlink {
    GtkSettings* settings = nullptr;
    std::function<void()> restart;
    guint timer = 0;
    bool held = false;           // the engine's blink time is the endless one
    bool desktop_blinks = true;  // the desktop's own switch, read while it was followed
    GDBusProxy* accessibility = nullptr;
    GCancellable* cancellable = g_cancellable_new();

    ~CaretBlink() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (accessibility != nullptr) {
            g_object_unref(accessibility);
        }
        if (timer != 0) {
            g_source_remove(timer);
        }
        if (held) {
            follow_desktop();
        }
    }

    // The desktop's session-wide values again, and its later changes.
    void follow_desktop() {
        gtk_settings_reset_property(settings, blink_time_property);
        gtk_settings_reset_property(settings, blink_property);
        held = false;
    }

    bool screen_reader_running() const {
        if (accessibility == nullptr) {
            return false;
        }
        glib::GVariantPtr enabled(
            g_dbus_proxy_get_cached_property(accessibility, "ScreenReaderEnabled"));
        return enabled && g_variant_is_of_type(enabled.get(), G_VARIANT_TYPE_BOOLEAN) &&
               g_variant_get_boolean(enabled.get()) != FALSE;
    }

    // Whether a screen reader runs is asked of the accessibility bus's status, on the session
    // bus, without starting anything and without waiting for the answer.
    void watch_screen_reader() {
        if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            return;  // no session: no accessibility bus, and no bus is started for it
        }
        g_dbus_proxy_new_for_bus(
            G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.a11y.Bus",
            "/org/a11y/bus", "org.a11y.Status", cancellable,
            +[](GObject* /*source*/, GAsyncResult* result, gpointer data) {
                GError* error = nullptr;
                GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
                glib::GErrorPtr failed(error);
                if (proxy == nullptr) {
                    return;  // cancelled with the view, or no session bus
                }
                static_cast<CaretBlink*>(data)->accessibility = proxy;
            },
            this);
    }

    // A key, a click or the focus coming back: the caret blinks as the desktop has it, and the
    // idle time counts from now.
    void input() {
        if (held && !desktop_blinks) {
            return;  // a caret the engine starts now is shown and stays so
        }
        if (timer != 0) {
            g_source_remove(timer);
            timer = 0;
        }
        if (held) {
            follow_desktop();
        }
        gboolean blink = TRUE;
        gint timeout_s = 10;
        g_object_get(settings, blink_property, &blink, blink_timeout_property, &timeout_s, nullptr);
        // GTK reads a timeout of 0 as no blinking at all.
        desktop_blinks = blink != FALSE && timeout_s > 0;
        if (!desktop_blinks) {
            hold();
            return;
        }
        timer = g_timeout_add_seconds(static_cast<guint>(timeout_s), &CaretBlink::timed_out, this);
    }

    void hold() {
        if (screen_reader_running()) {
            return;
        }
        held = true;
        g_object_set(settings, blink_property, TRUE, blink_time_property, endless_blink_ms,
                     nullptr);
        // The page's own messages reach it after the setting: the restarted caret keeps it.
        restart();
    }

    static gboolean timed_out(gpointer data) {
        auto* self = static_cast<CaretBlink*>(data);
        self->timer = 0;
        self->hold();
        return G_SOURCE_REMOVE;
    }
};

gboolean on_input(GtkWidget* /*view*/, GdkEvent* /*event*/, gpointer data) {
    static_cast<CaretBlink*>(data)->input();
    return FALSE;  // the view still gets the event
}

}  // namespace

void follow_caret_blink_timeout(WebKitWebView* view, std::function<void()> restart) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) {
        return;
    }
    auto* state = new CaretBlink{.settings = settings, .restart = std::move(restart)};
    g_object_set_data_full(G_OBJECT(view), "kestrelin-caret-blink", state,
                           [](gpointer data) { delete static_cast<CaretBlink*>(data); });
    // Connected before the view's own handlers: the engine has the desktop's blink time again
    // before it takes the event that starts its caret.
    for (const char* signal :
         {"key-press-event", "button-press-event", "touch-event", "focus-in-event"}) {
        g_signal_connect(view, signal, G_CALLBACK(on_input), state);
    }
    state->watch_screen_reader();
    state->input();
}

}  // namespace kestrelin::shell
