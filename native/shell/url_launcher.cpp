#include "shell/url_launcher.hpp"

#include <gio/gio.h>

namespace kestrelin::shell {

std::optional<std::string> open_url(const opener::AllowedUrls& allowed, const std::string& url) {
    if (!allowed.allows(url)) {
        return "this address may not be opened: " + url;
    }
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
            // The desktop reports its own failures; there is no one to tell here.
            g_app_info_launch_default_for_uri_finish(result, nullptr);
        },
        nullptr);
    return std::nullopt;
}

}  // namespace kestrelin::shell
