#include "shell/single_instance.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <thread>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::shell {

using glib::ErrorSlot;
using glib::GCharPtr;
using glib::GObjectPtr;
using glib::GVariantPtr;
namespace {

constexpr const char* interface_name = "org.SingleInstance.DBus";
constexpr const char* introspection_xml =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'>"
    "<arg type='as' name='args' direction='in'/><arg type='s' name='cwd' direction='in'/>"
    "</method></interface></node>";

constexpr guint32 request_name_do_not_queue = 4;
constexpr guint32 primary_owner = 1;
constexpr guint32 already_owner = 4;
// How many times a copy claims the name when each owner it finds ends before answering.
constexpr int max_claims = 10;

std::string current_directory() {
    GCharPtr cwd(g_get_current_dir());
    if (!cwd) {
        return {};
    }
    // Folders that are not valid UTF-8 travel with replacement characters.
    GCharPtr valid(g_utf8_make_valid(cwd.get(), -1));
    return valid.get();
}

GVariant* call_arguments(const std::vector<std::string>& args) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& arg : args) {
        GCharPtr valid(g_utf8_make_valid(arg.c_str(), static_cast<gssize>(arg.size())));
        g_variant_builder_add(&list, "s", valid.get());
    }
    const std::string cwd = current_directory();
    return g_variant_new("(ass)", &list, cwd.c_str());
}

// Whether `name` has an owner on the bus; an unanswered question counts as yes.
bool name_has_owner(GDBusConnection* connection, const std::string& name) {
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    if (!reply) {
        return true;
    }
    gboolean owned = TRUE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned != FALSE;
}

}  // namespace

struct SingleInstance::State {
    GObjectPtr<GDBusConnection> connection;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    guint registration = 0;
    SecondLaunch on_second_launch;
    std::thread thread;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (loop != nullptr) {
            // Posted to the loop's own context, the quit also holds when the thread has not yet
            // begun to run the loop (g_main_loop_quit alone would be undone by that start).
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                +[](gpointer data) {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_REMOVE;
                },
                loop, nullptr);
            g_source_attach(quit, context);
            g_source_unref(quit);
        }
        if (thread.joinable()) {
            thread.join();
        }
        if (registration != 0) {
            g_dbus_connection_unregister_object(connection.get(), registration);
        }
        if (loop != nullptr) {
            g_main_loop_unref(loop);
        }
        if (context != nullptr) {
            g_main_context_unref(context);
        }
    }
};

namespace {

void handle_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
                 const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer user_data) {
    auto* state = static_cast<SingleInstance::State*>(user_data);
    if (g_strcmp0(method, "ExecuteCallback") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "unknown method");
        return;
    }
    GVariantIter* iter = nullptr;
    const gchar* cwd = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &cwd);
    std::vector<std::string> args;
    const gchar* arg = nullptr;
    while (g_variant_iter_next(iter, "&s", &arg)) {
        args.emplace_back(arg);
    }
    g_variant_iter_free(iter);
    std::string folder = cwd;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    state->on_second_launch(std::move(args), std::move(folder));
}

const GDBusInterfaceVTable vtable = {handle_call, nullptr, nullptr, {}};

}  // namespace

std::string bus_object_path(std::string_view bus_name) {
    std::string path = "/";
    for (char c : bus_name) {
        path += c == '.' ? '/' : (c == '-' ? '_' : c);
    }
    return path;
}

SingleInstance::SingleInstance(std::unique_ptr<State> state) : m_state(std::move(state)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::acquire(std::string_view identifier,
                                                const std::vector<std::string>& args,
                                                SecondLaunch on_second_launch) {
    const std::string name = std::string(identifier) + ".SingleInstance";
    const std::string path = bus_object_path(name);

    ErrorSlot error;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!address) {
        return Unguarded{};
    }
    // A private connection: the guard's calls are dispatched on its own thread, away from the
    // connection that the rest of the program shares.
    GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!connection) {
        return Unguarded{};
    }
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);

    auto state = std::make_unique<State>();
    state->on_second_launch = std::move(on_second_launch);
    state->context = g_main_context_new();

    // The object is in place before the name is claimed, so a copy that finds the name taken
    // can always reach it.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    g_main_context_push_thread_default(state->context);
    state->registration =
        g_dbus_connection_register_object(connection.get(), path.c_str(), node->interfaces[0],
                                          &vtable, state.get(), nullptr, nullptr);
    g_main_context_pop_thread_default(state->context);
    g_dbus_node_info_unref(node);
    state->connection = std::move(connection);
    if (state->registration == 0) {
        return Unguarded{};
    }

    // A copy that is ending (the one an update restarts from, or one the user just quit) may
    // still own the name when this copy asks, and be gone before it answers the hand-over: the
    // name is then free, and this copy claims it again instead of failing.
    GObjectPtr<GDBusConnection> forward;
    for (int attempt = 1;; ++attempt) {
        GVariantPtr reply(g_dbus_connection_call_sync(
            state->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name.c_str(), request_name_do_not_queue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
        if (!reply) {
            return Unguarded{};
        }
        guint32 result = 0;
        g_variant_get(reply.get(), "(u)", &result);

        if (result == primary_owner || result == already_owner) {
            state->loop = g_main_loop_new(state->context, FALSE);
            state->thread = std::thread([context = state->context, loop = state->loop] {
                g_main_context_push_thread_default(context);
                g_main_loop_run(loop);
                g_main_context_pop_thread_default(context);
            });
            return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
        }

        // Someone else owns the name: hand over on a new connection and wait for the answer.
        if (!forward) {
            ErrorSlot bus_error;
            forward.reset(g_dbus_connection_new_for_address_sync(
                address.get(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, bus_error.out()));
            if (!forward) {
                return Failed{bus_error.message()};
            }
        }
        ErrorSlot call_error;
        GVariantPtr answer(g_dbus_connection_call_sync(
            forward.get(), name.c_str(), path.c_str(), interface_name, "ExecuteCallback",
            call_arguments(args), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, call_error.out()));
        if (answer) {
            return HandedOver{};
        }
        if (attempt == max_claims || name_has_owner(forward.get(), name)) {
            return Failed{std::string("failed to forward arguments to the running instance: ") +
                          call_error.message()};
        }
    }
}

}  // namespace kestrelin::shell
