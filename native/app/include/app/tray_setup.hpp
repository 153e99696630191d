#pragma once

#include <optional>
#include <string>

namespace kestrelin::app {

struct Application;

// The tray icon "main" with its two-item menu, and the watch of the desktop's tray. Where the
// display cannot fall back to an old-style tray (Wayland), the icon is on the bus only while a
// status-notifier watcher is there to take it. Fails when no tray library loads, or when an icon
// meant to be shown at once cannot be made.
std::optional<std::string> create_tray(Application& app);

// Whether the desktop shows the tray icon: a status-notifier host is registered, or on X11 an
// old-style tray runs while no watcher does. True until the session bus has answered.
bool tray_available(const Application& app);

}  // namespace kestrelin::app
