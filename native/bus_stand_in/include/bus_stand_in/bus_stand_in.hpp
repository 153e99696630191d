#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace kestrelin::testing {

// A service on the session bus for tests, played from a thread of its own with a connection of
// its own, so the code under test calls it across the bus as it would call the real one.
class BusStandIn {
  public:
    using Work = std::function<void(GDBusConnection*)>;

    // `setup` registers the objects; it runs on the service's thread before `name` is claimed.
    BusStandIn(std::string name, const Work& setup);
    BusStandIn(const BusStandIn&) = delete;
    BusStandIn& operator=(const BusStandIn&) = delete;
    ~BusStandIn();

    // Whether the connection came up and the name is this service's.
    bool owns_name() const;
    // Runs `work` on the service's thread and waits for it.
    void run(const Work& work);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace kestrelin::testing
