#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelin::autostart {

// The XDG autostart entry that starts the program hidden at login.
class Autostart {
  public:
    Autostart(const std::filesystem::path& home, std::string executable);

    bool is_enabled() const;
    // Both give nothing on success, or the reason of the failure.
    std::optional<std::string> enable() const;
    std::optional<std::string> disable() const;

    const std::filesystem::path& entry_path() const { return m_entry; }
    std::string entry_text() const;

  private:
    std::filesystem::path m_entry;
    std::string m_executable;
};

// The path that starts the program (the entry's, the restart's after an update): the AppImage
// file when the program runs from one, else the launcher beside the program proper (the running
// executable itself when it runs without one).
std::string launcher_path();
// The same from this executable's own path and the AppImage runtime's APPIMAGE and APPDIR
// (either may be null). APPIMAGE counts only when the executable lies inside APPDIR, the folder
// where the AppImage is mounted: a variable inherited from elsewhere names another program. The
// launcher is the file named config::launcher_file beside an executable named
// config::program_file.
std::string launcher_path(const std::string& self, const char* appimage, const char* appdir);

// The AppImage file the program runs from, when it runs from one (as above).
std::optional<std::string> running_appimage();

// Whether a path can stand in the entry's Exec line: valid UTF-8, not empty, and no line break
// or other control character, which the desktop-entry format cannot carry.
bool fits_desktop_entry(std::string_view path);

}  // namespace kestrelin::autostart
