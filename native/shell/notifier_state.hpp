#pragma once

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "shell/notifications.hpp"

namespace kestrelin::shell {

// What the notifier's worker and its signal handlers on the event loop share: the ids of the
// program's own notifications (the server's signals are seen by every program on the bus), the
// focus tokens the desktop sent for them, and where the events go.
struct Notifier::Shared {
    // Notifications the server still holds once this many are known are forgotten oldest
    // first: a server that never reports closing them cannot grow the set without bound.
    static constexpr std::size_t kept = 512;

    // A new notification is the program's at once (it can be closed), but its signals are
    // followed only once followed() has run on the event loop.
    void add(std::uint32_t id) {
        std::lock_guard lock(mutex);
        if (ids.size() >= kept) {
            tokens.erase(ids.front());
            std::erase(unfollowed, ids.front());
            ids.pop_front();
        }
        ids.push_back(id);
        unfollowed.push_back(id);
    }
    void followed(std::uint32_t id) {
        std::lock_guard lock(mutex);
        std::erase(unfollowed, id);
    }
    // Whether the signals about the id are the program's to follow now.
    bool follows(std::uint32_t id) {
        std::lock_guard lock(mutex);
        return std::find(ids.begin(), ids.end(), id) != ids.end() &&
               std::find(unfollowed.begin(), unfollowed.end(), id) == unfollowed.end();
    }
    // Whether the id was the program's.
    bool forget(std::uint32_t id) {
        std::lock_guard lock(mutex);
        tokens.erase(id);
        const auto found = std::find(ids.begin(), ids.end(), id);
        if (found == ids.end()) {
            return false;
        }
        ids.erase(found);
        std::erase(unfollowed, id);
        return true;
    }
    void keep_token(std::uint32_t id, std::string token) {
        std::lock_guard lock(mutex);
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            tokens[id] = std::move(token);
        }
    }
    std::string take_token(std::uint32_t id) {
        std::lock_guard lock(mutex);
        auto found = tokens.find(id);
        if (found == tokens.end()) {
            return {};
        }
        std::string token = std::move(found->second);
        tokens.erase(found);
        return token;
    }

    // Set before the first task; read-only after.
    NotifierLimits limits;

    std::mutex mutex;
    std::deque<std::uint32_t> ids;
    // Of those, the ones whose caller may not have heard the id yet: their signals wait.
    std::deque<std::uint32_t> unfollowed;
    std::map<std::uint32_t, std::string> tokens;
    // The server last asked for its capabilities, by its unique name on the bus, and its answer.
    struct Server {
        std::string owner;
        ServerCapabilities capabilities;
    };
    std::optional<Server> server;

    // Event-loop thread only.
    Events events;
    GDBusConnection* bus = nullptr;
    std::deque<guint> subscriptions;
    // Signals about an id the worker has not been given yet: a server may send what the user did
    // before its answer to Notify has reached the worker (a quick click on a busy machine). They
    // are taken up once the id is known, and forgotten after a few seconds (most are about other
    // programs' notifications).
    struct EarlySignal {
        std::string sender;  // the server's unique name: each server numbers its own
        std::string name;
        std::uint32_t id = 0;
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<EarlySignal> early;
    // Set once on the event loop by listen(); read by the worker.
    std::atomic<bool> listening{false};
};

// Follows the signals about `id` (added before) from now, taking up those that came from `server`
// (its unique name) before: on the event loop, after whatever the worker queued there first, when
// anyone listens. Called by the worker once that server has answered Notify and the caller has
// been given the id.
void follow_notification(const std::shared_ptr<Notifier::Shared>& shared, std::uint32_t id,
                         std::string server);

}  // namespace kestrelin::shell
