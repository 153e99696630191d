/*
 * Tests installing a package and starting the program again, using real files, descriptors and
 * processes. The package tests hand install_package an open file and a check, and a shell script
 * in the place of pkexec records what it was given. The AppImage tests replace a file in a
 * temporary folder. The relaunch tests use a forked child as the old process and a small script as
 * the new program, which reports through a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <csignal>
#include <cstdlib>

#include <fstream>

#include "support.hpp"
#include "updates/installer.hpp"
#include "updates/package_file.hpp"

namespace kestrelin::updates {
namespace {

using testing::TempFolder;

// A file that cannot be opened reads as "", the same as an empty one. The relaunch test polls on
// that.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An open file holding `bytes`, read from its start.
class SourceFile {
  public:
    // Throws because a gtest ASSERT cannot be used in a constructor.
    explicit SourceFile(const std::string& bytes) {
        auto file = PackageFile::create(m_folder.path());
        if (!file || !file->append(bytes)) {
            throw std::runtime_error("no package file");
        }
        m_file.emplace(std::move(*file));
    }
    int fd() const { return m_file->fd(); }

  private:
    // Declared before m_file so that it is destroyed after it: the file is closed before its
    // folder goes.
    TempFolder m_folder;
    std::optional<PackageFile> m_file;
};

const CopyCheck accept_all = [](const PackageHash&, std::string_view) {
    return std::optional<std::string>();
};

// A stand-in for pkexec, named by absolute path, that records its arguments, a copy of what the
// package tool would read, and whether that could be written to.
class StandInTool {
  public:
    // The script writes its arguments one to a line, then loops over them so that $last ends up as
    // the final one. For the package tools that is /proc/self/fd/0, which cp and the shell each
    // resolve to their own standard input, the file handed over. The copy is made before the trial
    // write, so a write that succeeded could not change what the test compares. The script ends
    // with the given status.
    explicit StandInTool(int status) {
        std::ofstream(path()) << "#!/bin/sh\n"
                              << R"(printf '%s\n' "$@" > ')" << record().string() << "'\n"
                              << "for last; do :; done\n"
                              << "cp \"$last\" '" << copy().string() << "'\n"
                              << "if printf x 2>/dev/null >> \"$last\"; then w=writable; else "
                              << "w=sealed; fi\n"
                              << "printf %s $w > '" << (m_bin.path() / "writable").string() << "'\n"
                              << "exit " << status << "\n";
        // The ofstream above is a temporary that closes at the end of its statement, so the script
        // is complete, and no longer open for writing, before it is run.
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }
    std::string path() const { return (m_bin.path() / "pkexec").string(); }
    std::filesystem::path record() const { return m_bin.path() / "call"; }
    std::filesystem::path copy() const { return m_bin.path() / "package"; }
    std::string writable() const { return read_text(m_bin.path() / "writable"); }

  private:
    TempFolder m_bin;
};

// Absolute paths keep PATH from choosing the program that runs with raised rights. /proc/self/fd/0
// makes the tool read the package from its standard input instead of from a path.
TEST(Installer, ThePackageToolsAreNamedByAbsolutePath) {
    InstallPlace place;
    EXPECT_EQ(package_tool_command(PackageKind::Deb, place),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/dpkg", "--install",
                                        "/proc/self/fd/0"}));
    EXPECT_EQ(package_tool_command(PackageKind::Rpm, place),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/rpm", "--upgrade",
                                        "--replacepkgs", "/proc/self/fd/0"}));
}

TEST(Installer, ThePackageToolReadsASealedCopyThatPassedTheCheck) {
    StandInTool tool(0);
    SourceFile package("deb bytes");
    std::string checked_head;
    // The head is saved outside the lambda so that the test can see afterwards that the check
    // really ran, and on which bytes.
    CopyCheck check = [&checked_head](const PackageHash& hash, std::string_view head) {
        checked_head = head;
        EXPECT_EQ(std::string(hash.begin(), hash.end()), testing::blake2b("deb bytes"));
        return std::optional<std::string>();
    };
    EXPECT_EQ(install_package(PackageKind::Deb, package.fd(), check, {.pkexec = tool.path()}),
              std::nullopt);
    EXPECT_EQ(checked_head, "deb bytes");
    // "$@" leaves out the script's own name, so the record starts with the tool that pkexec is
    // asked to run.
    EXPECT_EQ(read_text(tool.record()), "/usr/bin/dpkg\n--install\n/proc/self/fd/0\n");
    EXPECT_EQ(read_text(tool.copy()), "deb bytes");
    // Nobody can change the bytes between the check and the package tool.
    EXPECT_EQ(tool.writable(), "sealed");
}

TEST(Installer, ARefusedCopyOrAFailingToolIsAFailure) {
    StandInTool tool(126);
    SourceFile package("rpm bytes");
    CopyCheck refuse = [](const PackageHash&, std::string_view) {
        return std::optional<std::string>("not this one");
    };
    // The refusal has to come first: the accepted run below creates the record whose absence is
    // checked here.
    EXPECT_EQ(install_package(PackageKind::Rpm, package.fd(), refuse, {.pkexec = tool.path()}),
              "not this one");
    EXPECT_FALSE(std::filesystem::exists(tool.record())) << "the tool ran for a refused copy";
    auto failure =
        install_package(PackageKind::Rpm, package.fd(), accept_all, {.pkexec = tool.path()});
    ASSERT_TRUE(failure);
    // The message must carry the tool's exit status.
    EXPECT_NE(failure->find("126"), std::string::npos);
    EXPECT_NE(read_text(tool.record()).find("/usr/bin/rpm\n--upgrade\n"), std::string::npos);
}

TEST(Installer, TheTemporaryFolderIsAnAbsoluteFolderThatExists) {
    TempFolder folder;
    struct Case {
        std::optional<std::string> tmpdir;
        std::filesystem::path expected;
    };
    // An absolute path that does not exist falls back to /tmp just as a relative or empty one
    // does.
    for (const auto& [tmpdir, expected] : std::vector<Case>{
             {folder.path().string(), folder.path()},
             {"relative", "/tmp"},
             {(folder.path() / "missing").string(), "/tmp"},
             {"", "/tmp"},
             {std::nullopt, "/tmp"},
         }) {
        testing::ScopedVariable variable("TMPDIR", tmpdir);
        EXPECT_EQ(temp_folder(), expected) << tmpdir.value_or("(none)");
        // Whichever folder is chosen must also take a package file.
        EXPECT_TRUE(PackageFile::create(temp_folder()));
    }
}

TEST(Installer, AnAppImageIsReplacedInPlaceKeepingItsMode) {
    TempFolder folder;
    auto file = folder.path() / "Kestrelin.AppImage";
    // The temporary stream has flushed and closed by the end of this statement. The mode set next,
    // 0751, is one a newly made file is unlikely to have, so finding it afterwards shows that it
    // was carried over from the old image.
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0751);
    SourceFile package("new image");
    CopyCheck refuse = [](const PackageHash&, std::string_view) {
        return std::optional<std::string>("not this one");
    };
    // Refused first, while the file still holds "old", to show that a refusal leaves the image as
    // it was.
    EXPECT_EQ(install_package(PackageKind::AppImage, package.fd(), refuse, {.appimage = file}),
              "not this one");
    EXPECT_EQ(read_text(file), "old");
    EXPECT_EQ(install_package(PackageKind::AppImage, package.fd(), accept_all, {.appimage = file}),
              std::nullopt);
    EXPECT_EQ(read_text(file), "new image");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0751U);
    // Nothing else is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A returned value is a failure message, so true means the install failed. The cases are no
// AppImage path, a path where no file exists, and a kind with no way to install.
TEST(Installer, WithoutAPlaceToInstallItFails) {
    SourceFile package("x");
    EXPECT_TRUE(install_package(PackageKind::AppImage, package.fd(), accept_all, {}));
    TempFolder folder;
    EXPECT_TRUE(install_package(PackageKind::AppImage, package.fd(), accept_all,
                                {.appimage = folder.path() / "gone"}));
    EXPECT_TRUE(install_package(PackageKind::Unknown, package.fd(), accept_all, {}));
}

}  // namespace
}  // namespace kestrelin::updates

namespace kestrelin::updates {
namespace {

TEST(Relaunch, StartsTheProgramAgainOnlyOnceTheOldProcessHasEnded) {
    TempFolder folder;
    auto mark = folder.path() / "started";
    // The old process: a child that waits until it is told to end.
    pid_t old = ::fork();
    ASSERT_GE(old, 0);
    // The child only waits for a signal. _exit keeps it from running the test program's own exit
    // handlers.
    if (old == 0) {
        ::pause();
        ::_exit(0);
    }
    // A descriptor this process holds open without close-on-exec, as a library's socket may be.
    int held = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are the standard streams, so one of those would not show whether others
    // are passed on.
    ASSERT_GT(held, 2);
    // After "sh -c script" the next arguments become $0, $1 and so on: "same", "args", the mark's
    // path in $2 and the held descriptor's number in $3. The output goes to a ".part" file and is
    // renamed at the end, so the mark does not appear half written.
    const std::string script =
        std::string(R"(exec > "$2.part"; printf '%s|%s|' "$0 $1" "$KESTRELIN_MARK"; )") +
        R"(if [ -e /proc/$$/fd/$3 ]; then echo held; else echo closed; fi; mv "$2.part" "$2")";
    // This must return while the old process still runs, since the test ends that process only
    // further down. PATH is passed because the script gets just this environment and has to find
    // mv.
    ASSERT_EQ(relaunch_after(old, "/bin/sh",
                             {"-c", script, "same", "args", mark.string(), std::to_string(held)},
                             {"KESTRELIN_MARK=given", "PATH=/usr/bin:/bin"}),
              std::nullopt);
    ::close(held);
    ::usleep(400'000);
    // Opening the ".part" file is the script's first act, so its absence shows that the script has
    // not begun.
    EXPECT_FALSE(std::filesystem::exists(mark.string() + ".part"))
        << "started while the old process still ran";
    ::kill(old, SIGTERM);
    // An ended child stays as a zombie until its parent collects it, so the wait is what makes the
    // old process disappear.
    int status = 0;
    ::waitpid(old, &status, 0);
    // Waits up to 100 times 50 ms, about 5 seconds, and then up to 1 second more for the text.
    for (int i = 0; i < 100 && !std::filesystem::exists(mark); ++i) {
        ::usleep(50'000);
    }
    for (int i = 0; i < 20 && read_text(mark).empty(); ++i) {
        ::usleep(50'000);
    }
    // The descriptor does not pass on, and only the environment given does.
    EXPECT_EQ(read_text(mark), "same args|given|closed\n");
}

TEST(Relaunch, AnAppImageCopyLeavesTheOldImagesRuntimeBehind) {
    // The runtime's own variables are dropped by name, and list entries under APPDIR are cut out.
    // LD_LIBRARY_PATH has no entry left and so goes entirely, while PATH keeps its last two.
    // NOT_INSIDE only shares the first letters of the mount path, with no "/" after them, and must
    // stay.
    std::vector<std::string> current{
        "HOME=/home/a",
        "APPIMAGE=/home/a/Kestrelin.AppImage",
        "APPDIR=/tmp/.mount_KestrXYZ",
        "ARGV0=./Kestrelin.AppImage",
        "OWD=/home/a",
        "LD_LIBRARY_PATH=/tmp/.mount_KestrXYZ/usr/lib",
        "PATH=/tmp/.mount_KestrXYZ/usr/bin:/usr/bin:/bin",
        "XDG_DATA_DIRS=/tmp/.mount_KestrXYZ/usr/share:/usr/share",
        "NOT_INSIDE=/tmp/.mount_KestrXYZother",
    };
    EXPECT_EQ(
        relaunch_environment(PackageKind::AppImage, current),
        (std::vector<std::string>{"HOME=/home/a", "PATH=/usr/bin:/bin", "XDG_DATA_DIRS=/usr/share",
                                  "NOT_INSIDE=/tmp/.mount_KestrXYZother"}));
    // For another kind the environment passes unchanged, even with these variables set.
    EXPECT_EQ(relaunch_environment(PackageKind::Deb, current), current);
}

}  // namespace
}  // namespace kestrelin::updates
