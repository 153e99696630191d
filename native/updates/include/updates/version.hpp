#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelin::updates {

// A semantic version (semver.org 2.0.0): major.minor.patch, an optional pre-release after "-"
// and optional build metadata after "+", which takes no part in ordering.
struct Version {
    unsigned long long major = 0;
    unsigned long long minor = 0;
    unsigned long long patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::string build;

    // Accepts the strict form, with one optional leading "v"; nothing for anything else.
    static std::optional<Version> parse(std::string_view text);
    // The canonical text: no "v", the pre-release and build as given.
    std::string text() const;

    // Precedence order; build metadata is ignored.
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return std::is_eq(*this <=> other); }
};

}  // namespace kestrelin::updates
