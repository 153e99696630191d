/*
 * Plays a D-Bus service from its own thread, which runs a private GMainContext and loop. The
 * constructor starts the thread and blocks until serve() has connected, run the setup and asked
 * for the name, or failed at any of these. Later work reaches the service only as idle sources
 * queued by post(), so the connection is used on that one thread. The destructor queues a quit and
 * joins, and serve() closes the connection on its way out.
 */
#include "bus_stand_in/bus_stand_in.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::testing {

namespace {

// Runs `call` on the thread that iterates `context`, without waiting.
void post(GMainContext* context, std::function<void()> call) {
    // The heap copy of the call belongs to the source: the destroy notify deletes it, whether or
    // not it ran. G_SOURCE_REMOVE makes the source fire once.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        +[](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(call)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

}  // namespace

struct BusStandIn::State {
    std::thread thread;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    glib::GObjectPtr<GDBusConnection> bus;
    std::mutex mutex;
    std::condition_variable changed;
    // Empty until serve() has an answer, then true or false. The constructor waits for any value,
    // so a failed connection ends the wait too.
    std::optional<bool> owns_name;

    ~State() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void serve(const std::string& name, const Work& setup) {
        // GDBus delivers method calls in the context that is thread-default when an object is
        // registered, so this must come before setup.
        g_main_context_push_thread_default(context);
        glib::GCharPtr address(
            g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (address) {
            bus.reset(g_dbus_connection_new_for_address_sync(
                address.get(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr));
        }
        bool owned = false;
        if (bus) {
            g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
            // Objects are registered before the name is requested, so a caller that sees the name
            // finds them there.
            setup(bus.get());
            // DBUS_NAME_FLAG_DO_NOT_QUEUE; the answer 1 is DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER.
            glib::GVariantPtr reply(g_dbus_connection_call_sync(
                bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", name.c_str(), 4U), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
            guint32 answer = 0;
            if (reply) {
                g_variant_get(reply.get(), "(u)", &answer);
            }
            // A failed call leaves the answer 0 and a name held by someone else gives 3; both
            // count as not owned.
            owned = answer == 1;
        }
        {
            std::scoped_lock lock(mutex);
            owns_name = owned;
        }
        changed.notify_all();
        g_main_loop_run(loop);
        if (bus && !g_dbus_connection_is_closed(bus.get())) {
            g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        }
        bus.reset();
        // Whatever the closing left queued runs here, on the thread that owns it.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
    }
};

BusStandIn::BusStandIn(std::string name, const Work& setup) : m_state(std::make_unique<State>()) {
    m_state->thread = std::thread(
        [state = m_state.get(), name = std::move(name), setup] { state->serve(name, setup); });
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->owns_name.has_value(); });
}

BusStandIn::~BusStandIn() {
    // Through the loop's context: a quit before the loop runs would be undone by its start.
    post(m_state->context, [loop = m_state->loop] { g_main_loop_quit(loop); });
    m_state->thread.join();
}

bool BusStandIn::owns_name() const {
    std::scoped_lock lock(m_state->mutex);
    return m_state->owns_name.value_or(false);
}

// Must not be called from the service's thread, for instance from inside other work: the wait
// would block the very loop that has to run it. The work receives null when the connection did not
// come up.
void BusStandIn::run(const Work& work) {
    std::mutex done_mutex;
    std::condition_variable done_changed;
    bool done = false;
    post(m_state->context, [&] {
        work(m_state->bus.get());
        {
            std::scoped_lock lock(done_mutex);
            done = true;
        }
        done_changed.notify_all();
    });
    std::unique_lock lock(done_mutex);
    done_changed.wait(lock, [&] { return done; });
}

}  // namespace kestrelin::testing
