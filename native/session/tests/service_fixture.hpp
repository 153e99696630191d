#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "dev_server.hpp"
#include "harness.hpp"

namespace kestrelin::session::testing {

// One local service server per test process, put back to its seeded state before each test,
// and a fresh session state with no stored token.
class ServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_server = std::make_unique<DevServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        server().reset();
        clear_stored(account());
        m_harness = std::make_unique<Harness>(server_at(server().api_base()));
    }

    static DevServer& server() { return *s_server; }
    static std::string account() { return server_at(s_server->api_base()).keyring_user(); }
    Harness& harness() { return *m_harness; }

    // Signs the demo user in and forgets the counts and log of that.
    void sign_in() {
        ASSERT_TRUE(harness().login().ok);
        server().reset();
    }

    static inline std::unique_ptr<DevServer> s_server;
    std::unique_ptr<Harness> m_harness;
};

}  // namespace kestrelin::session::testing
