#include <gtest/gtest.h>

#include "shell/reload_backoff.hpp"

namespace kestrelin::shell {
namespace {

using namespace std::chrono_literals;

TEST(ReloadBackoff, WaitsLongerAfterEachQuickCrashAndStartsOverOnceSettled) {
    ReloadBackoff backoff;
    auto now = ReloadBackoff::Clock::time_point{} + 1000h;
    std::vector<std::chrono::milliseconds> delays;
    // A page that crashes its process right after every reload.
    for (int i = 0; i < 10; ++i) {
        auto delay = backoff.next_delay(now);
        delays.push_back(delay);
        now += delay + 50ms;
    }
    const std::vector<std::chrono::milliseconds> expected{
        0ms, 500ms, 1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 32000ms, 60000ms, 60000ms};
    EXPECT_EQ(delays, expected);
    // A crash long after the last reload is reloaded at once again.
    now += ReloadBackoff::settled;
    EXPECT_EQ(backoff.next_delay(now), 0ms);
    EXPECT_EQ(backoff.next_delay(now + 1s), 500ms);
}

}  // namespace
}  // namespace kestrelin::shell
