#include "shell/notifications.hpp"

#include <gio/gio.h>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::shell {

using glib::ErrorSlot;
using glib::GCharPtr;
using glib::GObjectPtr;
using glib::GVariantPtr;
namespace {

constexpr int notify_timeout_ms = 10000;

void notify(const std::string& title, const std::string& body) {
    ErrorSlot error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return;
    }
    // The program's name as people read it, and its icon in the desktop's icon theme.
    const char* app = g_get_application_name() != nullptr ? g_get_application_name() : "kestrelin";
    const char* icon = g_get_prgname() != nullptr ? g_get_prgname() : "kestrelin";
    GCharPtr summary(g_utf8_make_valid(title.c_str(), static_cast<gssize>(title.size())));
    GCharPtr text(g_utf8_make_valid(body.c_str(), static_cast<gssize>(body.size())));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Replaces id 0 (a new notification), the server's default expiry (-1).
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app, 0U, icon, summary.get(),
                                         text.get(), &actions, &hints, -1);
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify", parameters, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, notify_timeout_ms, nullptr, error.out()));
}

}  // namespace

void Notifier::show(std::string title, std::string body) {
    m_workers.post([title = std::move(title), body = std::move(body)] { notify(title, body); });
}

}  // namespace kestrelin::shell
