#include "app/run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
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

// The one-time setup, on the event-loop thread, once the hidden window and its view exist.
void setup(Application& app) {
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

    if (gtk_init_check(&argc, &argv) == FALSE) {
        return fail_startup("cannot open the display");
    }

    auto guard = shell::SingleInstance::acquire(
        config::identifier, app->args, [app](std::vector<std::string>, std::string) {
            // The other copy's arguments do not matter: a second launch always shows the window.
            g_main_context_invoke(
                nullptr,
                [](gpointer data) {
                    tray::show_main_window(static_cast<Application*>(data)->window);
                    return G_SOURCE_REMOVE;
                },
                app);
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
    app->update_host.watch_window(GTK_WIDGET(app->window));
    if (config::automation) {
        shell::enable_automation(app->window, app->view);
    }
    webkit_web_view_load_uri(app->view, shell::ui_start_url);

    setup(*app);
    gtk_main();

    // Every ordinary end: nothing is saved on the way out, and tasks still waiting on the
    // network must not hold the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

}  // namespace kestrelin::app
