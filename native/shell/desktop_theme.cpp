#include "shell/desktop_theme.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string_view>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::shell {

using glib::GCharPtr;
using glib::GVariantPtr;
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* colour_scheme = "color-scheme";
constexpr const char* prefer_dark_property = "gtk-application-prefer-dark-theme";

// The portal's colour scheme: 0 no preference, 1 prefer dark, 2 prefer light. Read answers the
// value wrapped in one more variant than ReadOne and the change signal do.
std::optional<guint32> scheme_of(GVariant* boxed) {
    GVariantPtr value(g_variant_ref(boxed));
    while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
        value.reset(g_variant_get_variant(value.get()));
    }
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
        return std::nullopt;
    }
    return g_variant_get_uint32(value.get());
}

bool theme_name_is_dark(const char* name) {
    if (name == nullptr) {
        return false;
    }
    const std::string_view view(name);
    return view.ends_with("-dark") || view.ends_with(":dark") || view.ends_with("-Dark");
}

}  // namespace

struct DesktopTheme::State {
    std::function<void(bool)> changed;
    GtkSettings* settings = gtk_settings_get_default();
    bool own_prefer_dark = false;  // the toolkit's setting before the portal had its say
    bool dark = false;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint subscription = 0;

    // GTK's own answer: its dark preference, or a theme named as the dark variant.
    bool toolkit_dark() const {
        if (own_prefer_dark) {
            return true;
        }
        gchar* theme = nullptr;
        if (settings != nullptr) {
            g_object_get(settings, "gtk-theme-name", &theme, nullptr);
        }
        GCharPtr theme_name(theme);
        return theme_name_is_dark(theme_name.get()) || theme_name_is_dark(g_getenv("GTK_THEME"));
    }

    void apply(std::optional<guint32> scheme) {
        if (!scheme || *scheme > 2) {
            return;  // an answer that does not read changes nothing
        }
        // The toolkit's preference is what the web view reads for "prefers-color-scheme".
        const bool prefer_dark = *scheme == 0 ? own_prefer_dark : *scheme == 1;
        if (settings != nullptr) {
            g_object_set(settings, prefer_dark_property, prefer_dark ? TRUE : FALSE, nullptr);
        }
        const bool next = *scheme == 0 ? toolkit_dark() : *scheme == 1;
        if (next != dark) {
            dark = next;
            if (changed) {
                changed(dark);
            }
        }
    }

    void read(const char* method) {
        // No NO_AUTO_START: at login the portal may not run yet, and asking starts it. The
        // default time-out leaves it the time a start takes.
        g_dbus_connection_call(
            bus, portal_name, portal_path, settings_interface, method,
            g_variant_new("(ss)", appearance, colour_scheme), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
            g_strcmp0(method, "ReadOne") == 0 ? &State::on_read_one : &State::on_read, this);
    }

    // Gives the reply, or nothing; `unknown_method` tells whether the method was missing.
    static GVariantPtr finish(GObject* source, GAsyncResult* result, bool& cancelled,
                              bool& unknown_method) {
        GError* error = nullptr;
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (error != nullptr) {
            cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            unknown_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
            g_error_free(error);
        }
        return reply;
    }

    static void on_read_one(GObject* source, GAsyncResult* result, gpointer data) {
        bool cancelled = false;
        bool unknown_method = false;
        GVariantPtr reply = finish(source, result, cancelled, unknown_method);
        if (cancelled) {
            return;  // the state is gone
        }
        auto* self = static_cast<State*>(data);
        if (!reply) {
            // Portals before 1.17 have only Read.
            if (unknown_method) {
                self->read("Read");
            }
            return;
        }
        GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
        self->apply(scheme_of(value.get()));
    }

    static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
        bool cancelled = false;
        bool unknown_method = false;
        GVariantPtr reply = finish(source, result, cancelled, unknown_method);
        if (cancelled || !reply) {
            return;
        }
        GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
        static_cast<State*>(data)->apply(scheme_of(value.get()));
    }

    static void on_setting_changed(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                   const gchar* /*path*/, const gchar* /*interface*/,
                                   const gchar* /*signal*/, GVariant* args, gpointer data) {
        if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(ssv)"))) {
            return;
        }
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(args, "(s&sv)", nullptr, &key, &value);
        GVariantPtr owned(value);
        if (g_strcmp0(key, colour_scheme) == 0) {
            static_cast<State*>(data)->apply(scheme_of(owned.get()));
        }
    }

    static void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (bus == nullptr) {
            g_error_free(error);  // cancelled, or no session bus: GTK's answer stands
            return;
        }
        auto* self = static_cast<State*>(data);
        self->bus = bus;
        // Changes from whichever process owns the portal's name, now or later.
        self->subscription = g_dbus_connection_signal_subscribe(
            bus, portal_name, settings_interface, "SettingChanged", portal_path, appearance,
            G_DBUS_SIGNAL_FLAGS_NONE, &State::on_setting_changed, self, nullptr);
        self->read("ReadOne");
    }
};

DesktopTheme::DesktopTheme(std::function<void(bool dark)> changed)
    : m_state(std::make_unique<State>()) {
    m_state->changed = std::move(changed);
    if (m_state->settings != nullptr) {
        gboolean prefer_dark = FALSE;
        g_object_get(m_state->settings, prefer_dark_property, &prefer_dark, nullptr);
        m_state->own_prefer_dark = prefer_dark != FALSE;
    }
    m_state->dark = m_state->toolkit_dark();
    g_bus_get(G_BUS_TYPE_SESSION, m_state->cancellable, &State::on_bus, m_state.get());
}

DesktopTheme::~DesktopTheme() {
    g_cancellable_cancel(m_state->cancellable);
    if (m_state->bus != nullptr) {
        if (m_state->subscription != 0) {
            g_dbus_connection_signal_unsubscribe(m_state->bus, m_state->subscription);
        }
        g_object_unref(m_state->bus);
    }
    // Answers still on their way come back cancelled and leave the state alone; a change signal
    // queued before the unsubscription is dropped by the bus connection.
    g_object_unref(m_state->cancellable);
}

bool DesktopTheme::dark() const {
    return m_state->dark;
}

}  // namespace kestrelin::shell
