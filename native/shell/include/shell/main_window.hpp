#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window_state/window_state.hpp"

namespace kestrelin::shell {

// The least inner size of the main window, in logical pixels.
inline constexpr window_state::Size minimum_inner_size{.width = 760, .height = 520};

// The one window of the program, created hidden, holding the web view.
GtkWindow* create_main_window(WebKitWebView* view);

// The product icon, 32 x 32 RGBA; the caller owns the reference.
GdkPixbuf* product_icon();

// Paints the window and then the web view in the page's background colour of the desktop's
// theme, before the UI draws anything; again whenever the desktop's theme changes.
void paint_background(GtkWindow* window, WebKitWebView* view, bool dark);

}  // namespace kestrelin::shell
