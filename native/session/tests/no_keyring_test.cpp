#include <gtest/gtest.h>

#include "dev_server.hpp"
#include "harness.hpp"

namespace kestrelin::session::testing {
namespace {

// Runs on a bus where no Secret Service can start.
TEST(NoSecretService, SignInWorksButTheSessionDoesNotOutliveTheProgram) {
    DevServer server;
    Harness harness(server_at(server.api_base()));
    EXPECT_EQ(harness.call("session_restore", {{"lang", "en"}}).value, "signed-out");

    ::testing::internal::CaptureStderr();
    auto login = harness.login();
    auto printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(login.ok) << login.value;
    const std::string prefix = "keychain: could not store the refresh token: ";
    ASSERT_TRUE(printed.starts_with(prefix)) << printed;
    EXPECT_GT(printed.size(), prefix.size() + 1);
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line only: " << printed;

    // The session works in memory.
    EXPECT_TRUE(harness.request("GET", "/auth/me").ok);

    // The next start finds nothing stored.
    Harness restarted(server_at(server.api_base()));
    EXPECT_EQ(restarted.call("session_restore", {{"lang", "en"}}).value, "signed-out");
    EXPECT_TRUE(harness.call("session_logout", {{"lang", "en"}}).ok);
}

}  // namespace
}  // namespace kestrelin::session::testing
