/*
 * Checks how the keychain forgets and loads when part of the keyring is locked, using a fake
 * Secret Service whose user either unlocks at the prompt or doesn't. One fake serves the whole
 * suite, so each case first calls reset with its items and the user's answer. After the call the
 * cases look at the loaded value or the items left, and at the number of prompts.
 */
#include <gtest/gtest.h>

#include "runtime/sync_wait.hpp"
#include "secret_service_stand_in.hpp"
#include "session/keychain.hpp"

namespace kestrelin::session::testing {
namespace {

const std::string account = "refresh-token@locked.test:1";

// The three attributes are the ones the harness passes to secret-tool; the keychain finds its
// items by them, wherever they are stored.
StandInItem token_in(std::string collection, std::string secret,
                     const std::string& username = account) {
    return {std::move(collection),
            {{"service", "io.kestrelin.desktop"}, {"username", username}, {"target", "default"}},
            std::move(secret)};
}

class LockedKeyring : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_store = new SecretServiceStandIn(); }
    static void TearDownTestSuite() {
        delete s_store;
        s_store = nullptr;
    }
    // A fatal failure here skips the test body, so no test runs against a fake that didn't come
    // up.
    void SetUp() override { ASSERT_TRUE(s_store->ready()); }

    static inline SecretServiceStandIn* s_store = nullptr;
    runtime::WorkerPool m_workers{2};
    Keychain m_keychain{account, m_workers};
};

TEST_F(LockedKeyring, ForgetUnlocksAndDeletesEveryCopy) {
    // Same locked collection but another username: unlocking the collection must not widen what is
    // deleted.
    const auto other_account = token_in("login", "theirs", "refresh-token@locked.test:2");
    s_store->reset(
        {token_in("login", "locked copy"), token_in("session", "open copy"), other_account}, true,
        true);
    runtime::sync_wait(m_keychain.keychain_forget());
    EXPECT_EQ(s_store->items(), std::vector{other_account});
    EXPECT_EQ(s_store->prompts_shown(), 1);
}

TEST_F(LockedKeyring, ForgetDeletesWhatItCanWhenTheUserKeepsTheStoreLocked) {
    const auto locked_copy = token_in("login", "locked copy");
    // The last argument is the user's answer at the prompt. With false the open copy still goes
    // and the locked one stays, without an error and without a second prompt.
    s_store->reset({locked_copy, token_in("session", "open copy")}, true, false);
    runtime::sync_wait(m_keychain.keychain_forget());
    EXPECT_EQ(s_store->items(), std::vector{locked_copy});
    EXPECT_EQ(s_store->prompts_shown(), 1);
}

TEST_F(LockedKeyring, LoadUnlocksTheStoreOrYieldsNothing) {
    for (bool user_unlocks : {true, false}) {
        // Resets in each pass, since the prompt count is expected to be 1 both times and not to
        // add up to 2.
        s_store->reset({token_in("login", "the token")}, true, user_unlocks);
        auto loaded = runtime::sync_wait(m_keychain.keychain_load());
        EXPECT_EQ(loaded, user_unlocks ? std::optional<std::string>("the token") : std::nullopt)
            << "unlocked at the prompt: " << user_unlocks;
        EXPECT_EQ(s_store->prompts_shown(), 1);
    }
}

}  // namespace
}  // namespace kestrelin::session::testing
