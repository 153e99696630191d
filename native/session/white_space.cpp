#include "white_space.hpp"

#include <glib.h>

namespace kestrelin::session {
namespace {

// What g_utf8_get_char_validated gives for an invalid sequence, (gunichar)-1, and for one cut short
// by the end of the text, (gunichar)-2.
constexpr gunichar not_valid = G_MAXUINT32;
constexpr gunichar cut_short = G_MAXUINT32 - 1;

bool is_white_space(gunichar c) {
    // GLib leaves out the vertical tab and NEXT LINE, which Unicode counts as white space.
    return g_unichar_isspace(c) || c == 0x0B || c == 0x85;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = std::string_view::npos;
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char* at = text.data() + pos;
        auto c = g_utf8_get_char_validated(at, static_cast<gssize>(text.size() - pos));
        bool valid = c != not_valid && c != cut_short;
        std::size_t next =
            valid ? static_cast<std::size_t>(g_utf8_next_char(at) - text.data()) : pos + 1;
        if (!valid || !is_white_space(c)) {
            if (start == std::string_view::npos) {
                start = pos;
            }
            end = next;
        }
        pos = next;
    }
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, end - start);
}

}  // namespace kestrelin::session
