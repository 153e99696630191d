#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// The path the entry starts: the AppImage file when the program runs from one, else the running
// executable.
std::string launcher_path();

}  // namespace kestrelin::autostart
