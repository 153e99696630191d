#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelin::window_state {

// The file, in the program's data folder, that keeps the main window's size and maximised state
// from one run to the next.
inline constexpr std::string_view file_name = "window-state";

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// How the user left the window: its inner size while not maximised, and whether it was maximised.
struct WindowState {
    Size size;
    bool maximized = false;
    bool operator==(const WindowState&) const = default;
};

// The state kept in `file`; none when the file is absent, unreadable or lacks the size.
std::optional<WindowState> load(const std::filesystem::path& file);

// Keeps `state` in `file`, replacing it whole (never half written); the folder is made when
// missing. Gives why it could not.
std::optional<std::string> save(const std::filesystem::path& file, const WindowState& state);

// The size to open with: `wanted`, each side at least the window's `minimum` and at most what the
// `screen` has room for. The minimum wins on a screen smaller than it.
Size fit(Size wanted, Size minimum, Size screen);

}  // namespace kestrelin::window_state
