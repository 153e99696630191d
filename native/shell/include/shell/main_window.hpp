#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kestrelin::shell {

// The one window of the program, created hidden, holding the web view.
GtkWindow* create_main_window(WebKitWebView* view);

// The product icon, 32 x 32 RGBA; the caller owns the reference.
GdkPixbuf* product_icon();

// Paints the window and then the web view in the page's background colour of the desktop's
// theme, before the UI draws anything.
void paint_background(GtkWindow* window, WebKitWebView* view, bool dark);

}  // namespace kestrelin::shell
