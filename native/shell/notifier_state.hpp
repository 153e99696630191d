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

    void add(std::uint32_t id) {
        std::lock_guard lock(mutex);
        if (ids.size() >= kept) {
            tokens.erase(ids.front());
            ids.pop_front();
        }
        ids.push_back(id);
    }
    bool has(std::uint32_t id) {
        std::lock_guard lock(mutex);
        return std::find(ids.begin(), ids.end(), id) != ids.end();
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
        std::string name;
        std::uint32_t id = 0;
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<EarlySignal> early;
    // Set once on the event loop by listen(); read by the worker.
    std::atomic<bool> listening{false};
};

// Takes up, on the event loop, the signals about `id` that came before the worker was given it.
// Called by the worker once the server has answered Notify with `id`.
void take_up_early_signals(const std::shared_ptr<Notifier::Shared>& shared, std::uint32_t id);

}  // namespace kestrelin::shell
