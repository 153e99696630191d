#include "updates/installer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX gives no header

namespace kestrelin::updates {
namespace {

std::string reason(std::string_view what) {
    return std::string(what) + ": " + std::error_code(errno, std::generic_category()).message();
}

// Writes all of `bytes` to `fd` and flushes them to the disk.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::fsync(fd) == 0;
}

std::optional<std::string> replace_appimage(const std::filesystem::path& target,
                                            std::string_view bytes) {
    struct stat current {};
    if (::stat(target.c_str(), &current) != 0) {
        return reason("the AppImage file cannot be read");
    }
    // The new file is written beside the old one, so that the rename is atomic.
    std::string temp = target.string() + ".update-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return reason("the new AppImage file cannot be created");
    }
    bool ok = write_all(fd, bytes) && ::fchmod(fd, current.st_mode & 07777) == 0;
    auto failure =
        ok ? std::optional<std::string>() : reason("the new AppImage file cannot be written");
    ::close(fd);
    if (!failure && ::rename(temp.c_str(), target.c_str()) != 0) {
        failure = reason("the AppImage file cannot be replaced");
    }
    if (failure) {
        ::unlink(temp.c_str());
    }
    return failure;
}

// Runs a command found on PATH and waits for it; its exit status, or nothing when it could not
// start.
std::optional<int> run_and_wait(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> install_with_tool(PackageKind kind, std::string_view bytes,
                                             const std::filesystem::path& temp_folder) {
    std::string folder = (temp_folder / "kestrelin-update-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        return reason("the package cannot be stored for installing");
    }
    auto file = std::filesystem::path(folder) /
                (std::string("kestrelin-desktop.") + std::string(package_kind_name(kind)));
    std::optional<std::string> failure;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !write_all(fd, bytes)) {
        failure = reason("the package cannot be stored for installing");
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!failure) {
        auto command = package_tool_command(kind, file.string());
        auto status = run_and_wait(command);
        if (!status) {
            failure = "the package tool " + command.front() + " could not be started";
        } else if (*status != 0) {
            failure = "the package tool ended with status " + std::to_string(*status);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failure;
}

}  // namespace

std::vector<std::string> package_tool_command(PackageKind kind, const std::string& package_file) {
    if (kind == PackageKind::Rpm) {
        return {"pkexec", "rpm", "--upgrade", "--replacepkgs", package_file};
    }
    return {"pkexec", "dpkg", "--install", package_file};
}

std::optional<std::string> install_package(PackageKind kind, std::string_view bytes,
                                           const InstallPlace& place) {
    switch (kind) {
        case PackageKind::AppImage:
            if (!place.appimage) {
                return "this copy does not run from an AppImage file";
            }
            return replace_appimage(*place.appimage, bytes);
        case PackageKind::Deb:
        case PackageKind::Rpm:
            return install_with_tool(kind, bytes, place.temp_folder);
        case PackageKind::Unknown:
            break;
    }
    return "this copy was not installed from a package and cannot update itself";
}

std::optional<std::string> relaunch_after(int pid, const std::string& executable,
                                          const std::vector<std::string>& args) {
    // The helper waits until the old process is gone (or only a zombie), so that the new copy
    // does not meet the old one's single-instance name, then becomes the new copy. The paths and
    // arguments travel as positional parameters, never as part of the script.
    static constexpr const char* script =
        "pid=$1; shift\n"
        "while kill -0 \"$pid\" 2>/dev/null && "
        "! grep -q '^State:[[:space:]]*Z' /proc/\"$pid\"/status 2>/dev/null; do sleep 0.1; done\n"
        "exec \"$@\"\n";
    std::vector<std::string> words{"/bin/sh",           "-c",      script, "kestrelin-relaunch",
                                   std::to_string(pid), executable};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the end of the old process's group does not take the helper along.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t helper = 0;
    int error = ::posix_spawn(&helper, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return reason("the program cannot be started again");
    }
    return std::nullopt;
}

}  // namespace kestrelin::updates
