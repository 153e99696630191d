/*
 * Drives Updates from the feed to the restart against a FakeHost: a check reads the feed,
 * downloads and verifies the package and keeps it ready, and an install hands it to the host and
 * asks for a restart. publish sets up the host's answers, the calls run to their end with
 * sync_wait or alongside the test with start, and the host's records are then compared. The
 * background loop runs on the host's simulated clock and ends when sleeps_left is used up. A Gate
 * holds a download open where calls have to overlap.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "runtime/sync_wait.hpp"
#include "support.hpp"
#include "updates/updates.hpp"

namespace kestrelin::updates {
namespace {

using testing::FakeHost;
using testing::feed_url;
using testing::Gate;

const std::string package = "package bytes of 1.2.0";

// A host whose feed announces `version` with a package signed for it under the file name `file`.
void publish(FakeHost& host, const std::string& version, const std::string& bytes,
             const std::string& file = "kestrelin-desktop.deb") {
    // The version goes into both the signed comment and the feed, so the two agree here; tests
    // that need them to differ build their answers by hand. The whole signature file is
    // base64-encoded to fit in one JSON string.
    auto signature = testing::base64(
        testing::minisign_sign(bytes, "test.key", "version:" + version + " file:" + file));
    host.answer(feed_url, 200, testing::feed_document(version, host.package_url, signature));
    host.answer(host.package_url, 200, bytes);
}

// Runs a task without blocking the test and hands its result over through a std::future, so that
// two calls can be in progress at once.
template <typename T>
std::future<T> start(runtime::Task<T> task) {
    auto done = std::make_shared<std::promise<T>>();
    auto result = done->get_future();
    // The task and the promise are passed as parameters, not captured: parameters are moved into
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement. The shared pointer keeps the promise alive until the value is set.
    runtime::spawn(
        [](runtime::Task<T> inner, std::shared_ptr<std::promise<T>> out) -> runtime::Task<void> {
            out->set_value(co_await std::move(inner));
        }(std::move(task), done));
    return result;
}

// The line has to match in full, in the form FakeHost::fetch records: URL, accept type, an
// optional " from N", then " (package)" for a package.
long count(const std::vector<std::string>& requests, const std::string& line) {
    return std::count(requests.begin(), requests.end(), line);
}

// The host is declared before the pool, so the pool is destroyed first and its threads do not
// outlive the host. An Updates built in a test body goes before both.
struct Service : ::testing::Test {
    FakeHost host;
    runtime::WorkerPool workers{2};
};

TEST_F(Service, ACheckStoresAVerifiedReleaseAndAnnouncesItOnce) {
    Updates updates(testing::test_settings(), host, workers);
    publish(host, "1.2.0", package);
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().to_json().dump(), R"({"enabled":true,"ready":"1.2.0"})");
    // The second check asks the feed again but finds 1.2.0 already waiting, so it neither
    // downloads nor announces it: two feed requests, one package request, one announcement.
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(host.announced(), std::vector<std::string>{"1.2.0"});
    auto requests = host.requests();
    EXPECT_EQ(count(requests, feed_url + " application/json"), 2);
    EXPECT_EQ(count(requests, host.package_url + " application/octet-stream (package)"), 1);

    // A newer release replaces the waiting one and is announced again.
    publish(host, "1.3.0", "package bytes of 1.3.0");
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().ready, "1.3.0");
    EXPECT_EQ(host.announced(), (std::vector<std::string>{"1.2.0", "1.3.0"}));
}

TEST_F(Service, NoUpdateAndFailuresLeaveTheSlotAlone) {
    Updates updates(testing::test_settings(), host, workers);
    // Status 204 means that there is no update, which is a success and leaves ready at null.
    host.answer(feed_url, 204, "");
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().to_json().dump(), R"({"enabled":true,"ready":null})");

    publish(host, "1.2.0", package);
    // Fills the slot first, so that the failures below have a release they could wrongly drop. The
    // test stops here if that fails, as the later checks would mean nothing.
    ASSERT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);

    // A tampered package, a feed failure, an unreachable feed: each fails, the release stays.
    auto signature = testing::base64(testing::minisign_sign(package, "test.key", "version:1.4.0"));
    host.answer(feed_url, 200, testing::feed_document("1.4.0", host.package_url, signature));
    host.answer(host.package_url, 200, package + " changed");
    EXPECT_NE(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    host.answer(feed_url, 500, "{}");
    EXPECT_NE(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    // The feed answers properly again here and the package gives 404, so the download is the step
    // that fails.
    host.answer(host.package_url, 404, "");
    host.answer(feed_url, 200, testing::feed_document("1.4.0", host.package_url, signature));
    EXPECT_NE(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().ready, "1.2.0");
    EXPECT_EQ(host.announced(), std::vector<std::string>{"1.2.0"});

    // A feed that says "1.4.0" for a package signed as 1.2.0.
    auto signed_old = testing::base64(testing::minisign_sign(package, "test.key", "version:1.2.0"));
    host.answer(feed_url, 200, testing::feed_document("1.4.0", host.package_url, signed_old));
    host.answer(host.package_url, 200, package);
    EXPECT_NE(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().ready, "1.2.0");
}

TEST_F(Service, ACheckDuringADownloadWaitsAndDoesNotDownloadAgain) {
    Updates updates(testing::test_settings(), host, workers);
    publish(host, "1.2.0", package);
    // FakeHost::fetch stops at the gate after it has recorded the request and before it hands over
    // any bytes.
    Gate gate(workers);
    host.package_gate = &gate;
    auto first = start(updates.check_and_download());
    // From here on the first check is certain to be in the middle of its download; without this
    // wait the second could get ahead of it.
    gate.wait_for_arrival();
    auto second = start(updates.check_and_download());
    // The second check is queued on the work lock; it has not asked the feed yet.
    EXPECT_EQ(count(host.requests(), feed_url + " application/json"), 1);
    EXPECT_EQ(updates.state().ready, std::nullopt);  // state does not wait for the download
    gate.open();
    // Both results are collected before the locals go away, since the tasks use the gate and
    // updates.
    EXPECT_EQ(first.get(), std::nullopt);
    EXPECT_EQ(second.get(), std::nullopt);
    auto requests = host.requests();
    // Once it has the lock, the second check asks the feed itself, sees that 1.2.0 is stored and
    // stops there, so the package count stays at one.
    EXPECT_EQ(count(requests, feed_url + " application/json"), 2);
    EXPECT_EQ(count(requests, host.package_url + " application/octet-stream (package)"), 1);
    EXPECT_EQ(host.announced(), std::vector<std::string>{"1.2.0"});
}

TEST_F(Service, AnInstallDuringADownloadInstallsWhatItStored) {
    testing::TempFolder data;
    Updates updates(testing::test_settings(PackageKind::Deb, data.path()), host, workers);
    publish(host, "1.2.0", package);
    Gate gate(workers);
    host.package_gate = &gate;
    auto check = start(updates.check_and_download());
    gate.wait_for_arrival();
    // Nothing is ready yet at this point. The outcome Restarting below shows that the install
    // waited for the download instead of answering NothingReady at once.
    auto install = start(updates.install(true));
    gate.open();
    EXPECT_EQ(check.get(), std::nullopt);
    EXPECT_EQ(install.get().outcome, InstallOutcome::Restarting);
    EXPECT_EQ(host.installed(), std::vector<std::string>{package});
    EXPECT_EQ(host.restarts(), 1);
    // A release that has been handed over with a restart no longer counts as ready.
    EXPECT_EQ(updates.state().ready, std::nullopt);
    // The note for the new copy: shown, with the version being installed.
    std::ifstream in(data.path() / "window-after-update");
    std::string note((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "show" comes from install(true), the time from the host's clock, and the version is the new
    // one, not the running 1.0.0. The next start compares it with its own version to tell whether
    // the install worked.
    EXPECT_EQ(note, "show 1800000000 1.2.0");
}

TEST_F(Service, InstallWithNothingReadyChangesNothing) {
    Updates updates(testing::test_settings(), host, workers);
    // An empty slot has an outcome of its own and does not count as a failed install.
    EXPECT_EQ(runtime::sync_wait(updates.install(true)).outcome, InstallOutcome::NothingReady);
    EXPECT_TRUE(host.installed().empty());
    EXPECT_FALSE(updates.install_failed());
}

TEST_F(Service, AFailedInstallKeepsTheReleaseAndForgetsTheNote) {
    testing::TempFolder data;
    Updates updates(testing::test_settings(PackageKind::Deb, data.path()), host, workers);
    publish(host, "1.2.0", package);
    ASSERT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    // Set after the check, so only the install fails. FakeHost::install still reads and checks the
    // package before it returns this text, which must reach the caller unchanged.
    host.install_error = "the package tool ended with status 126";
    auto result = runtime::sync_wait(updates.install(true));
    EXPECT_EQ(result.outcome, InstallOutcome::Failed);
    EXPECT_EQ(result.message, "the package tool ended with status 126");
    EXPECT_TRUE(updates.install_failed());
    EXPECT_EQ(updates.state().ready, "1.2.0");
    // A note left behind would give the next start an instruction from an install that never took
    // place.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "window-after-update"));
    EXPECT_EQ(host.restarts(), 0);
}

TEST_F(Service, AFailedCheckIsTriedAgainOnlyAfterTheCheckInterval) {
    Updates updates(testing::test_settings(PackageKind::AppImage), host, workers);
    host.answer(feed_url, 500, "");
    // The host's sleep returns at once and moves its clock, so the hours pass without real
    // waiting. When the count is used up it returns false, which ends background and lets
    // sync_wait return.
    host.sleeps_left = 1 + 40;  // the first delay, then 40 wake-ups (6 h 40 min)
    runtime::sync_wait(updates.background());
    ASSERT_FALSE(host.slept.empty());
    EXPECT_EQ(host.slept.front(), first_check_delay);
    EXPECT_TRUE(std::all_of(host.slept.begin() + 1, host.slept.end(),
                            [](auto waited) { return waited == wake_interval; }));
    const long long start = 1'800'000'000;
    // The first check comes after 30 s. The wake-ups follow every 600 s, and the failed check is
    // repeated only at the 36th, 21600 s or 6 h later. The 40 wake-ups cover 24000 s, so a retry
    // at each one would show up as many more times here.
    EXPECT_EQ(host.feed_times, (std::vector<long long>{start + 30, start + 30 + 36LL * 600}));
}

TEST_F(Service, ACopyBackInTheTrayInstallsByItselfAWindowShownWaits) {
    Updates updates(testing::test_settings(PackageKind::AppImage), host, workers);
    publish(host, "1.2.0", package, "kestrelin-desktop.AppImage");
    // With the window visible, the loop downloads the release but leaves it waiting through all
    // three wake-ups.
    host.visible = true;
    host.sleeps_left = 1 + 3;
    runtime::sync_wait(updates.background());
    EXPECT_TRUE(host.installed().empty());
    EXPECT_EQ(updates.state().ready, "1.2.0");

    host.visible = false;
    // The release is still held by the same Updates object, so a second run with a single sleep is
    // enough to install it once the window is hidden.
    host.sleeps_left = 1;
    runtime::sync_wait(updates.background());
    EXPECT_EQ(host.installed(), std::vector<std::string>{package});
    EXPECT_EQ(host.restarts(), 1);
}

// The window opened while the package was written: a silent restart would take it from the user.
// The release stays ready, and the restart waits for the window to be hidden again (or for the
// user's own restart).
TEST_F(Service, ASilentInstallDoesNotRestartUnderAWindowOpenedMeanwhile) {
    testing::TempFolder data;
    Updates updates(testing::test_settings(PackageKind::AppImage, data.path()), host, workers);
    publish(host, "1.2.0", package, "kestrelin-desktop.AppImage");
    // FakeHost::install makes the window visible once it has taken the package: the window is
    // hidden when the silent install is chosen and visible when the restart is due.
    host.shown_while_installing = true;
    host.sleeps_left = 1 + 2;
    runtime::sync_wait(updates.background());
    // One install although the loop could sleep three times: with the window open, the later
    // wake-ups do not install again.
    EXPECT_EQ(host.installed().size(), 1U);
    EXPECT_EQ(host.restarts(), 0);
    EXPECT_EQ(updates.state().ready, "1.2.0");
    EXPECT_FALSE(updates.install_failed());
    // No restart follows, so no note may remain for a later start to obey.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "window-after-update"));

    host.shown_while_installing = false;
    host.visible = false;
    host.sleeps_left = 1;
    runtime::sync_wait(updates.background());
    EXPECT_EQ(host.restarts(), 1);
    std::ifstream note(data.path() / "window-after-update");
    std::string word;
    // Reads the first word only. It is "hide" because a silent restart has to bring the copy back
    // without its window.
    note >> word;
    EXPECT_EQ(word, "hide");
}

TEST_F(Service, NoSilentInstallAfterAFailureOrForAPackageManagerCopy) {
    Updates deb(testing::test_settings(PackageKind::Deb), host, workers);
    publish(host, "1.2.0", package);
    // Time enough to download and then wake up again; a Deb copy still leaves the install to the
    // user.
    host.sleeps_left = 3;
    runtime::sync_wait(deb.background());
    EXPECT_EQ(deb.state().ready, "1.2.0");
    EXPECT_TRUE(host.installed().empty());

    Updates appimage(testing::test_settings(PackageKind::AppImage), host, workers);
    publish(host, "1.2.0", package, "kestrelin-desktop.AppImage");
    host.install_error = "cannot replace";
    // Five wake-ups after the first delay give the loop several chances to repeat the failed
    // install.
    host.sleeps_left = 1 + 5;
    runtime::sync_wait(appimage.background());
    // The host records a package before it returns install_error, so the size counts attempts, not
    // successes.
    EXPECT_EQ(host.installed().size(), 1U);  // tried once, then never again in this run
    EXPECT_TRUE(appimage.install_failed());
    EXPECT_EQ(appimage.state().ready, "1.2.0");
}

TEST_F(Service, APackageDownloadThatBreaksOffGoesOnWhereItStopped) {
    Updates updates(testing::test_settings(), host, workers);
    publish(host, "1.2.0", package);
    // The package has 22 bytes. The first transfer hands over 10 and breaks off; the request that
    // follows asks from 10 and gets the other 12, all within one check. The host uses up the break
    // on the first package request, so the second runs through.
    host.package_breaks_at = 10;
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().ready, "1.2.0");
    EXPECT_EQ(
        count(host.requests(), host.package_url + " application/octet-stream from 10 (package)"),
        1);
    ASSERT_EQ(runtime::sync_wait(updates.install(true)).outcome, InstallOutcome::Restarting);
    // Comparing the bytes shows that the two parts were joined without a gap or an overlap.
    EXPECT_EQ(host.installed(), std::vector<std::string>{package});

    // A server that cannot go on: the check fails, and the next one starts over.
    publish(host, "1.3.0", package + " 1.3.0");
    // Has to be set again, because the first download used it up.
    host.package_breaks_at = 10;
    host.package_resumes = false;
    EXPECT_NE(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    // The break is spent by now, so this succeeds although the host still refuses to resume: the
    // request must have started from byte 0.
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().ready, "1.3.0");
}

TEST_F(Service, ADownloadWithoutAUsableTemporaryFolderVariableStillWorks) {
    for (const char* tmpdir : {"relative-folder", "/no/such/folder"}) {
        FakeHost world;
        Updates updates(testing::test_settings(PackageKind::Deb), world, workers);
        publish(world, "1.2.0", package);
        // Set only after publish, because signing makes a TempFolder, whose path also comes from
        // TMPDIR and would fail with these values. The destructor restores the variable before the
        // next round signs again.
        testing::ScopedVariable variable("TMPDIR", tmpdir);
        EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt) << tmpdir;
        EXPECT_EQ(runtime::sync_wait(updates.install(true)).outcome, InstallOutcome::Restarting);
        EXPECT_EQ(world.installed(), std::vector<std::string>{package});
    }
}

TEST_F(Service, ACopyTakesOnlyAPackageOfItsOwnKind) {
    // An AppImage copy offered a Debian package (under the target without a kind, which it reads
    // when its own is missing) neither stores nor installs it.
    const std::string deb = std::string("!<arch>\ndebian-binary   ") + "a Debian package";
    const std::string appimage = std::string(
                                     "\x7f"
                                     "ELF\x02\x01\x01\x00"
                                     "AI\x02",
                                     11) +
                                 "an AppImage";
    struct Case {
        PackageKind kind;
        std::string bytes;
        std::string file;
        bool taken;
    };
    // In the second row the name fits and only the bytes give the package away, so the format
    // check has to refuse it. The fourth row is the reverse pairing: a Deb copy offered an
    // AppImage.
    for (const auto& [kind, bytes, file, taken] : std::vector<Case>{
             {PackageKind::AppImage, deb, "kestrelin-desktop_1.2.0_x86_64.deb", false},
             {PackageKind::AppImage, deb, "kestrelin-desktop_1.2.0_x86_64.AppImage", false},
             {PackageKind::AppImage, appimage, "kestrelin-desktop_1.2.0_x86_64.AppImage", true},
             {PackageKind::Deb, appimage, "kestrelin-desktop_1.2.0_x86_64.AppImage", false},
             {PackageKind::Deb, deb, "kestrelin-desktop_1.2.0_x86_64.deb", true},
         }) {
        FakeHost world;
        auto settings = testing::test_settings(kind);
        // The other tests leave this off, since their packages are plain text with no package
        // format.
        settings.check_format = true;
        Updates updates(std::move(settings), world, workers);
        publish(world, "1.2.0", bytes, file);
        auto failure = runtime::sync_wait(updates.check_and_download());
        EXPECT_EQ(!failure, taken) << file;
        EXPECT_EQ(updates.state().ready.has_value(), taken) << file;
        world.sleeps_left = 1;
        // In the refused rows nothing was stored, so this install finds nothing and the host
        // receives no package.
        runtime::sync_wait(updates.install(false));
        EXPECT_EQ(world.installed().size(), taken ? 1U : 0U) << file;
    }
}

}  // namespace
}  // namespace kestrelin::updates
