#include "app/tray_setup.hpp"

#include <iterator>
#include <variant>
#include <vector>

#include "app/application.hpp"
#include "config/build_config.hpp"
#include "shell/main_window.hpp"
#include "tray/x11_tray.hpp"

namespace kestrelin::app {
namespace {

std::string runtime_folder() {
    return std::string(g_get_user_runtime_dir()) + "/" + std::string(config::identifier);
}

// The tray libraries to try. A test build can name the only one to try, so that a test can run
// the program on a desktop without one.
std::vector<std::string> tray_libraries() {
    if constexpr (config::automation) {
        if (const char* only = g_getenv("KESTRELIN_TEST_TRAY_LIBRARY")) {
            return {only};
        }
    }
    return {std::begin(tray::indicator_libraries), std::end(tray::indicator_libraries)};
}

}  // namespace

std::optional<std::string> create_tray(Application& app) {
    const auto names = tray_libraries();
    auto library = tray::load_indicator_library(names);
    if (const auto* failure = std::get_if<std::string>(&library)) {
        return *failure;
    }
    GdkPixbuf* image = shell::product_icon();
    auto icon = tray::TrayIcon::create(
        std::get<tray::IndicatorLibrary>(library),
        tray::TraySetup{
            .id = std::string(main_tray_icon),
            .tooltip = std::string(config::product_name),
            .image = image,
            .image_folder = runtime_folder() + "/tray",
            .labels = {.open = "Open Kestrelin", .quit = "Quit"},
            .handlers = {.open = [&app] { tray::show_main_window(app.window); },
                         .quit = [&app] { quit_program(app); }},
        });
    g_object_unref(image);
    // On X11 the library shows the icon in an old-style tray when no watcher runs, so it is made
    // at once. Elsewhere that fallback has nothing to attach to (and says so on standard error):
    // the icon waits for a watcher and leaves with it.
    const bool at_once = tray::display_has_x11_tray_fallback();
    if (at_once) {
        if (auto failure = icon->show()) {
            return failure;
        }
    }
    tray::TrayIcon* shown = icon.get();
    app.tray_icons.emplace(main_tray_icon, std::move(icon));
    app.tray_host = std::make_unique<tray::TrayHostWatch>(
        [&app, shown, at_once](tray::TrayHostWatch::State state) {
            if (!at_once) {
                if (state.watcher) {
                    shown->show();  // a failure leaves the program without an icon, as before
                } else {
                    shown->withdraw();
                }
            }
            app.bridge.emit("tray-available", tray_available(app));
        });
    return std::nullopt;
}

bool tray_available(const Application& app) {
    if (!app.tray_host) {
        return true;
    }
    const auto state = app.tray_host->state();
    if (!state.known || state.host) {
        return true;
    }
    return !state.watcher && tray::x11_tray_manager_present();
}

}  // namespace kestrelin::app
