#include "tray/tray_icon.hpp"

#include <glib/gstdio.h>

#include <cstring>
#include <utility>

namespace kestrelin::tray {
namespace {

constexpr const char* item_id_key = "kestrelin-item-id";
constexpr const char* icon_name = "kestrelin";
constexpr int category_application_status = 0;
constexpr int status_active = 1;

void on_item_activated(GtkMenuItem* item, gpointer handlers) {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
    if (id != nullptr) {
        handle_menu_item(id, *static_cast<const MenuHandlers*>(handlers));
    }
}

GtkWidget* item(const char* id, const std::string& label, const MenuHandlers& handlers) {
    // Plain label: no mnemonic, so an underscore in a translation shows as it is.
    GtkWidget* widget = gtk_menu_item_new_with_label(label.c_str());
    g_object_set_data_full(G_OBJECT(widget), item_id_key, g_strdup(id), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activated),
                     const_cast<MenuHandlers*>(&handlers));  // NOLINT(*-const-cast)
    return widget;
}

// The desktop reads the icon from a file: the image goes to `folder` as a PNG named after the
// icon. A file that already holds the same image (every start after the first) is left as it
// is, so that a start writes nothing to the disk. A failure leaves the desktop's stand-in image.
void write_image(GdkPixbuf* image, const std::string& folder) {
    if (image == nullptr || g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        return;
    }
    const std::string file = folder + "/" + icon_name + ".png";
    gchar* png = nullptr;
    gsize png_size = 0;
    if (gdk_pixbuf_save_to_buffer(image, &png, &png_size, "png", nullptr, nullptr) == FALSE) {
        return;
    }
    gchar* stored = nullptr;
    gsize stored_size = 0;
    const bool same = g_file_get_contents(file.c_str(), &stored, &stored_size, nullptr) != FALSE &&
                      stored_size == png_size && std::memcmp(stored, png, png_size) == 0;
    if (!same) {
        // Whole or not at all: the desktop may read the file while it is written.
        g_file_set_contents(file.c_str(), png, static_cast<gssize>(png_size), nullptr);
    }
    g_free(stored);
    g_free(png);
}

}  // namespace

void handle_menu_item(std::string_view id, const MenuHandlers& handlers) {
    if (id == "open" && handlers.open) {
        handlers.open();
    } else if (id == "quit" && handlers.quit) {
        handlers.quit();
    }
}

GtkMenu* menu(const MenuLabels& labels, const MenuHandlers& handlers) {
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item("open", labels.open, handlers));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item("quit", labels.quit, handlers));
    // Items left unshown are exported to the desktop as invisible.
    gtk_widget_show_all(menu);
    return GTK_MENU(menu);
}

std::unique_ptr<TrayIcon> TrayIcon::create(const IndicatorLibrary& library, TraySetup setup) {
    write_image(setup.image, setup.image_folder);
    setup.image = nullptr;  // borrowed for the write only
    return std::unique_ptr<TrayIcon>(new TrayIcon(library, std::move(setup)));
}

std::optional<std::string> TrayIcon::show() {
    if (m_indicator != nullptr) {
        return std::nullopt;
    }
    m_indicator = m_library.new_with_path(
        m_setup.id.c_str(), icon_name, category_application_status, m_setup.image_folder.c_str());
    if (m_indicator == nullptr) {
        return "cannot create the tray icon";
    }
    // The title is what status-notifier hosts show as the icon's tooltip; the label beside the
    // icon stays empty.
    m_library.set_title(m_indicator, m_setup.tooltip.c_str());
    m_library.set_menu(m_indicator, menu(m_setup.labels, m_setup.handlers));
    m_library.set_status(m_indicator, status_active);
    return std::nullopt;
}

void TrayIcon::withdraw() {
    if (m_indicator != nullptr) {
        // The last reference: the item leaves the bus with it.
        g_object_unref(std::exchange(m_indicator, nullptr));
    }
}

TrayIcon::~TrayIcon() {
    withdraw();
}

std::optional<std::string> TrayIcon::set_labels(const MenuLabels& labels) {
    m_setup.labels = labels;
    if (m_indicator != nullptr) {
        // The indicator takes its own reference to the new menu and drops the old one.
        m_library.set_menu(m_indicator, menu(labels, m_setup.handlers));
    }
    return std::nullopt;
}

std::optional<std::string> tray_labels(const TrayIcons& icons, std::string_view id,
                                       const MenuLabels& labels) {
    auto found = icons.find(id);
    if (found == icons.end() || !found->second) {
        return "no tray icon";
    }
    return found->second->set_labels(labels);
}

}  // namespace kestrelin::tray
