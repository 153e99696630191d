#pragma once

#include <functional>
#include <memory>

namespace kestrelin::shell {

// Follows whether the desktop asks for a dark appearance: GTK's own setting at once, then the
// settings portal's colour scheme when it answers, and each change the portal announces. Asking
// starts the portal when it is not running yet (at login it may come up after the program); the
// question never waits on the event-loop thread. The toolkit's dark preference follows the
// portal, so the web view's "prefers-color-scheme" does too. Event-loop thread only.
class DesktopTheme {
  public:
    // `changed` runs on the event-loop thread whenever the answer changes.
    explicit DesktopTheme(std::function<void(bool dark)> changed);
    ~DesktopTheme();
    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

    bool dark() const;

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

}  // namespace kestrelin::shell
