/*
 * Writes the update note as one line and reads it back: "show" or "hide", a decimal time and a
 * version, parted by single spaces. note_text and read_note share that order of words, so a change
 * to one needs the same change in the other. A note that is too short, has a malformed time or is
 * older than note_max_age reads as a default NoteReading.
 */
#include "updates/note.hpp"

#include <charconv>
#include <vector>

namespace kestrelin::updates {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The views point into text and are valid only as long as its storage. Runs of white space give no
// empty words.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

// An unsigned decimal within 64 bits, with an optional "+" in front.
std::optional<std::uint64_t> unsigned_number(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    if (word.empty()) {
        return std::nullopt;
    }
    for (char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint64_t value = 0;
    // from_chars takes no "+" itself, which is why it is cut off above, and it reports a value
    // beyond 64 bits through error.
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string note_text(bool visible, std::uint64_t now, std::string_view version) {
    return std::string(visible ? "show" : "hide") + " " + std::to_string(now) + " " +
           std::string(version);
}

// Words after the third are ignored. Without now the age is not tested; with it, the "later than"
// test comes first so that the unsigned subtraction cannot wrap.
NoteReading read_note(std::string_view text, std::optional<std::uint64_t> now,
                      std::string_view running_version) {
    auto all = words(text);
    if (all.size() < 3) {
        return {};
    }
    auto written = unsigned_number(all[1]);
    if (!written) {
        return {};
    }
    // A note from the future counts as just written.
    if (now && *now > *written && *now - *written > note_max_age) {
        return {};
    }
    // A first word other than "show" keeps the window hidden. A note naming 1.2.0 that is read by
    // a running 1.1.0 gives install_failed.
    return NoteReading{
        .window = all[0] == "show" ? WindowAfterUpdate::Show : WindowAfterUpdate::KeepHidden,
        .install_failed = all[2] != running_version,
    };
}

}  // namespace kestrelin::updates
