#include "autostart/autostart.hpp"

#include <cstdlib>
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
    std::error_code error;
    std::filesystem::create_directories(m_entry.parent_path(), error);
    if (error) {
        return error.message();
    }
    // Written beside the entry and renamed over it, so a login never sees half a file.
    auto partial = m_entry;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << entry_text();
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
    std::filesystem::remove(m_entry, error);
    if (error) {
        return error.message();
    }
    return std::nullopt;
}

std::string launcher_path() {
    if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage != 0) {
        return appimage;
    }
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

}  // namespace kestrelin::autostart
