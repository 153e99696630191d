#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kestrelin::testing {
class BusStandIn;
}

namespace kestrelin::session::testing {

struct StandInItem {
    std::string collection;  // "login", which can be locked, or "session", which never is
    std::map<std::string, std::string> attributes;
    std::string secret;
    bool operator==(const StandInItem&) const = default;
};

inline void PrintTo(const StandInItem& item, std::ostream* out) {
    *out << item.collection << ": " << item.secret;
}

// A Secret Service on the test's session bus whose "login" collection can be locked, as a keyring
// is after the user locks it or the screen locks: its items are found, but neither read nor
// deleted until an unlock, which asks the user at a prompt.
class SecretServiceStandIn {
  public:
    SecretServiceStandIn();
    SecretServiceStandIn(const SecretServiceStandIn&) = delete;
    SecretServiceStandIn& operator=(const SecretServiceStandIn&) = delete;
    ~SecretServiceStandIn();

    bool ready() const;
    // Replaces what the store holds; `user_unlocks` is the user's answer at every prompt.
    void reset(const std::vector<StandInItem>& items, bool login_locked, bool user_unlocks);
    std::vector<StandInItem> items();
    int prompts_shown();

  private:
    struct Store;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<kestrelin::testing::BusStandIn> m_bus;
};

}  // namespace kestrelin::session::testing
