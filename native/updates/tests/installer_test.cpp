#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "support.hpp"
#include "updates/installer.hpp"

namespace kestrelin::updates {
namespace {

using testing::TempFolder;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string path_variable() {
    const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
    return path != nullptr ? path : "";
}

// Puts a stand-in "pkexec" first on PATH that records its arguments and a copy of the package.
class StandInTool {
  public:
    // The tests change PATH only here, before any thread of theirs starts.
    explicit StandInTool(int status) : m_old_path(path_variable()) {
        auto tool = m_bin.path() / "pkexec";
        std::ofstream(tool) << "#!/bin/sh\n"
                            << R"(printf '%s\n' "$@" > ')" << record().string() << "'\n"
                            << "for last; do :; done\n"
                            << "cp \"$last\" '" << copy().string() << "'\n"
                            << "exit " << status << "\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        const auto path = m_bin.path().string() + ":" + m_old_path;
        ::setenv("PATH", path.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    }
    ~StandInTool() { ::setenv("PATH", m_old_path.c_str(), 1); }  // NOLINT(concurrency-mt-unsafe)
    StandInTool(const StandInTool&) = delete;
    StandInTool& operator=(const StandInTool&) = delete;

    std::filesystem::path record() const { return m_bin.path() / "call"; }
    std::filesystem::path copy() const { return m_bin.path() / "package"; }

  private:
    TempFolder m_bin;
    std::string m_old_path;
};

TEST(Installer, TheDebPathCallsThePackageToolWithTheDownloadedFile) {
    StandInTool tool(0);
    TempFolder temp;
    EXPECT_EQ(install_package(PackageKind::Deb, "deb bytes", {.temp_folder = temp.path()}),
              std::nullopt);
    auto call = read_text(tool.record());
    EXPECT_EQ(call.substr(0, call.rfind('\n', call.size() - 2) + 1), "dpkg\n--install\n");
    EXPECT_NE(call.find("/kestrelin-desktop.deb\n"), std::string::npos) << call;
    EXPECT_EQ(read_text(tool.copy()), "deb bytes");
    // The package file goes once the tool is done.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(Installer, AToolThatFailsOrIsRefusedIsAFailure) {
    StandInTool tool(126);
    TempFolder temp;
    auto failure = install_package(PackageKind::Rpm, "rpm bytes", {.temp_folder = temp.path()});
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("126"), std::string::npos);
    EXPECT_NE(read_text(tool.record()).find("rpm\n--upgrade\n"), std::string::npos);
}

TEST(Installer, AnAppImageIsReplacedInPlaceKeepingItsMode) {
    TempFolder folder;
    auto file = folder.path() / "Kestrelin.AppImage";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0751);
    EXPECT_EQ(install_package(PackageKind::AppImage, "new image", {.appimage = file}),
              std::nullopt);
    EXPECT_EQ(read_text(file), "new image");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751U);
    // Nothing else is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Installer, WithoutAPlaceToInstallItFails) {
    EXPECT_TRUE(install_package(PackageKind::AppImage, "x", {}));
    TempFolder folder;
    EXPECT_TRUE(install_package(PackageKind::AppImage, "x", {.appimage = folder.path() / "gone"}));
    EXPECT_TRUE(install_package(PackageKind::Unknown, "x", {}));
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
    if (old == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_EQ(
        relaunch_after(old, "/bin/sh",
                       {"-c", "printf '%s' \"$0 $1\" > \"$2\"", "same", "args", mark.string()}),
        std::nullopt);
    ::usleep(400'000);
    EXPECT_FALSE(std::filesystem::exists(mark)) << "started while the old process still ran";
    ::kill(old, SIGTERM);
    int status = 0;
    ::waitpid(old, &status, 0);
    for (int i = 0; i < 100 && !std::filesystem::exists(mark); ++i) {
        ::usleep(50'000);
    }
    for (int i = 0; i < 20 && read_text(mark).empty(); ++i) {
        ::usleep(50'000);
    }
    EXPECT_EQ(read_text(mark), "same args");
}

}  // namespace
}  // namespace kestrelin::updates
