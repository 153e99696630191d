#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/feed.hpp"

namespace kestrelin::updates {

// Where and how a package is installed.
struct InstallPlace {
    // The AppImage file that runs, for the AppImage kind.
    std::optional<std::filesystem::path> appimage;
    // Where a deb or rpm package is written before the package tool reads it.
    std::filesystem::path temp_folder = std::filesystem::temp_directory_path();
};

// The command that installs a deb or rpm package file, with administrator rights asked through
// polkit; the first word is looked up on PATH.
std::vector<std::string> package_tool_command(PackageKind kind, const std::string& package_file);

// Installs a verified package for the running copy's kind and waits until that is done (the
// package tool may wait for the user's password). An AppImage file is replaced in place
// atomically and keeps its mode. Nothing on success, else the reason.
std::optional<std::string> install_package(PackageKind kind, std::string_view bytes,
                                           const InstallPlace& place);

// Starts `executable` with `args` once the process `pid` has ended, from a detached helper.
// Nothing when the helper runs, else the reason.
std::optional<std::string> relaunch_after(int pid, const std::string& executable,
                                          const std::vector<std::string>& args);

}  // namespace kestrelin::updates
