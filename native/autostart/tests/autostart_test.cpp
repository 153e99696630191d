/*
 * Checks the entry's exact text, its quoting, the choice of start path and the refusals. Tests
 * that write files use a folder of their own under the temporary directory and remove it at the
 * end. The path tests pass their input to the three-argument launcher_path(), so they need neither
 * real files nor environment variables.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "autostart/autostart.hpp"

namespace kestrelin::autostart {
namespace {

std::filesystem::path fresh_home(const char* name) {
    // The name is fixed, so what an aborted run left behind is removed first. Each test needs a
    // different name, or tests running side by side would delete each other's files.
    auto home =
        std::filesystem::temp_directory_path() / ("kestrelin-autostart-" + std::string(name));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    return home;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Autostart, EnableWritesTheExactEntryAndDisableRemovesIt) {
    auto home = fresh_home("cycle");
    Autostart entry(home, "/opt/kestrelin/kestrelin");
    EXPECT_FALSE(entry.is_enabled());
    EXPECT_EQ(entry.entry_path(), home / ".config/autostart/Kestrelin.desktop");

    EXPECT_EQ(entry.enable(), std::nullopt);
    EXPECT_TRUE(entry.is_enabled());
    EXPECT_EQ(read(entry.entry_path()),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Kestrelin\n"
              "Comment=Kestrelin startup script\nExec=/opt/kestrelin/kestrelin --hidden\n"
              "StartupNotify=false\nTerminal=false\n");
    EXPECT_EQ(entry.enable(), std::nullopt);  // enabling twice is no error

    EXPECT_EQ(entry.disable(), std::nullopt);
    EXPECT_FALSE(entry.is_enabled());
    EXPECT_EQ(entry.disable(), std::nullopt);  // nor is disabling twice
    std::filesystem::remove_all(home);
}

TEST(Autostart, QuotesAPathThatTheLauncherWouldSplit) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ana/My Apps/Kestrelin.AppImage", R"(Exec="/home/ana/My Apps/Kestrelin.AppImage")"},
        {"/tmp/100%/k", R"(Exec="/tmp/100%%/k")"},
        {"/tmp/a$b", R"(Exec="/tmp/a\\$b")"},
    };
    // entry_text() touches no file, so /home/x need not exist. Searching for --hidden as well
    // proves that the quoting ends before the next argument.
    for (const auto& [path, exec] : cases) {
        auto text = Autostart("/home/x", path).entry_text();
        EXPECT_NE(text.find(std::string(exec) + " --hidden\n"), std::string::npos) << text;
    }
}

TEST(Autostart, StartsTheAppImageOnlyWhenRunningFromIt) {
    const char* appimage = "/home/ana/Kestrelin.AppImage";
    const std::string inside = "/tmp/.mount_KestreXyz/usr/bin/kestrelin";
    EXPECT_EQ(launcher_path(inside, appimage, "/tmp/.mount_KestreXyz"), appimage);
    EXPECT_EQ(launcher_path(inside, appimage, "/tmp/.mount_KestreXyz/"), appimage);
    // Inherited from an AppImage that started this program, or set by hand.
    const std::string installed = "/usr/bin/kestrelin";
    // From here on the executable lies outside APPDIR, or one of the two values is missing or
    // unusable, so the program's own path comes back.
    EXPECT_EQ(launcher_path(installed, appimage, "/tmp/.mount_KestreXyz"), installed);
    EXPECT_EQ(launcher_path(installed, appimage, nullptr), installed);
    EXPECT_EQ(launcher_path(installed, appimage, "/"), installed);
    // This folder only begins like the mount: without the slash added before the comparison it
    // would count as inside.
    EXPECT_EQ(launcher_path("/tmp/.mount_KestreXyzzy/kestrelin", appimage, "/tmp/.mount_KestreXyz"),
              "/tmp/.mount_KestreXyzzy/kestrelin");
    EXPECT_EQ(launcher_path(inside, "relative.AppImage", "/tmp/.mount_KestreXyz"), inside);
    EXPECT_EQ(launcher_path(inside, nullptr, "/tmp/.mount_KestreXyz"), inside);
}

TEST(Autostart, StartsTheLauncherBesideTheProgram) {
    EXPECT_EQ(launcher_path("/usr/lib/kestrelin-desktop/kestrelin-app", nullptr, nullptr),
              "/usr/lib/kestrelin-desktop/kestrelin");
    // The file name is not config::program_file, so the path stays as it is.
    EXPECT_EQ(launcher_path("/usr/lib/kestrelin-desktop/kestrelin", nullptr, nullptr),
              "/usr/lib/kestrelin-desktop/kestrelin");
    EXPECT_EQ(launcher_path("/tmp/.mount_KestreXyz/usr/bin/kestrelin-app",
                            "/home/ana/Kestrelin.AppImage", "/tmp/.mount_KestreXyz"),
              "/home/ana/Kestrelin.AppImage");
}

TEST(Autostart, RefusesAPathTheEntryCannotCarry) {
    auto home = fresh_home("refused");
    // In turn: a line feed, a carriage return, the delete character, a byte that is not UTF-8, and
    // no path at all. enable() refuses them before it makes a folder or file.
    for (const std::string& path : std::initializer_list<std::string>{
             "/tmp/a\nExec=/bin/evil", "/tmp/a\rb", "/tmp/\x7f", "/tmp/\xff", std::string()}) {
        Autostart entry(home, path);
        EXPECT_NE(entry.enable(), std::nullopt) << path;
        EXPECT_FALSE(entry.is_enabled()) << path;
    }
    std::filesystem::remove_all(home);
}

TEST(Autostart, ReportsAFolderThatCannotBeCreated) {
    auto home = fresh_home("blocked");
    // The temporary stream closes at the end of the statement, so a plain file named .config is in
    // place when enable() tries to make a folder below it.
    std::ofstream(home / ".config") << "a file where the folder should be";
    EXPECT_NE(Autostart(home, "/bin/k").enable(), std::nullopt);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kestrelin::autostart
