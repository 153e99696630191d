/*
 * Parses semantic versions, prints them back and orders them by precedence. Parsing cuts the text
 * from the back, build metadata first, then the pre-release, then the three core numbers, and
 * gives nothing as soon as one piece is malformed. Comparison relies on what parsing has refused,
 * such as empty identifiers and leading zeros in numeric ones.
 */
#include "updates/version.hpp"

#include <charconv>

namespace kestrelin::updates {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for empty text as well, so callers rule that out themselves or rely on parsing having done
// so.
bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

// A numeric core part: digits, no leading zero unless it is "0", within 64 bits.
std::optional<unsigned long long> number(std::string_view text) {
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 99999999999999999999 is reported as out of range here.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty parts: "a..b" gives "a", "" and "b", and empty text gives one empty part, which is
// how callers notice stray separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// The numeric rule refuses leading zeros in all-digit identifiers. It is on for pre-releases and
// off for build metadata, so "1.2.3-01" fails while "1.2.3+01" parses.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
    for (auto part : split(text, '.')) {
        if (part.empty()) {
            return false;
        }
        for (char c : part) {
            if (!is_identifier_char(c)) {
                return false;
            }
        }
        if (numeric_rule && all_digits(part) && part.size() > 1 && part.front() == '0') {
            return false;
        }
    }
    return true;
}

// Pre-release identifiers: numbers compare numerically and below alphanumerics, which compare
// in ASCII order; a shorter list that is a prefix of a longer one comes first.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool a_number = all_digits(a);
    bool b_number = all_digits(b);
    if (a_number && b_number) {
        // Without leading zeros the longer number is the larger, so "2" ranks below "11" and
        // numbers of any length compare without overflow.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (a_number != b_number) {
        return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    if (!text.empty() && text.front() == 'v') {
        text.remove_prefix(1);
    }
    Version version;
    // The build goes first because it may contain hyphens: in "1.2.3+a-b" the hyphen starts no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = text.substr(plus + 1);
        if (!valid_identifiers(build, false)) {
            return std::nullopt;
        }
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first hyphen separates; later ones belong to the identifiers, as in "1.0.0-x-y".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = text.substr(dash + 1);
        if (!valid_identifiers(pre, true)) {
            return std::nullopt;
        }
        for (auto part : split(pre, '.')) {
            version.pre_release.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    auto major = number(core[0]);
    auto minor = number(core[1]);
    auto patch = number(core[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// Gives the version without a leading "v", even if the parsed text had one, and with its build
// metadata.
std::string Version::text() const {
    auto out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre_release.size(); ++i) {
        out += (i == 0 ? "-" : ".") + pre_release[i];
    }
    if (!build.empty()) {
        out += "+" + build;
    }
    return out;
}

// Build metadata is not compared, so versions differing only there rank as equal.
std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto c = major <=> other.major; std::is_neq(c)) {
        return c;
    }
    if (auto c = minor <=> other.minor; std::is_neq(c)) {
        return c;
    }
    if (auto c = patch <=> other.patch; std::is_neq(c)) {
        return c;
    }
    // A version without a pre-release ranks above any with one.
    if (pre_release.empty() || other.pre_release.empty()) {
        // False orders before true, so the side with no pre-release is the greater; two without
        // one are equal.
        return pre_release.empty() <=> other.pre_release.empty();
    }
    for (std::size_t i = 0; i < pre_release.size() && i < other.pre_release.size(); ++i) {
        if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); std::is_neq(c)) {
            return c;
        }
    }
    // All shared identifiers were equal, so the longer list wins: "1.0.0-alpha" ranks below
    // "1.0.0-alpha.1".
    return pre_release.size() <=> other.pre_release.size();
}

}  // namespace kestrelin::updates
