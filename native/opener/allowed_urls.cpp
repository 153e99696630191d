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

bool AllowedUrls::allows(std::string_view url) const {
    // Control characters and spaces never belong in an address handed to the desktop.
    if (std::any_of(url.begin(), url.end(),
                    [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
        return false;
    }
    return std::any_of(m_patterns.begin(), m_patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, url); });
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
