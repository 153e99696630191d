#include "updates/installer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <variant>

#include "updates/package_check.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX gives no header

namespace kestrelin::updates {
namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 16;

std::string reason(std::string_view what) {
    return std::string(what) + ": " + std::error_code(errno, std::generic_category()).message();
}

// Closes a descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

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
    return true;
}

// Reads `from` from its start to its end and hands each piece to `piece`; false when reading or
// `piece` fails.
template <typename Piece>
bool read_through(int from, Piece&& piece) {
    std::string buffer(chunk_size, '\0');
    off_t at = 0;
    for (;;) {
        auto got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        at += got;
        if (!piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
    }
}

// The hash and first bytes of a file, read from its start.
struct Reading {
    PackageHash hash{};
    std::string head;
};

std::optional<Reading> read_file(int fd) {
    PackageHasher hasher;
    Reading out;
    bool ok = read_through(fd, [&](std::string_view piece) {
        if (out.head.size() < package_head_size) {
            out.head += piece.substr(0, package_head_size - out.head.size());
        }
        hasher.update(piece);
        return true;
    });
    if (!ok) {
        return std::nullopt;
    }
    out.hash = hasher.finish();
    return out;
}

std::optional<std::string> replace_appimage(const std::filesystem::path& target, int package,
                                            const CopyCheck& check) {
    struct stat current {};
    if (::stat(target.c_str(), &current) != 0) {
        return reason("the AppImage file cannot be read");
    }
    // The new file is written beside the old one, so that the rename is atomic.
    std::string temp = target.string() + ".update-XXXXXX";
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return reason("the new AppImage file cannot be created");
    }
    std::optional<std::string> failure;
    if (!read_through(package,
                      [&](std::string_view piece) { return write_all(fd.get(), piece); }) ||
        ::fsync(fd.get()) != 0) {
        failure = reason("the new AppImage file cannot be written");
    }
    if (!failure) {
        auto copy = read_file(fd.get());
        failure = copy ? check(copy->hash, copy->head)
                       : reason("the new AppImage file cannot be read back");
    }
    if (!failure && ::fchmod(fd.get(), current.st_mode & 07777) != 0) {
        failure = reason("the new AppImage file cannot be made executable");
    }
    if (!failure && ::rename(temp.c_str(), target.c_str()) != 0) {
        failure = reason("the AppImage file cannot be replaced");
    }
    if (failure) {
        ::unlink(temp.c_str());
    }
    return failure;
}

// A memory file holding the package, sealed against every change, or the reason it cannot be.
std::variant<int, std::string> sealed_copy(int package) {
    int fd = ::memfd_create("kestrelin-update", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return reason("the package cannot be held for installing");
    }
    if (!read_through(package, [fd](std::string_view piece) { return write_all(fd, piece); }) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        auto failure = reason("the package cannot be held for installing");
        ::close(fd);
        return failure;
    }
    return fd;
}

// Runs `command` (its first word an absolute path) with `input` as its standard input and waits
// for it; its exit status, or nothing when it could not start.
std::optional<int> run_and_wait(const std::vector<std::string>& command, int input) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    pid_t child = 0;
    int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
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

std::optional<std::string> install_with_tool(PackageKind kind, int package, const CopyCheck& check,
                                             const InstallPlace& place) {
    auto sealed = sealed_copy(package);
    if (const auto* failure = std::get_if<std::string>(&sealed)) {
        return *failure;
    }
    Descriptor copy(std::get<int>(sealed));
    // The check reads the sealed copy itself: what it passes is what the package tool reads.
    auto reading = read_file(copy.get());
    if (!reading) {
        return reason("the package cannot be read back");
    }
    if (auto refused = check(reading->hash, reading->head)) {
        return refused;
    }
    auto command = package_tool_command(kind, place);
    auto status = run_and_wait(command, copy.get());
    if (!status) {
        return "the package tool " + command.front() + " could not be started";
    }
    if (*status != 0) {
        return "the package tool ended with status " + std::to_string(*status);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> package_tool_command(PackageKind kind, const InstallPlace& place) {
    // The tool reads the package through its own standard input, which pkexec passes on.
    const std::string input = "/proc/self/fd/0";
    if (kind == PackageKind::Rpm) {
        return {place.pkexec, place.rpm, "--upgrade", "--replacepkgs", input};
    }
    return {place.pkexec, place.dpkg, "--install", input};
}

std::optional<std::string> install_package(PackageKind kind, int package, const CopyCheck& check,
                                           const InstallPlace& place) {
    switch (kind) {
        case PackageKind::AppImage:
            if (!place.appimage) {
                return "this copy does not run from an AppImage file";
            }
            return replace_appimage(*place.appimage, package, check);
        case PackageKind::Deb:
        case PackageKind::Rpm:
            return install_with_tool(kind, package, check, place);
        case PackageKind::Unknown:
            break;
    }
    return "this copy was not installed from a package and cannot update itself";
}

std::vector<std::string> relaunch_environment(PackageKind kind,
                                              const std::vector<std::string>& current) {
    if (kind != PackageKind::AppImage) {
        return current;
    }
    std::string appdir;
    for (const auto& entry : current) {
        if (entry.starts_with("APPDIR=")) {
            appdir = entry.substr(7);
        }
    }
    while (appdir.size() > 1 && appdir.back() == '/') {
        appdir.pop_back();
    }
    auto inside_image = [&appdir](std::string_view path) {
        return !appdir.empty() && path.starts_with(appdir) &&
               (path.size() == appdir.size() || path[appdir.size()] == '/');
    };
    std::vector<std::string> out;
    for (const auto& entry : current) {
        auto equals = entry.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        auto name = std::string_view(entry).substr(0, equals);
        if (name == "APPIMAGE" || name == "APPDIR" || name == "ARGV0" || name == "OWD") {
            continue;
        }
        // A list of paths keeps the ones outside the old image; one left empty goes.
        std::string kept;
        std::string_view rest = std::string_view(entry).substr(equals + 1);
        bool changed = false;
        for (;;) {
            auto colon = rest.find(':');
            auto part = rest.substr(0, colon);
            if (inside_image(part)) {
                changed = true;
            } else {
                kept += (kept.empty() ? "" : ":") + std::string(part);
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
        if (!changed) {
            out.push_back(entry);
        } else if (!kept.empty()) {
            out.push_back(std::string(name) + "=" + kept);
        }
    }
    return out;
}

std::optional<std::string> relaunch_after(int pid, const std::string& executable,
                                          const std::vector<std::string>& args,
                                          const std::vector<std::string>& environment) {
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
    std::vector<std::string> env_words = environment;
    std::vector<char*> envp;
    envp.reserve(env_words.size() + 1);
    for (auto& entry : env_words) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the end of the old process's group does not take the helper along.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Nothing this process holds open passes on: not the HTTP client's sockets and wake-up pipe,
    // not the bus connections, whether or not they were marked close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t helper = 0;
    int error = ::posix_spawn(&helper, "/bin/sh", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return reason("the program cannot be started again");
    }
    return std::nullopt;
}

}  // namespace kestrelin::updates
