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
constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";

// Whether the server reads bodies as markup. A server that does not answer is taken as one that
// does: escaping plain text for a server that then shows it as plain would only show entities,
// while not escaping for one that reads markup would turn a stranger's text into links.
bool server_reads_markup(GDBusConnection* bus) {
    ErrorSlot error;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, server_name, server_path, server_name, "GetCapabilities", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, notify_timeout_ms, nullptr, error.out()));
    if (!reply) {
        return true;
    }
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply.get(), "(as)", &capabilities);
    bool markup = false;
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
        markup = markup || g_strcmp0(capability, "body-markup") == 0;
    }
    g_variant_iter_free(capabilities);
    return markup;
}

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
    GCharPtr valid(g_utf8_make_valid(body.c_str(), static_cast<gssize>(body.size())));
    const std::string text = notification_body(valid.get(), server_reads_markup(bus.get()));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Replaces id 0 (a new notification), the server's default expiry (-1).
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app, 0U, icon, summary.get(),
                                         text.c_str(), &actions, &hints, -1);
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), server_name, server_path, server_name, "Notify", parameters,
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, notify_timeout_ms, nullptr, error.out()));
}

}  // namespace

std::string notification_body(const std::string& body, bool server_reads_markup) {
    if (!server_reads_markup) {
        return body;
    }
    GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    return escaped.get();
}

void Notifier::show(std::string title, std::string body, std::function<void()> handed_on) {
    m_workers.post(
        [title = std::move(title), body = std::move(body), handed_on = std::move(handed_on)] {
            notify(title, body);
            if (handed_on) {
                handed_on();
            }
        });
}

}  // namespace kestrelin::shell
