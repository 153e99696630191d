#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "opener/allowed_urls.hpp"

namespace kestrelin::shell {

class BridgeHost;

struct WebViewSetup {
    std::string data_folder;   // the web view's storage, under the user's data folder
    std::string cache_folder;  // its caches
    bool automation;           // test builds: the view a WebDriver session controls
};

// Builds the web context (with the UI's scheme and storage folders), the page's bridge, and the
// main window's one web view, which never leaves the UI's own origin.
WebKitWebView* create_web_view(const WebViewSetup& setup, BridgeHost& bridge,
                               const opener::AllowedUrls& allowed, const std::string& policy);

}  // namespace kestrelin::shell
