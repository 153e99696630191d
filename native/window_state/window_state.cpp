/*
 * Stores the window's size and maximised flag in a GLib key file and limits an opening size to the
 * space there is. load and save share one group and the same three keys, so a key renamed in one
 * must be renamed in the other. The size is required when loading; the flag is optional.
 */
#include "window_state/window_state.hpp"

#include <glib.h>

#include <algorithm>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::window_state {
namespace {

using glib::ErrorSlot;
using glib::GCharPtr;

constexpr const char* group = "window";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

// GLib returns 0 on failure too, so only the error tells a missing or malformed value from a
// stored 0.
std::optional<int> integer(GKeyFile* file, const char* key) {
    ErrorSlot error;
    const gint value = g_key_file_get_integer(file, group, key, error.out());
    if (error) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<WindowState> load(const std::filesystem::path& file) {
    KeyFilePtr keys(g_key_file_new());
    if (g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr) == FALSE) {
        return std::nullopt;
    }
    auto width = integer(keys.get(), "width");
    auto height = integer(keys.get(), "height");
    if (!width || !height) {
        return std::nullopt;
    }
    // Kept apart from the size: a missing or unreadable flag sets this error and gives false,
    // while the size is still returned.
    ErrorSlot error;
    const bool maximized =
        g_key_file_get_boolean(keys.get(), group, "maximized", error.out()) != FALSE;
    return WindowState{.size = {.width = *width, .height = *height},
                       .maximized = !error && maximized};
}

std::optional<std::string> save(const std::filesystem::path& file, const WindowState& state) {
    std::error_code folder_error;
    std::filesystem::create_directories(file.parent_path(), folder_error);
    if (folder_error) {
        return folder_error.message();
    }
    KeyFilePtr keys(g_key_file_new());
    g_key_file_set_integer(keys.get(), group, "width", state.size.width);
    g_key_file_set_integer(keys.get(), group, "height", state.size.height);
    g_key_file_set_boolean(keys.get(), group, "maximized", state.maximized ? TRUE : FALSE);
    gsize length = 0;
    GCharPtr text(g_key_file_to_data(keys.get(), &length, nullptr));
    ErrorSlot error;
    // GLib writes a temporary file and renames it over the target, which is what keeps the old
    // state whole until the new one is complete.
    if (g_file_set_contents(file.c_str(), text.get(), static_cast<gssize>(length), error.out()) ==
        FALSE) {
        return std::string(error.message());
    }
    return std::nullopt;
}

Size fit(Size wanted, Size minimum, Size screen) {
    const auto side = [](int value, int least, int most) {
        // The upper limit is applied first so that the minimum has the last word: 1000 with a
        // minimum of 760 on a 700 wide screen becomes 700, then 760. std::clamp would not do, as
        // it is undefined when the lower bound exceeds the upper.
        return std::max(least, std::min(value, most));
    };
    return {.width = side(wanted.width, minimum.width, screen.width),
            .height = side(wanted.height, minimum.height, screen.height)};
}

}  // namespace kestrelin::window_state
