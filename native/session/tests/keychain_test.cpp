/*
 * Checks the keychain against the desktop's own Secret Service, with secret-tool as the second
 * client that confirms or disturbs what is stored. The keychain's operations are asynchronous, so
 * the fixture blocks on each with sync_wait. Storing yields an empty optional on success, which is
 * why the tests expect no value from it.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "runtime/sync_wait.hpp"
#include "session/keychain.hpp"

namespace kestrelin::session::testing {
namespace {

class KeychainTest : public ::testing::Test {
  protected:
    // Items outlive the process, so both accounts are cleared before each test; leftovers of a run
    // that broke off then do no harm.
    void SetUp() override {
        clear_stored(m_account);
        clear_stored(m_other_account);
    }

    std::optional<std::string> load(Keychain& keychain) {
        return runtime::sync_wait(keychain.keychain_load());
    }
    std::optional<std::string> store(Keychain& keychain, std::string token) {
        return runtime::sync_wait(keychain.keychain_store(std::move(token)));
    }

    // Declared before the keychain that is given it, so it is destroyed after it.
    runtime::WorkerPool m_workers{2};
    std::string m_account = "refresh-token@keychain.test:1";
    std::string m_other_account = "refresh-token@keychain.test:2";
    Keychain m_keychain{m_account, m_workers};
};

TEST_F(KeychainTest, ReadsBackAnyTokenExactly) {
    EXPECT_FALSE(load(m_keychain).has_value());
    // Long, and ending in white space, quotes, multi-byte characters and a backslash: trimming,
    // escaping or cutting it anywhere would show.
    std::string token(8000, 'x');
    token += " \n\t\"ţ😀'\\";
    EXPECT_FALSE(store(m_keychain, token).has_value());
    EXPECT_EQ(load(m_keychain), token);
    EXPECT_EQ(stored_secret(m_account), token);

    // The second store must replace the first item. If it added one, two items would match and the
    // load would yield nothing.
    EXPECT_FALSE(store(m_keychain, "second").has_value());
    EXPECT_EQ(load(m_keychain), "second");

    runtime::sync_wait(m_keychain.keychain_forget());
    EXPECT_FALSE(load(m_keychain).has_value());
    EXPECT_FALSE(stored_secret(m_account).has_value());
    runtime::sync_wait(m_keychain.keychain_forget());  // nothing to forget: no failure either
}

TEST_F(KeychainTest, KeepsOneItemPerServer) {
    Keychain other(m_other_account, m_workers);
    ASSERT_FALSE(store(m_keychain, "first server").has_value());
    ASSERT_FALSE(store(other, "second server").has_value());
    EXPECT_EQ(load(m_keychain), "first server");
    EXPECT_EQ(load(other), "second server");
    runtime::sync_wait(other.keychain_forget());
    EXPECT_EQ(load(m_keychain), "first server");
}

TEST_F(KeychainTest, StoringOverCopiesOfOtherClientsLeavesOneItem) {
    store_with_secret_tool(m_account, "theirs");
    EXPECT_EQ(load(m_keychain), "theirs");
    ASSERT_FALSE(store(m_keychain, "ours").has_value());
    EXPECT_EQ(load(m_keychain), "ours");

    // The added attribute makes this a second item, while a search by the three common attributes
    // matches both.
    store_with_secret_tool(m_account, "copy", "another");
    EXPECT_FALSE(load(m_keychain).has_value());  // two items: no telling which is right
    // A load that finds "fresh" shows that the store also removed the other client's copy.
    ASSERT_FALSE(store(m_keychain, "fresh").has_value());
    EXPECT_EQ(load(m_keychain), "fresh");
}

}  // namespace
}  // namespace kestrelin::session::testing
