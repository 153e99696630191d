#include "shell/desktop_theme.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string_view>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::shell {

using glib::ErrorSlot;
using glib::GCharPtr;
using glib::GObjectPtr;
using glib::GVariantPtr;
namespace {

// Waits at most this long for a running portal; a portal that is not running is not started.
constexpr int portal_timeout_ms = 300;

// The setting's value as one of the portal's two methods gives it. ReadOne (version 2 of the
// interface, portals from 1.17) answers the value itself; Read, which older portals have, wraps
// it in one more variant.
GVariantPtr read_setting(GDBusConnection* bus, const char* method, ErrorSlot& error) {
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, portal_timeout_ms, nullptr, error.out()));
    if (!reply) {
        return nullptr;
    }
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    GVariantPtr value(boxed);
    while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
        value.reset(g_variant_get_variant(value.get()));
    }
    return value;
}

std::optional<bool> portal_prefers_dark() {
    ErrorSlot error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return std::nullopt;
    }
    ErrorSlot unknown;
    GVariantPtr value = read_setting(bus.get(), "ReadOne", unknown);
    if (!value && g_error_matches(unknown.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
        ErrorSlot failed;
        value = read_setting(bus.get(), "Read", failed);
    }
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
        return std::nullopt;
    }
    // 0: no preference, 1: prefer dark, 2: prefer light.
    const guint32 scheme = g_variant_get_uint32(value.get());
    if (scheme == 0) {
        return std::nullopt;
    }
    return scheme == 1;
}

bool gtk_prefers_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) {
        return false;
    }
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme, nullptr);
    GCharPtr theme_name(theme);
    if (prefer_dark) {
        return true;
    }
    const char* forced = g_getenv("GTK_THEME");
    for (const char* name : {static_cast<const char*>(theme_name.get()), forced}) {
        if (name == nullptr) {
            continue;
        }
        std::string_view view(name);
        if (view.ends_with("-dark") || view.ends_with(":dark") || view.ends_with("-Dark")) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool desktop_prefers_dark() {
    if (auto portal = portal_prefers_dark()) {
        return *portal;
    }
    return gtk_prefers_dark();
}

}  // namespace kestrelin::shell
