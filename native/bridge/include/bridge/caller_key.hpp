#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrelin::bridge {

// The secret that the bridge script of the window's top frame puts in front of every call. A
// fresh one is made at each start and handed only to that script, so a message without it came
// from some other frame or script and is refused. Never logged or shown.
class CallerKey {
  public:
    // 32 random bytes from the system's generator, as 64 lower-case hex digits. Throws when the
    // generator cannot be set up.
    static CallerKey generate();
    // A key with the given text, for tests.
    explicit CallerKey(std::string text) : m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }

  private:
    std::string m_text;
};

// The call text of a message from the page, which is the key followed by the call's JSON text;
// nothing when the message does not begin with the key. The key is compared in constant time.
std::optional<std::string_view> keyed_call_text(std::string_view message, const CallerKey& key);

// The bridge's refusal of a message from a caller that may not call. It names the command when
// the message, with or without the key in front, reads as a call.
std::string refused_caller(std::string_view message, const CallerKey& key);

}  // namespace kestrelin::bridge
