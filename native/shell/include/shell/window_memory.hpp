#pragma once

#include <gtk/gtk.h>

#include <filesystem>

namespace kestrelin::shell {

// Opens `window` as the user left it: the size kept in `file`, fitted between the window's
// minimum and the screen it opens on, and maximised when it was. From then on the state is kept
// in `file` as the user changes it. Call once, before the window is first shown. Where the
// window opens is left to the desktop.
void remember_window_state(GtkWindow* window, std::filesystem::path file);

// Writes the window's state now, for the end of the program; nothing when it is not remembered.
void save_window_state(GtkWindow* window);

}  // namespace kestrelin::shell
