#pragma once

#include <algorithm>
#include <chrono>

namespace kestrelin::shell {

// How long to wait before reloading the page after its web process ended: at once the first
// time, then twice as long after each crash that follows soon after the last reload, up to a
// limit. A page that has run for `settled` since its last reload starts over from no delay.
class ReloadBackoff {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds first{500};
    static constexpr std::chrono::milliseconds longest{60'000};
    static constexpr std::chrono::milliseconds settled{120'000};

    // The delay for a crash at `now`; the reload is taken to happen at now + delay.
    std::chrono::milliseconds next_delay(Clock::time_point now) {
        if (m_reloads == 0 || now - m_last_reload >= settled) {
            m_delay = std::chrono::milliseconds{0};
        } else {
            m_delay = std::min(longest, m_delay.count() == 0 ? first : m_delay * 2);
        }
        ++m_reloads;
        m_last_reload = now + m_delay;
        return m_delay;
    }

  private:
    int m_reloads = 0;
    Clock::time_point m_last_reload{};
    std::chrono::milliseconds m_delay{0};
};

}  // namespace kestrelin::shell
