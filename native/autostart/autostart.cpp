/*
 * Writes, finds and removes the desktop entry that starts the program at login, and works out
 * which path starts it: the AppImage, the launcher or the executable itself. Autostart is given a
 * path, which enable() checks with fits_desktop_entry() and entry_text() quotes into the Exec
 * line. Nothing is cached: the entry's file is the only record of whether autostart is on.
 */
#include "autostart/autostart.hpp"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "config/build_config.hpp"

namespace kestrelin::autostart {
namespace {

// The Exec key's value for a program path: quoted by the desktop-entry rules only when the path
// holds a character that the launcher would otherwise split or expand on.
std::string exec_argument(const std::string& path) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`%";
    if (path.find_first_of(reserved) == std::string::npos) {
        return path;
    }
    // For /tmp/a$b this first pass gives "/tmp/a\$b" and the second "/tmp/a\\$b", quotes included.
    // A percent sign is doubled, as a single one starts a field code: /tmp/100%/k becomes
    // "/tmp/100%%/k".
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // The value itself is a desktop-entry string, where a backslash is written twice.
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += '\\';
        }
        value += c;
    }
    return value;
}

}  // namespace

Autostart::Autostart(const std::filesystem::path& home, std::string executable)
    : m_entry(home / ".config" / "autostart" / (std::string(config::product_name) + ".desktop")),
      m_executable(std::move(executable)) {}

bool Autostart::is_enabled() const {
    // With an error code exists() does not throw; a path that cannot be examined reads as not
    // enabled.
    std::error_code error;
    return std::filesystem::exists(m_entry, error);
}

std::string Autostart::entry_text() const {
    const std::string name(config::product_name);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           name + "\n" + "Comment=" + name + " startup script\n" +
           "Exec=" + exec_argument(m_executable) + " --hidden\n" +
           "StartupNotify=false\n"
           "Terminal=false\n";
}

std::optional<std::string> Autostart::enable() const {
    if (!fits_desktop_entry(m_executable)) {
        return "the program's path cannot be written into a desktop entry";
    }
    std::error_code error;
    std::filesystem::create_directories(m_entry.parent_path(), error);
    if (error) {
        return error.message();
    }
    // Written beside the entry and renamed over it, so a login never sees half a file.
    auto partial = m_entry;
    // The same folder keeps the rename within one file system, where it can replace an older entry
    // in one step.
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << entry_text();
        // Closing before the test flushes the buffer, so a full disk shows up here too.
        out.close();
        if (!out) {
            std::filesystem::remove(partial, error);
            return "could not write " + partial.string();
        }
    }
    std::filesystem::rename(partial, m_entry, error);
    if (error) {
        return error.message();
    }
    return std::nullopt;
}

std::optional<std::string> Autostart::disable() const {
    std::error_code error;
    // Removing a file that is not there sets no error, so disabling twice succeeds.
    std::filesystem::remove(m_entry, error);
    if (error) {
        return error.message();
    }
    return std::nullopt;
}

namespace {

std::string own_path() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

// APPIMAGE, when the executable `self` lies inside APPDIR.
std::optional<std::string> appimage_of(const std::string& self, const char* appimage,
                                       const char* appdir) {
    if (appimage == nullptr || appdir == nullptr || *appimage != '/' || *appdir != '/') {
        return std::nullopt;
    }
    // Trailing slashes are cut so that exactly one can be added below: /tmp/m/ and /tmp/m both
    // compare as /tmp/m/, which /tmp/mm/k does not match. An APPDIR of / stays as it is and is
    // then refused, since every program would lie inside it.
    std::string mount(appdir);
    while (mount.size() > 1 && mount.back() == '/') {
        mount.pop_back();
    }
    const bool inside = mount.size() > 1 && self.starts_with(mount + "/");
    return inside ? std::optional<std::string>(appimage) : std::nullopt;
}

}  // namespace

std::string launcher_path() {
    std::string self = own_path();
    std::string path = launcher_path(self, g_getenv("APPIMAGE"), g_getenv("APPDIR"));
    // A program copied on its own, without its launcher, is started directly.
    if (path != self && g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE) == FALSE) {
        return self;
    }
    return path;
}

std::string launcher_path(const std::string& self, const char* appimage, const char* appdir) {
    // The AppImage comes first, because a launcher inside its mount is gone once the AppImage has
    // ended.
    if (auto file = appimage_of(self, appimage, appdir)) {
        return *file;
    }
    const std::filesystem::path program(self);
    if (program.filename() == config::program_file) {
        return (program.parent_path() / config::launcher_file).string();
    }
    return self;
}

std::optional<std::string> running_appimage() {
    return appimage_of(own_path(), g_getenv("APPIMAGE"), g_getenv("APPDIR"));
}

bool fits_desktop_entry(std::string_view path) {
    if (path.empty() || g_utf8_validate_len(path.data(), path.size(), nullptr) == FALSE) {
        return false;
    }
    return std::ranges::none_of(path, [](char c) {
        // The cast matters where char is signed: bytes of 0x80 and above, as in accented letters,
        // would be negative and count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

}  // namespace kestrelin::autostart
