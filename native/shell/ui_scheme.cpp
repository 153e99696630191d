/*
 * Answers the web view's requests for the UI's own scheme from a table of compressed files.
 * `register_ui_scheme` ties `serve` to a web context together with the table and the content
 * policy. A request passes the origin check, the lookup and the decompression in that order, and
 * is finished once: by `fail` at the first step that does not succeed, or with a response at the
 * end.
 */
#include "shell/ui_scheme.hpp"

#include <libsoup/soup.h>

#include <cstring>

namespace kestrelin::shell {
namespace {

// Lives as long as the web context's registration. The policy is a copy, but the span only points
// at the table, which must outlive the context.
struct SchemeData {
    std::span<const assets::Asset> files;
    std::string policy;
};

void fail(WebKitURISchemeRequest* request, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* data = static_cast<const SchemeData*>(user_data);
    // Only the one host of the UI's origin exists.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = std::string(ui_origin) + "/";
    if (uri == nullptr || std::strncmp(uri, prefix.c_str(), prefix.size()) != 0) {
        fail(request, "not found");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    const auto* asset = assets::find_asset(data->files, path != nullptr ? path : "");
    if (asset == nullptr) {
        fail(request, "not found");
        return;
    }
    auto bytes = assets::decompress(*asset);
    if (!bytes) {
        fail(request, "damaged file");
        return;
    }
    const auto size = static_cast<gint64>(bytes->size());
    // g_bytes_new copies the bytes, so `bytes` may go away afterwards.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
    GBytes* body = g_bytes_new(bytes->data(), bytes->size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    // The stream holds its own reference to the bytes, as the response does to the stream below,
    // so both can be let go here while WebKit still reads.
    g_bytes_unref(body);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    const std::string type(asset->media_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // A page is governed by the policy that arrives with its own response, so the header goes on
    // the HTML files and not on the scripts or images they load.
    if (asset->path.ends_with(".html")) {
        soup_message_headers_append(headers, "Content-Security-Policy", data->policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void register_ui_scheme(WebKitWebContext* context, std::span<const assets::Asset> files,
                        const std::string& policy) {
    auto* data = new SchemeData{files, policy};
    webkit_web_context_register_uri_scheme(context, ui_scheme, serve, data, [](gpointer user_data) {
        delete static_cast<SchemeData*>(user_data);
    });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, ui_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ui_scheme);
}

}  // namespace kestrelin::shell
