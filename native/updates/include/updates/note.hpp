#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelin::updates {

// What the note left by an install asks of the next start.
enum class WindowAfterUpdate { Show, KeepHidden, NoInstruction };

struct NoteReading {
    WindowAfterUpdate window = WindowAfterUpdate::NoInstruction;
    // The note names a version other than the running one: the install did not take.
    bool install_failed = false;
};

// A note older than this many seconds is stale.
inline constexpr std::uint64_t note_max_age = 600;

// The note's text: "show" or "hide", the Unix time in seconds, the version, joined by spaces.
std::string note_text(bool visible, std::uint64_t now, std::string_view version);

// Reads a note's text at `now` (seconds since the Unix epoch, nothing when the clock cannot say).
// Never throws, whatever the text holds.
NoteReading read_note(std::string_view text, std::optional<std::uint64_t> now,
                      std::string_view running_version);

}  // namespace kestrelin::updates
