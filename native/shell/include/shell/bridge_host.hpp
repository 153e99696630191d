#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "bridge/caller_key.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/json.hpp"

namespace kestrelin::shell {

// The native end of the bridge in the main window: installs the page-side surface, takes every
// call from the page, hands it to the dispatcher of its table, and carries the answer back on the
// event-loop thread. Only calls that carry this start's caller key, which only the page-side
// surface in the top frame holds, are answered.
class BridgeHost {
  public:
    // Makes this start's caller key; throws when it cannot.
    BridgeHost(const bridge::Dispatcher& commands, const bridge::Dispatcher& services);
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    // Installs the page script and the message channel; must run before the view loads a page.
    void install(WebKitUserContentManager* content);
    // Calls are accepted only while this view shows a page of the UI's own origin.
    void attach(WebKitWebView* view) { m_view = view; }

    // Sends a native event to every listener of the page. Event-loop thread only.
    void emit(std::string_view event, const bridge::Json& payload);

  private:
    static gboolean on_message(WebKitUserContentManager* content, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    bool caller_allowed() const;

    const bridge::Dispatcher& m_commands;
    const bridge::Dispatcher& m_services;
    const bridge::CallerKey m_key;
    WebKitWebView* m_view = nullptr;
};

}  // namespace kestrelin::shell
