#pragma once

namespace kestrelin::tray {

// Whether the display is an X server, where the tray library, finding no status-notifier watcher,
// shows the icon in an old-style system tray instead. Elsewhere (Wayland) there is no such tray.
bool display_has_x11_tray_fallback();

// Whether an old-style system tray runs on the X display now (a tray manager owns the screen's
// system-tray selection). False on any other display.
bool x11_tray_manager_present();

}  // namespace kestrelin::tray
