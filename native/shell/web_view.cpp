/*
 * Builds the WebKit view that shows the UI and steers it afterwards through two signals.
 * `create_web_view` sets up the context with the UI scheme, the bridge's content manager and the
 * settings, and only then makes the view from them. From then on `decide_policy` rules on
 * navigations: UI pages load in the view, certain link clicks go to the desktop's browser, the
 * rest is dropped. When the web process crashes, `reload_after_crash` loads the start page again
 * after a delay that ReloadBackoff picks.
 */
#include "shell/web_view.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "assets/asset_table.hpp"
#include "shell/bridge_host.hpp"
#include "shell/reload_backoff.hpp"
#include "shell/ui_scheme.hpp"
#include "shell/url_launcher.hpp"

namespace kestrelin::shell {
namespace {

// Points at the caller's list without owning it: the list must outlive the view.
struct PolicyData {
    const opener::AllowedUrls* allowed;
};

bool starts_with(const char* text, std::string_view prefix) {
    return text != nullptr && std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

bool external_scheme(const char* uri) {
    constexpr std::array<std::string_view, 4> schemes{"http:", "https:", "mailto:", "tel:"};
    for (auto scheme : schemes) {
        if (g_ascii_strncasecmp(uri, scheme.data(), scheme.size()) == 0) {
            return true;
        }
    }
    return false;
}

// A primary-button click without Alt or Meta, as the link rules ask.
bool plain_primary_click(WebKitNavigationAction* action) {
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    // WebKit reports button 0 for a navigation no mouse button started, so a link followed from
    // the keyboard does not count.
    return webkit_navigation_action_get_mouse_button(action) == 1 &&
           (modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) == 0;
}

gboolean decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer user_data) {
    const auto* data = static_cast<const PolicyData*>(user_data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Responses are dealt with above; both remaining decision types carry a navigation decision,
    // so the cast holds.
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const bool link_click =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // A plain click on an `https:` link that asks for a new window goes to the browser, and so
    // does a Ctrl or Shift click on an ordinary one. A plain click on an ordinary `https:` link
    // does not: it falls through and is ignored below, as is a window opened by a script.
    const bool to_browser =
        link_click && plain_primary_click(action) &&
        (new_window || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0) &&
        external_scheme(uri);
    if (to_browser) {
        open_url(*data->allowed, uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The window shows the UI and nothing else: no new windows, no navigation away.
    if (!new_window && starts_with(uri, std::string(ui_origin) + "/")) {
        // The start page passes through here too, on the first load and after a crash, so
        // `ui_start_url` must lie under the origin.
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// The reload after a crash, owned by the view: a pending reload goes with it.
struct CrashReload {
    WebKitWebView* view = nullptr;
    ReloadBackoff backoff;
    guint timer = 0;

    ~CrashReload() {
        if (timer != 0) {
            g_source_remove(timer);
        }
    }
};

void reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                        gpointer data) {
    if (reason != WEBKIT_WEB_PROCESS_CRASHED &&
        reason != WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
        return;
    }
    auto* reload = static_cast<CrashReload*>(data);
    // A reload is already on its way. Leaving before `next_delay` also keeps this report from
    // lengthening the wait.
    if (reload->timer != 0) {
        return;
    }
    // A page that crashes its process as it loads must not spin the machine: each quick crash
    // waits longer before the next try.
    const auto delay = reload->backoff.next_delay(ReloadBackoff::Clock::now());
    reload->view = view;
    // Even a delay of 0 ms goes through the timer, so the load starts from the event loop and not
    // inside the signal handler.
    reload->timer = g_timeout_add(
        static_cast<guint>(delay.count()),
        [](gpointer pending) {
            auto* self = static_cast<CrashReload*>(pending);
            // The source ends when this function returns. A stale id would make later crashes look
            // as if a reload were pending, and the destructor would remove a source that is gone.
            self->timer = 0;
            webkit_web_view_load_uri(self->view, ui_start_url);
            return G_SOURCE_REMOVE;
        },
        reload);
}

}  // namespace

WebKitWebView* create_web_view(const WebViewSetup& setup, BridgeHost& bridge,
                               const opener::AllowedUrls& allowed, const std::string& policy) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", setup.data_folder.c_str(), "base-cache-directory",
        setup.cache_folder.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_ui_scheme(context, assets::ui_files(), policy);
    if (setup.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    bridge.install(content);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, setup.automation);
    // A small UI draws fine without the GPU, and the web process needs far less memory so.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The context, the content manager and the automation flag can be set only while the view is
    // constructed, so they must be complete by now.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
        settings, "is-controlled-by-automation", setup.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);  // the view keeps it

    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), new PolicyData{&allowed});
    auto* reload = new CrashReload();
    // The view owns the reload state and frees it at its own end; the signal handler below borrows
    // the same pointer.
    g_object_set_data_full(G_OBJECT(view), "kestrelin-crash-reload", reload,
                           [](gpointer data) { delete static_cast<CrashReload*>(data); });
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(reload_after_crash), reload);
    bridge.attach(view);
    // A new widget has a floating reference, which the container it is added to takes over.
    return view;
}

}  // namespace kestrelin::shell
