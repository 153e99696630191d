/*
 * Brings the main window back in front of the user, and makes closing it either hide it or really
 * close it, by a flag read at each close.
 */
#include "tray/window_control.hpp"

namespace kestrelin::tray {

void show_main_window(GtkWindow* window) {
    if (window == nullptr) {
        return;
    }
    gtk_window_deiconify(window);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
}

// The handler keeps the address of `close_to_tray`, which must outlive the window.
void install_close_handler(GtkWindow* window, CloseToTray& close_to_tray) {
    g_signal_connect(
        window, "delete-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEvent* /*event*/, gpointer flag) -> gboolean {
            if (!static_cast<CloseToTray*>(flag)->enabled.load(std::memory_order_relaxed)) {
                return FALSE;  // closes; the loop ends with the only window
            }
            gtk_widget_hide(widget);
            return TRUE;
        }),
        &close_to_tray);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

}  // namespace kestrelin::tray
