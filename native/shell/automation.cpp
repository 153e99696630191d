/*
 * Lets a WebDriver session drive the existing web view: when WebKit starts a session, it is given
 * the application's name and version, and its request for a view is answered with the one already
 * open. The view's close signal destroys the window.
 */
#include "shell/automation.hpp"

#include <string>

#include "config/build_config.hpp"

namespace kestrelin::shell {

void enable_automation(GtkWindow* window, WebKitWebView* view) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    g_signal_connect(
        context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
            const std::string name(config::product_name);
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, name.c_str());
            webkit_application_info_set_version(info, 1, 0, 0);
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            // The view is handed on as user data again, because a lambda converted to a C callback
            // cannot capture it.
            g_signal_connect(session, "create-web-view",
                             G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
                                 return static_cast<WebKitWebView*>(view);
                             }),
                             view);
        }),
        view);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                         gtk_widget_destroy(GTK_WIDGET(window));
                     }),
                     window);
}

}  // namespace kestrelin::shell
