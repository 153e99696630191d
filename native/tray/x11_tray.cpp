/*
 * Tells whether the default display is X11 and whether a system tray manager is running on its
 * default screen.
 */
#include "tray/x11_tray.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <string>

namespace kestrelin::tray {

bool display_has_x11_tray_fallback() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

bool x11_tray_manager_present() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    // Screen 0 gives "_NET_SYSTEM_TRAY_S0"; a running tray manager owns that selection, so no
    // owner means no tray.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
    const Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
    return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace kestrelin::tray
