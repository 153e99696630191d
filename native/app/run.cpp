#include "app/run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include "app/application.hpp"
#include "config/build_config.hpp"
#include "shell/automation.hpp"
#include "shell/content_policy.hpp"
#include "shell/desktop_theme.hpp"
#include "shell/main_window.hpp"
#include "shell/single_instance.hpp"
#include "shell/ui_scheme.hpp"
#include "shell/web_view.hpp"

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
    return std::find(args.begin(), args.end(), "--hidden") != args.end();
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

// The tray icon "main" with its two-item menu, registered with the desktop.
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
            .image_folder = user_folder(g_get_user_runtime_dir()) + "/tray",
            .labels = {.open = "Open Kestrelin", .quit = "Quit"},
            .handlers = {.open = [&app] { tray::show_main_window(app.window); },
                         .quit = [] { gtk_main_quit(); }},
        });
    g_object_unref(image);
    if (auto* failure = std::get_if<std::string>(&icon)) {
        return std::move(*failure);
    }
    app.tray_icons.emplace(main_tray_icon,
                           std::move(std::get<std::unique_ptr<tray::TrayIcon>>(icon)));
    return std::nullopt;
}

// The one-time setup, on the event-loop thread, once the hidden window and its view exist.
std::optional<std::string> setup(Application& app) {
    if (auto failure = create_tray(app)) {
        return failure;
    }
    shell::paint_background(app.window, app.view, shell::desktop_prefers_dark());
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

// A close that ends the program destroys the window and its view; requests that are already
// queued (a second launch, an answer, an event) then find nothing instead of freed memory.
void forget_window_on_destroy(Application& app) {
    g_signal_connect(app.window, "destroy", G_CALLBACK(+[](GtkWidget* /*window*/, gpointer data) {
                         auto* owner = static_cast<Application*>(data);
                         owner->bridge.attach(nullptr);
                         owner->view = nullptr;
                         owner->window = nullptr;
                     }),
                     &app);
}

}  // namespace

int run(int argc, char** argv) {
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
    app->args.assign(argv, argv + argc);

    // The desktop ties the window to the installed desktop entry and its icon by the identifier:
    // the X11 class (WM_CLASS) and the Wayland application id come from these names.
    const std::string identifier(config::identifier);
    g_set_prgname(identifier.c_str());
    g_set_application_name(std::string(config::product_name).c_str());
    // The toolkit gets no arguments: "--hidden" is the program's only option, and switches such
    // as --display or --g-fatal-warnings must not change what the program does.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return fail_startup("cannot open the display");
    }
    gdk_set_program_class(identifier.c_str());

    auto guard = shell::SingleInstance::acquire(
        config::identifier, app->args, [app](std::vector<std::string>, std::string) {
            // The other copy's arguments do not matter: a second launch always shows the window.
            // Queued for the event loop, never run on the bus thread, and the window is read
            // there: it is gone once a close has ended the program.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) {
                    tray::show_main_window(static_cast<Application*>(data)->window);
                    return G_SOURCE_REMOVE;
                },
                app, nullptr);
        });
    if (std::holds_alternative<shell::SingleInstance::HandedOver>(guard)) {
        return 0;
    }
    if (const auto* failed = std::get_if<shell::SingleInstance::Failed>(&guard)) {
        return fail_startup(failed->message);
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
    tray::install_close_handler(app->window, app->close_to_tray);
    forget_window_on_destroy(*app);
    app->update_host.watch_window(GTK_WIDGET(app->window));
    if (config::automation) {
        shell::enable_automation(app->window, app->view);
    }
    webkit_web_view_load_uri(app->view, shell::ui_start_url);

    if (auto failure = setup(*app)) {
        return fail_startup(*failure);
    }
    gtk_main();

    // Every ordinary end: nothing is saved on the way out, and tasks still waiting on the
    // network must not hold the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

}  // namespace kestrelin::app
