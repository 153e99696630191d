/*
 * Keeps the one-answer rule by treating a non-empty m_deliver as a call still waiting: answering
 * or moving away empties it, while destroying or overwriting it rejects the call.
 */
#include "bridge/reply.hpp"

#include <utility>

namespace kestrelin::bridge {

// A moved-from std::function may keep its target, so the source is emptied explicitly.
Reply::Reply(Reply&& other) noexcept : m_deliver(std::exchange(other.m_deliver, nullptr)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        if (m_deliver) {
            reject("the command ended without an answer");
        }
        m_deliver = std::exchange(other.m_deliver, nullptr);
    }
    return *this;
}

Reply::~Reply() {
    if (m_deliver) {
        reject("the command ended without an answer");
    }
}

void Reply::answer(Answer answer) {
    if (auto deliver = std::exchange(m_deliver, nullptr)) {
        deliver(std::move(answer));
    }
}

}  // namespace kestrelin::bridge
