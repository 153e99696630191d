#pragma once

#include <gtk/gtk.h>

#include <atomic>

namespace kestrelin::tray {

// Whether a close request on the main window hides it (true) or ends the program (false).
// Not stored: every start begins with true until the UI sends the user's preference.
struct CloseToTray {
    std::atomic<bool> enabled{true};
};

// Un-minimises, shows and focuses the window. Event-loop thread only; nothing when null.
void show_main_window(GtkWindow* window);

// Hides the window on a close request while the flag is true; otherwise lets it close, which
// ends the event loop.
void install_close_handler(GtkWindow* window, CloseToTray& close_to_tray);

}  // namespace kestrelin::tray
