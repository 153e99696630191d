#include "opener/allowed_urls.hpp"

#include <algorithm>

#include "config/build_config.hpp"

namespace kestrelin::opener {

AllowedUrls::AllowedUrls(std::vector<std::string> patterns) : m_patterns(std::move(patterns)) {}

AllowedUrls AllowedUrls::from_build() {
    return AllowedUrls({std::string(config::server_origin) + "/*",
                        std::string(config::site_url) + "/*",
                        "https://play.google.com/store/apps/details*"});
}

namespace {

// An address whose authority is followed by nothing, "?" or "#" has the path "/": the browser
// opens "https://host" as "https://host/". Patterns spell that path, so addresses are matched in
// that form.
std::string with_root_path(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return std::string(url);
    }
    const auto authority_end = url.find_first_of("/?#", scheme_end + 3);
    if (authority_end != std::string_view::npos && url[authority_end] == '/') {
        return std::string(url);
    }
    const auto at = authority_end == std::string_view::npos ? url.size() : authority_end;
    std::string full;
    full.reserve(url.size() + 1);
    full.append(url.substr(0, at)).append("/").append(url.substr(at));
    return full;
}

}  // namespace

bool AllowedUrls::allows(std::string_view url) const {
    // Control characters and spaces never belong in an address handed to the desktop.
    if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
        return false;
    }
    const std::string full = with_root_path(url);
    return std::ranges::any_of(
        m_patterns, [&](const std::string& pattern) { return glob_match(pattern, full); });
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear in practice, never recursive.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace kestrelin::opener
