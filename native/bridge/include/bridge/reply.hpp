#pragma once

#include <functional>

#include "bridge/json.hpp"

namespace kestrelin::bridge {

// One answer to one call: the command's result, or the value the page's promise rejects with.
struct Answer {
    bool ok;
    Json value;

    static Answer success(Json value) { return {true, std::move(value)}; }
    static Answer failure(Json value) { return {false, std::move(value)}; }
};

// The answer channel of one call. It answers exactly once: a Reply dropped without an answer
// rejects the call, so a page's promise never hangs. Move-only; may be answered from any thread,
// the deliver function takes the answer where it has to go.
class Reply {
  public:
    using Deliver = std::function<void(Answer)>;

    explicit Reply(Deliver deliver) : m_deliver(std::move(deliver)) {}
    Reply(Reply&& other) noexcept;
    Reply& operator=(Reply&& other) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void answer(Answer answer);
    void resolve(Json value) { answer(Answer::success(std::move(value))); }
    void reject(Json value) { answer(Answer::failure(std::move(value))); }

  private:
    Deliver m_deliver;
};

}  // namespace kestrelin::bridge
