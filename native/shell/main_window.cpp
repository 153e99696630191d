#include "shell/main_window.hpp"

#include <string>

#include "config/build_config.hpp"
#include "shell/window_icon.hpp"

namespace kestrelin::shell {
namespace {

constexpr int default_width = 1120;
constexpr int default_height = 740;
constexpr const char* background_key = "kestrelin-background";

}  // namespace

GdkPixbuf* product_icon() {
    return gdk_pixbuf_new_from_data(window_icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, window_icon_size,
                                    window_icon_size, window_icon_size * 4, nullptr, nullptr);
}

GtkWindow* create_main_window(WebKitWebView* view) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window), "main");
    const std::string title(config::product_name);
    gtk_window_set_title(window, title.c_str());
    gtk_window_set_default_size(window, default_width, default_height);
    // The least size is asked of the web view, not set as the window's hints: the toolkit then
    // adds whatever it draws around the content itself (title bar and shadow, on Wayland) before
    // it tells the desktop, and the inner size never goes below it.
    gtk_widget_set_size_request(GTK_WIDGET(view), minimum_inner_size.width,
                                minimum_inner_size.height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, TRUE);

    // An installed copy has its icon in the desktop's icon theme, named by the identifier, at
    // every size; elsewhere the compiled-in image serves. The image is set at once and the theme
    // asked once the start's own work is done: reading the theme's index takes tens of
    // milliseconds that showing the window need not wait for.
    GdkPixbuf* icon = product_icon();
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) {
            const std::string icon_name(config::identifier);
            if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon_name.c_str()) != FALSE) {
                gtk_window_set_icon_name(GTK_WINDOW(data), icon_name.c_str());
            }
            return G_SOURCE_REMOVE;
        },
        g_object_ref(window), g_object_unref);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    return window;
}

void paint_background(GtkWindow* window, WebKitWebView* view, bool dark) {
    const char* css = dark ? "window#main { background-color: #0e1526; }"
                           : "window#main { background-color: #f5f7fb; }";
    // One provider per window, whose colour each painting replaces.
    auto* provider =
        static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(window), background_key));
    if (provider == nullptr) {
        provider = gtk_css_provider_new();
        g_object_set_data_full(G_OBJECT(window), background_key, provider, g_object_unref);
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    if (!gtk_css_provider_load_from_data(provider, css, -1, nullptr)) {
        return;  // the web view is painted only when the window's colour took
    }
    const GdkRGBA colour = dark ? GdkRGBA{14 / 255.0, 21 / 255.0, 38 / 255.0, 1.0}
                                : GdkRGBA{245 / 255.0, 247 / 255.0, 251 / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &colour);
}

}  // namespace kestrelin::shell
