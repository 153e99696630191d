#pragma once

#include <gtk/gtk.h>

#include <span>
#include <string>
#include <variant>

namespace kestrelin::tray {

// The AppIndicator functions the tray uses, from a library loaded at run time. The library stays
// loaded for the life of the process.
struct IndicatorLibrary {
    using Indicator = GObject;
    Indicator* (*new_with_path)(const char* id, const char* icon_name, int category,
                                const char* icon_theme_path) = nullptr;
    void (*set_status)(Indicator* indicator, int status) = nullptr;
    void (*set_menu)(Indicator* indicator, GtkMenu* menu) = nullptr;
    void (*set_title)(Indicator* indicator, const char* title) = nullptr;
};

// The libraries tried, in order: Ayatana's, then the original one.
inline constexpr const char* indicator_libraries[] = {"libayatana-appindicator3.so.1",
                                                      "libappindicator3.so.1"};

// Loads the first of `names` that opens and has every function; otherwise gives why none did.
std::variant<IndicatorLibrary, std::string> load_indicator_library(
    std::span<const std::string> names);

}  // namespace kestrelin::tray
