#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/feed.hpp"
#include "updates/minisign.hpp"

namespace kestrelin::updates {

// Where and how a package is installed.
struct InstallPlace {
    // The AppImage file that runs, for the AppImage kind.
    std::optional<std::filesystem::path> appimage;
    // The programs that install a deb or rpm package with administrator rights, by absolute path:
    // never looked up on PATH, which the user's other programs can change.
    std::string pkexec = "/usr/bin/pkexec";
    std::string dpkg = "/usr/bin/dpkg";
    std::string rpm = "/usr/bin/rpm";
};

// Checks the copy of a package that is about to be installed, from its BLAKE2b-512 hash and its
// first bytes: nothing when it may be installed, otherwise the reason.
using CopyCheck =
    std::function<std::optional<std::string>(const PackageHash& hash, std::string_view head)>;

// The command that installs a deb or rpm package whose bytes the package tool reads as its
// standard input (the file /proc/self/fd/0), with administrator rights asked through polkit.
std::vector<std::string> package_tool_command(PackageKind kind, const InstallPlace& place);

// Installs the package read from `package` (an open file, read from its start) for the running
// copy's kind and waits until that is done (the package tool may wait for the user's password).
// The bytes are first copied where they are installed from, and `check` is asked about that
// copy: a deb or rpm package goes to the package tool as a sealed memory file that nobody can
// change after the check; an AppImage file is replaced in place atomically and keeps its mode.
// Nothing on success, else the reason.
std::optional<std::string> install_package(PackageKind kind, int package, const CopyCheck& check,
                                           const InstallPlace& place);

// Starts `executable` with `args` once the process `pid` has ended, from a detached helper that
// holds no descriptor above standard error and passes `environment` (NAME=value entries) to the
// new copy. Nothing when the helper runs, else the reason.
std::optional<std::string> relaunch_after(int pid, const std::string& executable,
                                          const std::vector<std::string>& args,
                                          const std::vector<std::string>& environment);

// The environment for a new copy of the given kind, from the environment of this one: an
// AppImage copy drops what the old image's runtime set (APPIMAGE, APPDIR, ARGV0, OWD) and every
// path into the old image's folder, which is gone once the old copy has ended.
std::vector<std::string> relaunch_environment(PackageKind kind,
                                              const std::vector<std::string>& current);

}  // namespace kestrelin::updates
