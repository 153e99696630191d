#include "session/proxy_rules.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

namespace kestrelin::session {
namespace {

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

// The text with its percent escapes decoded until none is left, as a server may decode it once
// or more; nothing when an escape stands for a NUL.
std::optional<std::string> fully_decoded(std::string text) {
    for (;;) {
        int length = 0;
        std::unique_ptr<char, CurlFree> decoded(
            curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length));
        if (!decoded) {
            return std::nullopt;
        }
        std::string next(decoded.get(), static_cast<std::size_t>(length));
        if (next.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        if (next == text) {
            return text;
        }
        text = std::move(next);
    }
}

// Whether a server that matches paths loosely (without case, after decoding escapes, with
// backslashes as slashes, repeated slashes as one and "." segments dropped) would take the path
// for the token refresh endpoint.
bool reaches_refresh(std::string decoded) {
    decoded = decoded.substr(0, decoded.find_first_of("?#"));
    std::ranges::replace(decoded, '\\', '/');
    std::ranges::transform(decoded, decoded.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    std::string loose;
    std::size_t at = 0;
    while (at < decoded.size()) {
        auto end = decoded.find('/', at);
        if (end == std::string::npos) {
            end = decoded.size();
        }
        auto segment = std::string_view(decoded).substr(at, end - at);
        if (!segment.empty() && segment != ".") {
            loose += '/';
            loose += segment;
        }
        at = end + 1;
    }
    return loose.starts_with("/auth/refresh");
}

}  // namespace

Result<std::string> checked_method(std::string method) {
    constexpr std::array<std::string_view, 5> accepted{"GET", "POST", "PUT", "PATCH", "DELETE"};
    for (auto candidate : accepted) {
        if (method == candidate) {
            return method;
        }
    }
    return ApiError::local(std::string(method_refused));
}

Result<std::string> checked_path(std::string path) {
    constexpr std::size_t max_bytes = 2047;
    std::string_view p = path;
    // A NUL cannot travel in an address: the HTTP client would cut the path short there.
    bool accepted = !p.empty() && p.front() == '/' && !p.starts_with("//") &&
                    p.find("..") == std::string_view::npos &&
                    p.find_first_of(std::string_view("\\#\0", 3)) == std::string_view::npos &&
                    !p.starts_with("/auth/refresh") && p.size() <= max_bytes;
    // The same rules once more on what the path says after decoding, so that escapes and letter
    // case do not carry a dot segment or the refresh endpoint past them.
    if (accepted) {
        auto decoded = fully_decoded(path);
        accepted = decoded && decoded->find("..") == std::string::npos &&
                   !reaches_refresh(std::move(*decoded));
    }
    if (!accepted) {
        return ApiError::local(std::string(path_refused));
    }
    return path;
}

}  // namespace kestrelin::session
