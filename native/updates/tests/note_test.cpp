/*
 * Checks the note in the data folder that tells a starting copy whether to show its window. The
 * first test writes the file by hand and reads it through window_after_update, the second covers a
 * folder that does not exist or is not configured, and the third lets leave_note write what
 * window_after_update then reads. Time comes from the clock in FakeHost, so the age limits are
 * exact.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"
#include "updates/updates.hpp"

namespace kestrelin::updates {
namespace {

using testing::FakeHost;
using testing::TempFolder;

struct NoteCase {
    const char* name;
    std::string text;  // "@" stands for the clock's current second
    WindowAfterUpdate window;
    bool install_failed;
};

// Replaces the first "@" only; text without one is returned as it came, so rows that spell out
// their own time pass through. "show @ 1.0.0" becomes "show 1800000000 1.0.0".
std::string at_now(std::string text, long long now) {
    auto at = text.find('@');
    if (at != std::string::npos) {
        text.replace(at, 1, std::to_string(now));
    }
    return text;
}

TEST(WindowAfterUpdate, ReadsAndDeletesTheNote) {
    using enum WindowAfterUpdate;
    const long long now = 1'800'000'000;
    // The age limit includes its end: 1799999400 is 600 s old and counts, 1799999399 does not. The
    // running version is 1.0.0, so a fresh note for 1.2.0 means that the install did not take
    // effect, yet its window word is still followed. 18446744073709551616 is 2^64, one more than
    // 64 bits hold.
    const std::vector<NoteCase> cases = {
        {"fresh show", "show @ 1.0.0", Show, false},
        {"fresh hide", "hide @ 1.0.0", KeepHidden, false},
        {"any other word keeps hidden", "Show @ 1.0.0", KeepHidden, false},
        {"600 s old is fresh", "show " + std::to_string(now - 600) + " 1.0.0", Show, false},
        {"601 s old is stale", "show " + std::to_string(now - 601) + " 1.0.0", NoInstruction,
         false},
        {"from the future", "hide " + std::to_string(now + 100000) + " 1.0.0", KeepHidden, false},
        {"plus sign", "show +" + std::to_string(now - 5) + " 1.0.0", Show, false},
        {"+123 is long stale", "show +123 1.0.0", NoInstruction, false},
        {"runs of white space", "  hide\t\t@\n 1.0.0  extra words ", KeepHidden, false},
        {"a missing word", "show @", NoInstruction, false},
        {"empty", "", NoInstruction, false},
        {"not a number", "show soon 1.0.0", NoInstruction, false},
        {"a sign alone", "show + 1.0.0", NoInstruction, false},
        {"negative", "show -5 1.0.0", NoInstruction, false},
        {"beyond 64 bits", "show 18446744073709551616 1.0.0", NoInstruction, false},
        {"another version", "hide @ 1.2.0", KeepHidden, true},
        {"another version, stale", "show 10 1.2.0", NoInstruction, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        FakeHost host;
        host.clock = std::chrono::system_clock::time_point(std::chrono::seconds(now));
        runtime::WorkerPool workers(1);
        Updates updates(testing::test_settings(PackageKind::AppImage, data.path()), host, workers);
        {
            // The inner block closes the stream, so the text is on disk before the note is read.
            std::ofstream out(data.path() / "window-after-update", std::ios::binary);
            out << at_now(c.text, now);
        }
        EXPECT_EQ(updates.window_after_update(), c.window);
        EXPECT_EQ(updates.install_failed(), c.install_failed);
        // Checked for every row: stale and unreadable notes are deleted too.
        EXPECT_FALSE(std::filesystem::exists(data.path() / "window-after-update"));
        // Read once: the next start has no instruction.
        EXPECT_EQ(updates.window_after_update(), NoInstruction);
    }
}

TEST(WindowAfterUpdate, NoNoteOrNoFolderMeansNoInstruction) {
    TempFolder data;
    FakeHost host;
    runtime::WorkerPool workers(1);
    Updates with_folder(testing::test_settings(PackageKind::Deb, data.path() / "absent"), host,
                        workers);
    EXPECT_EQ(with_folder.window_after_update(), WindowAfterUpdate::NoInstruction);
    Updates without(testing::test_settings(PackageKind::Deb, std::nullopt), host, workers);
    EXPECT_EQ(without.note_path(), std::nullopt);
    EXPECT_EQ(without.window_after_update(), WindowAfterUpdate::NoInstruction);
    without.leave_note(true, "1.0.0");  // nowhere to write: nothing happens
}

TEST(WindowAfterUpdate, ANoteLeftByAnInstallReadsBack) {
    TempFolder data;
    FakeHost host;
    runtime::WorkerPool workers(1);
    // Only the parent of this folder exists, so leave_note has to create it.
    Updates updates(testing::test_settings(PackageKind::Deb, data.path() / "io.kestrelin.desktop"),
                    host, workers);
    updates.leave_note(false, "1.0.0");
    // Read before window_after_update, which deletes the file.
    std::ifstream in(data.path() / "io.kestrelin.desktop" / "window-after-update");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "hide 1800000000 1.0.0");
    EXPECT_EQ(updates.window_after_update(), WindowAfterUpdate::KeepHidden);
    // The note names the running version, so the install counts as done.
    EXPECT_FALSE(updates.install_failed());
}

}  // namespace
}  // namespace kestrelin::updates
