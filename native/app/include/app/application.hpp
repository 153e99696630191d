#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/update_host.hpp"
#include "bridge/dispatcher.hpp"
#include "contacts/contacts.hpp"
#include "opener/allowed_urls.hpp"
#include "runtime/worker_pool.hpp"
#include "session/server_info.hpp"
#include "session/session_state.hpp"
#include "shell/bridge_host.hpp"
#include "shell/desktop_theme.hpp"
#include "shell/notifications.hpp"
#include "single_instance/single_instance.hpp"
#include "tray/tray_host.hpp"
#include "tray/tray_icon.hpp"
#include "tray/window_control.hpp"

namespace kestrelin::app {

// The id of the program's one tray icon.
inline constexpr std::string_view main_tray_icon = "main";

struct Application;

// Where the imported contacts are kept, in the program's data folder.
std::optional<std::filesystem::path> imported_contacts_file();
// Tells the page, from any thread, that the names for numbers may have changed.
void announce_contacts_changed(Application& app);

// The one application object: the shared state and every handle the commands reach.
struct Application {
    std::vector<std::string> args;
    session::ServerInfo server = session::ServerInfo::from_build();
    opener::AllowedUrls allowed_urls = opener::AllowedUrls::from_build();

    runtime::WorkerPool workers{4};
    // The shared state, in this order: the session, the close-to-tray flag, the update service.
    // Throws "the HTTP client must build" when the HTTP client cannot be set up.
    session::SessionState session{server, workers};
    tray::CloseToTray close_to_tray;
    // The update service: nothing downloaded at start.
    UpdateHost update_host{*this};
    updates::Updates updates{update_settings(), update_host, workers};
    runtime::WorkerPool desktop_calls{1};
    shell::Notifier notifier{desktop_calls};
    // The contacts' names: read only once the page first asks, never on the start-up path.
    contacts::Contacts contacts{imported_contacts_file(),
                                [this] { announce_contacts_changed(*this); }};

    bridge::Dispatcher commands{bridge::own_commands(), [this](std::function<void()> task) {
                                    workers.post(std::move(task));
                                }};
    // The services run on the event-loop thread; the one that waits for the desktop hands its
    // work to a thread of its own.
    bridge::Dispatcher services{bridge::shell_services(),
                                [](std::function<void()> task) { task(); }};
    shell::BridgeHost bridge{commands, services};

    tray::TrayIcons tray_icons;
    // Whether the desktop has a tray to show the icon in; made with the icon.
    std::unique_ptr<tray::TrayHostWatch> tray_host;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // The desktop's light or dark style, followed from the setup step on.
    std::unique_ptr<shell::DesktopTheme> desktop_theme;
    // The single-instance guard, when the session bus gave one.
    std::unique_ptr<single_instance::SingleInstance> instance;
};

// Ends the program with status 0 once the event loop has ended. From here on a second launch is
// no longer taken by this copy: it starts on its own. Event-loop thread.
void quit_program(Application& app);

// Binds the program's own commands and the shell's services to their handlers.
void bind_commands(Application& app);
void bind_services(Application& app);
// Brings the window up and tells the page when the user acts on one of its notifications.
// Event-loop thread, before the loop runs.
void follow_notifications(Application& app);
void bind_contacts_commands(Application& app);

}  // namespace kestrelin::app
