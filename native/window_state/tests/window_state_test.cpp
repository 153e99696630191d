/*
 * Checks that a window state survives a save and a load, that unusable files load as nothing, that
 * a failed save gives a message, and that the opening size is held within its limits. The file
 * tests work on real files, each under its own name in the temporary folder, cleared at the start
 * so that an earlier run cannot affect the result.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "window_state/window_state.hpp"

namespace kestrelin::window_state {
namespace {

// Only clears the path and returns it; nothing is created there. A plain file left at the path, as
// the "blocked" test leaves one, is removed as well.
std::filesystem::path fresh_folder(const char* name) {
    auto folder =
        std::filesystem::temp_directory_path() / ("kestrelin-window-state-" + std::string(name));
    std::filesystem::remove_all(folder);
    return folder;
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller reads it.
void write(const std::filesystem::path& file, const char* text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(WindowState, KeptStateComesBackAndReplacesTheOldOne) {
    // The folder does not exist yet: saving makes it.
    const auto file = fresh_folder("round-trip") / "io.kestrelin.desktop" / file_name;
    EXPECT_EQ(load(file), std::nullopt);
    EXPECT_EQ(save(file, {.size = {.width = 1300, .height = 777}, .maximized = true}),
              std::nullopt);
    EXPECT_EQ(load(file), (WindowState{.size = {1300, 777}, .maximized = true}));
    // Each value differs from the first save, so a field left over from the old file would show up
    // below.
    EXPECT_EQ(save(file, {.size = {.width = 900, .height = 600}, .maximized = false}),
              std::nullopt);
    EXPECT_EQ(load(file), (WindowState{.size = {900, 600}, .maximized = false}));
}

TEST(WindowState, AFileWithoutAReadableSizeGivesNothing) {
    const auto folder = fresh_folder("broken");
    // The later rows lack the height, give one that is no number, or hold both sides under another
    // group.
    for (const char* text : {
             "",
             "not a key file",
             "[window]\nwidth=800\n",
             "[window]\nwidth=800\nheight=tall\n",
             "[other]\nwidth=800\nheight=600\n",
         }) {
        write(folder / file_name, text);
        EXPECT_EQ(load(folder / file_name), std::nullopt) << text;
    }
    // A maximised flag that does not read counts as not maximised.
    write(folder / file_name, "[window]\nwidth=800\nheight=600\nmaximized=perhaps\n");
    EXPECT_EQ(load(folder / file_name), (WindowState{.size = {800, 600}, .maximized = false}));
}

TEST(WindowState, SavingWhereNoFolderCanBeMadeSaysWhy) {
    const auto blocker = fresh_folder("blocked");
    write(blocker, "a file where the folder should be");
    // The parent path runs through a plain file, so creating the folders fails and save returns a
    // message.
    EXPECT_NE(save(blocker / "sub" / file_name, {}), std::nullopt);
}

TEST(WindowState, TheOpeningSizeFitsBetweenTheMinimumAndTheScreen) {
    const Size minimum{760, 520};
    const struct {
        Size wanted;
        Size screen;
        Size opened;
    } cases[] = {
        {{1120, 740}, {1280, 800}, {1120, 740}},   // fits as it is
        {{300, 200}, {1280, 800}, {760, 520}},     // below the minimum
        {{0, -5}, {1280, 800}, {760, 520}},        // nonsense
        {{5000, 3000}, {1280, 800}, {1280, 800}},  // larger than the screen
        {{1500, 600}, {1280, 800}, {1280, 600}},   // one side too wide
        {{1000, 700}, {700, 500}, {760, 520}},     // a screen below the minimum: the minimum wins
    };
    // The sides are judged separately: 1500x600 on 1280x800 loses width only and opens as
    // 1280x600.
    for (const auto& c : cases) {
        EXPECT_EQ(fit(c.wanted, minimum, c.screen), c.opened)
            << c.wanted.width << "x" << c.wanted.height << " on " << c.screen.width << "x"
            << c.screen.height;
    }
}

}  // namespace
}  // namespace kestrelin::window_state
