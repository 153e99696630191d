#pragma once

#include <functional>
#include <memory>

namespace kestrelin::tray {

// Follows whether the desktop has somewhere to show tray icons: a status-notifier watcher on the
// session bus (the service that items register with), and whether that watcher has a host (the
// panel that draws the items) registered. Event-loop thread only; every call back runs there.
class TrayHostWatch {
  public:
    struct State {
        bool known = false;    // the bus has answered since the watch began
        bool watcher = false;  // a watcher owns its name
        bool host = false;     // ...and says a host is registered with it
        bool operator==(const State&) const = default;
    };
    using Changed = std::function<void(State)>;

    // Starts watching at once; `changed` runs on each change. Without a session bus the state
    // becomes known as "no watcher, no host".
    explicit TrayHostWatch(Changed changed);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    State state() const;

    struct Watch;

  private:
    std::unique_ptr<Watch> m_watch;
};

}  // namespace kestrelin::tray
