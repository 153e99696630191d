#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/worker_pool.hpp"

namespace kestrelin::shell {

// The body as sent to a server: the text is plain, so where the server reads bodies as markup
// every markup character is escaped and shows as itself.
std::string notification_body(const std::string& body, bool server_reads_markup);

// What the desktop's notification server says it can do (its GetCapabilities answer).
struct ServerCapabilities {
    bool body_markup = false;
    bool actions = false;       // shows action buttons
    bool inline_reply = false;  // takes a reply in the notification itself
};
ServerCapabilities read_capabilities(const std::vector<std::string>& announced);

// One notification as the page asks for it. The labels are in the page's language; an empty
// label leaves that action out.
struct NotificationRequest {
    std::string title;
    std::string body;
    std::string open_label;   // the default action, invoked by clicking the notification
    std::string reply_label;  // the "reply" button, only where the server shows buttons
};

// The Notify actions list (key, label, key, label...) for a server: the default action always,
// the reply as an inline reply where the server takes one, else as a button where it has them.
std::vector<std::string> notification_actions(const NotificationRequest& request,
                                              const ServerCapabilities& server);

// The user acted on one of the program's notifications. `action` is "default" or "reply";
// `reply` holds the text of an inline reply.
struct NotificationAction {
    std::uint32_t id = 0;
    std::string action;
    std::optional<std::string> reply;
    // The desktop's token for handing the focus to the window that opens, when it sent one.
    std::string activation_token;
};

// How long one call to the notification server may take, and how long a notification may wait
// behind earlier ones (a server that does not answer) before it is dropped rather than shown late.
struct NotifierLimits {
    std::chrono::milliseconds call{10'000};
    std::chrono::milliseconds queue_wait{5'000};
};

// Hands notifications to the desktop's notification server over the session bus, each on a
// worker thread of its own task, and reports what the user does with them. Without a server or
// a bus the notification is lost silently.
class Notifier {
  public:
    struct Events {
        std::function<void(NotificationAction)> action;
        std::function<void(std::uint32_t id)> closed;
    };

    explicit Notifier(runtime::WorkerPool& workers, NotifierLimits limits = {});
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Follows the server's ActionInvoked, NotificationReplied and NotificationClosed signals
    // for the program's own notifications; the events run on the thread that calls this, which
    // must run the default main context (the event loop). Connects without blocking.
    void listen(Events events);

    // `handed_on` runs on the worker with the server's id once the server has taken the
    // notification, or with nothing once it is lost (dropped after waiting too long, see
    // NotifierLimits).
    void show(NotificationRequest request,
              std::function<void(std::optional<std::uint32_t>)> handed_on = {});
    // Withdraws one of the program's notifications; an id the program did not get is ignored.
    void close(std::uint32_t id);

    // What the worker and the event loop share; defined with the implementation.
    struct Shared;

  private:
    runtime::WorkerPool& m_workers;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace kestrelin::shell
