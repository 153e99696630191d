#include "app/run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/application.hpp"
#include "app/tray_setup.hpp"
#include "config/build_config.hpp"
#include "shell/automation.hpp"
#include "shell/caret_blink.hpp"
#include "shell/content_policy.hpp"
#include "shell/desktop_theme.hpp"
#include "shell/main_window.hpp"
#include "shell/ui_scheme.hpp"
#include "shell/web_view.hpp"
#include "shell/window_memory.hpp"
#include "single_instance/single_instance.hpp"

namespace kestrelin::app {
namespace {

constexpr int startup_failure = 101;

int fail_startup(const std::string& description) {
    std::fprintf(stderr, "error while running %s: %s\n", std::string(config::product_name).c_str(),
                 description.c_str());
    return startup_failure;
}

std::string user_folder(const char* base) {
    return std::string(base) + "/" + std::string(config::identifier);
}

// Only the whole argument "--hidden", in any position, keeps the window hidden.
bool start_hidden(const std::vector<std::string>& args) {
    return std::ranges::find(args, "--hidden") != args.end();
}

// The one-time setup, on the event-loop thread, once the hidden window and its view exist.
std::optional<std::string> setup(Application& app) {
    if (auto failure = create_tray(app)) {
        return failure;
    }
    // GTK's own answer now; the settings portal's when it comes (it may still be starting at
    // login), repainting a window that is still hidden before it is ever shown light. A hidden
    // page hears no change of its colour-scheme media query until it is shown, so the page is
    // told as well.
    app.desktop_theme = std::make_unique<shell::DesktopTheme>([&app](bool dark) {
        if (app.window != nullptr) {
            shell::paint_background(app.window, app.view, dark);
        }
        app.bridge.emit("desktop-theme", dark);
    });
    shell::paint_background(app.window, app.view, app.desktop_theme->dark());
    // A start right after an update comes up the way the window was before it.
    switch (app.updates.window_after_update()) {
        case updates::WindowAfterUpdate::Show:
            tray::show_main_window(app.window);
            break;
        case updates::WindowAfterUpdate::KeepHidden:
            break;
        case updates::WindowAfterUpdate::NoInstruction:
            if (!start_hidden(app.args)) {
                tray::show_main_window(app.window);
            }
            break;
    }
    app.updates.start();
    return std::nullopt;
}

// The UI. Test builds can show a trivial page in its place instead, so that a benchmark can set
// the program's own costs beside those of the engine with the same window, view and services.
void load_start_page(WebKitWebView* view) {
    if constexpr (config::automation) {
        if (g_getenv("KESTRELIN_TEST_TRIVIAL_PAGE") != nullptr) {
            webkit_web_view_load_html(view,
                                      "<!doctype html><title>Kestrelin</title><p>Kestrelin</p>",
                                      shell::ui_start_url);
            return;
        }
    }
    webkit_web_view_load_uri(view, shell::ui_start_url);
}

// A close that ends the program destroys the window and its view; requests that are already
// queued (a second launch, an answer, an event) then find nothing instead of freed memory.
void forget_window_on_destroy(Application& app) {
    g_signal_connect(app.window, "destroy", G_CALLBACK(+[](GtkWidget* /*window*/, gpointer data) {
                         auto* owner = static_cast<Application*>(data);
                         // The close ends the loop: a launch must not be taken by this copy
                         // any more (its window is gone).
                         if (owner->instance) {
                             owner->instance->stop();
                         }
                         owner->bridge.attach(nullptr);
                         owner->view = nullptr;
                         owner->window = nullptr;
                     }),
                     &app);
}

}  // namespace

void quit_program(Application& app) {
    if (app.instance) {
        app.instance->stop();
    }
    gtk_main_quit();
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The desktop ties the window to the installed desktop entry and its icon by the identifier:
    // the X11 class (WM_CLASS) and the Wayland application id come from these names.
    const std::string identifier(config::identifier);
    g_set_prgname(identifier.c_str());
    g_set_application_name(std::string(config::product_name).c_str());

    // A second launch is decided first, before the toolkit or any worker thread starts: it only
    // hands its arguments over and ends. The launcher has handed over already when it found a
    // copy running; this is for a copy that started meanwhile, or a start without the launcher.
    auto guard = single_instance::SingleInstance::acquire(config::identifier, args);
    if (std::holds_alternative<single_instance::SingleInstance::HandedOver>(guard)) {
        return 0;
    }
    if (const auto* failed = std::get_if<single_instance::SingleInstance::Failed>(&guard)) {
        return fail_startup(failed->message);
    }

    // The application object lives to the end of the process: worker tasks and bus threads may
    // still refer to it while the process exits.
    Application* app = nullptr;
    try {
        app = new Application();
    } catch (const std::exception& error) {
        // Building the shared state can fail only where the platform is broken (the HTTP
        // client); start-up ends like any other failed start.
        return fail_startup(error.what());
    }
    app->args = std::move(args);
    if (auto* instance = std::get_if<std::unique_ptr<single_instance::SingleInstance>>(&guard)) {
        app->instance = std::move(*instance);
    }

    // The toolkit gets no arguments: "--hidden" is the program's only option, and switches such
    // as --display or --g-fatal-warnings must not change what the program does.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return fail_startup("cannot open the display");
    }
    gdk_set_program_class(identifier.c_str());
    if (app->instance) {
        // The other copy's arguments do not matter: a second launch always shows the window. It
        // runs on the event loop, which reads the window there: it is gone once a close has
        // ended the program.
        app->instance->serve(
            [app](std::vector<std::string>, std::string) { tray::show_main_window(app->window); });
    }

    bind_commands(*app);
    bind_update_commands(*app);
    bind_services(*app);
    bind_contacts_commands(*app);

    static const std::string policy = shell::content_security_policy(config::server_origin);
    app->view = shell::create_web_view(
        shell::WebViewSetup{
            .data_folder = user_folder(g_get_user_data_dir()),
            .cache_folder = user_folder(g_get_user_cache_dir()),
            .automation = config::automation,
        },
        app->bridge, app->allowed_urls, policy);
    app->window = shell::create_main_window(app->view);
    shell::follow_caret_blink_timeout(app->view,
                                      [app] { app->bridge.emit("caret-rest", nullptr); });
    shell::remember_window_state(
        app->window,
        std::filesystem::path(user_folder(g_get_user_data_dir())) / window_state::file_name);
    tray::install_close_handler(app->window, app->close_to_tray);
    forget_window_on_destroy(*app);
    app->update_host.watch_window(GTK_WIDGET(app->window));
    if (config::automation) {
        shell::enable_automation(app->window, app->view);
    }
    follow_notifications(*app);
    load_start_page(app->view);

    if (auto failure = setup(*app)) {
        return fail_startup(*failure);
    }
    gtk_main();
    // However the loop ended, this copy takes no more launches.
    if (app->instance) {
        app->instance->stop();
    }
    shell::save_window_state(app->window);
    // Answers already queued on the session bus (the tray menu's own reply to the quit item)
    // go out before the process ends. Only a bus the program reached: none is started here.
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }

    // Every ordinary end: nothing is saved on the way out, and tasks still waiting on the
    // network must not hold the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

}  // namespace kestrelin::app
