#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tray/indicator_library.hpp"

namespace kestrelin::tray {

// The labels of the menu's two items, whose ids are always "open" and "quit".
struct MenuLabels {
    std::string open;
    std::string quit;
};

// What the menu's items do. Both run on the event-loop thread.
struct MenuHandlers {
    std::function<void()> open;
    std::function<void()> quit;
};

// Runs the handler of the item with `id`; an id the program does not build is ignored.
void handle_menu_item(std::string_view id, const MenuHandlers& handlers);

// Builds the two-item menu: "open" then "quit", plain, enabled, shown.
GtkMenu* menu(const MenuLabels& labels, const MenuHandlers& handlers);

struct TraySetup {
    std::string id;
    std::string tooltip;
    GdkPixbuf* image = nullptr;  // borrowed; written to `image_folder` by `create`
    std::string image_folder;
    MenuLabels labels;
    MenuHandlers handlers;
};

// One AppIndicator icon with its menu. It is built without being on the desktop: `show`
// registers it, `withdraw` takes it off again, and the menu's labels are kept across both.
// Event-loop thread only.
class TrayIcon {
  public:
    static std::unique_ptr<TrayIcon> create(const IndicatorLibrary& library, TraySetup setup);
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    ~TrayIcon();

    // Puts the icon on the desktop when it is not there; fails when the library makes none.
    std::optional<std::string> show();
    // Takes the icon off the desktop; nothing when it is not there.
    void withdraw();
    bool shown() const { return m_indicator != nullptr; }

    // Replaces the menu with one carrying `labels`; the old menu stays when this fails.
    std::optional<std::string> set_labels(const MenuLabels& labels);

  private:
    TrayIcon(const IndicatorLibrary& library, TraySetup setup)
        : m_library(library), m_setup(std::move(setup)) {}
    IndicatorLibrary m_library;
    TraySetup m_setup;
    GObject* m_indicator = nullptr;
};

// The program's tray icons by id.
using TrayIcons = std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>>;

// The command: relabels the icon `id`, failing with "no tray icon" when there is none.
std::optional<std::string> tray_labels(const TrayIcons& icons, std::string_view id,
                                       const MenuLabels& labels);

}  // namespace kestrelin::tray
