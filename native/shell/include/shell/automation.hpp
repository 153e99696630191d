#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kestrelin::shell {

// Test builds only: a WebDriver session controls the main window's own web view, and ending the
// session closes the window.
void enable_automation(GtkWindow* window, WebKitWebView* view);

}  // namespace kestrelin::shell
