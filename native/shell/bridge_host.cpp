#include "shell/bridge_host.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "bridge/call.hpp"
#include "bridge/caller_key.hpp"
#include "bridge/command_table.hpp"
#include "glib_ptr/glib_ptr.hpp"
#include "shell/event_loop.hpp"
#include "shell/page_bridge_script.hpp"
#include "shell/ui_scheme.hpp"

namespace kestrelin::shell {
namespace {

constexpr const char* channel = "kestrelin";

// An answer on its way back to the page. Holds references to the reply and its JavaScript
// context until the event-loop thread has delivered it.
struct PendingAnswer {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string text;
};

void deliver_on_loop(const std::shared_ptr<PendingAnswer>& pending) {
    JSCValue* value = jsc_value_new_string(pending->context, pending->text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
}

bridge::Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    struct Channel {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
    };
    return bridge::Reply([channel = Channel{reply, context}](bridge::Answer answer) {
        bridge::Json envelope = answer.ok ? bridge::Json{{"ok", true}, {"value", answer.value}}
                                          : bridge::Json{{"ok", false}, {"error", answer.value}};
        auto pending = std::make_shared<PendingAnswer>(
            PendingAnswer{channel.reply, channel.context, bridge::to_page_text(envelope)});
        // Always queued for the event loop, also from a synchronous command: invoking at once
        // would run WebKit on a worker whenever the loop is not running (before it starts,
        // after it has ended).
        post_to_event_loop([pending] { deliver_on_loop(pending); });
    });
}

}  // namespace

BridgeHost::BridgeHost(const bridge::Dispatcher& commands, const bridge::Dispatcher& services)
    : m_commands(commands), m_services(services), m_key(bridge::CallerKey::generate()) {}

void BridgeHost::install(WebKitUserContentManager* content) {
    // The page script is one function, called here with this start's key. Only the top frame
    // gets it, and only while it shows a page of the UI's own origin.
    const std::string source =
        std::string("(\n") + page_bridge_script + "\n)(\"" + m_key.text() + "\");\n";
    const std::string own_pages = std::string(ui_origin) + "/*";
    const std::array<const char*, 2> allowed{own_pages.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed.data(), nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-with-reply-received::kestrelin",
                     G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel,
                                                                           nullptr);
}

bool BridgeHost::caller_allowed() const {
    if (m_view == nullptr) {
        return false;
    }
    const char* uri = webkit_web_view_get_uri(m_view);
    const std::string prefix = std::string(ui_origin) + "/";
    return uri != nullptr && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

gboolean BridgeHost::on_message(WebKitUserContentManager* /*content*/, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<BridgeHost*>(self_ptr);
    auto answer = make_reply(reply, jsc_value_get_context(value));
    const bool is_text = jsc_value_is_string(value) != FALSE;
    glib::GCharPtr text(is_text ? jsc_value_to_string(value) : nullptr);
    const std::string_view message = is_text ? std::string_view(text.get()) : std::string_view();
    if (!self->caller_allowed()) {
        answer.reject(bridge::refused_caller(message, self->m_key));
        return TRUE;
    }
    if (!is_text) {
        answer.reject("malformed call");
        return TRUE;
    }
    // Only the top frame's bridge script holds the key: a message without it came from another
    // frame, or from a script of the page that went around the bridge.
    auto call_text = bridge::keyed_call_text(message, self->m_key);
    if (!call_text) {
        answer.reject(bridge::refused_caller(message, self->m_key));
        return TRUE;
    }
    auto call = bridge::parse_call(*call_text);
    if (!call) {
        answer.reject("malformed call");
        return TRUE;
    }
    const auto& dispatcher =
        call->name.starts_with(bridge::service_prefix) ? self->m_services : self->m_commands;
    dispatcher.dispatch(call->name, std::move(call->args), std::move(answer));
    return TRUE;
}

void BridgeHost::emit(std::string_view event, const bridge::Json& payload) {
    if (m_view == nullptr) {
        return;
    }
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    const std::string name(event);
    const std::string payload_text = bridge::to_page_text(payload);
    g_variant_dict_insert(&arguments, "event", "s", name.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", payload_text.c_str());
    webkit_web_view_call_async_javascript_function(
        m_view, "window.__KESTRELIN_EMIT__?.(event, payload);", -1, g_variant_dict_end(&arguments),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kestrelin::shell
