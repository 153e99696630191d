#include "single_instance/single_instance.hpp"

#include <gio/gio.h>

#include <optional>
#include <utility>

#include "glib_ptr/glib_ptr.hpp"

namespace kestrelin::single_instance {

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

GVariantPtr call_bus(GDBusConnection* connection, const char* method, GVariant* parameters,
                     const GVariantType* reply_type, GError** error) {
    return GVariantPtr(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, reply_type, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error));
}

// The unique name of the copy that owns `name`; nothing when no one does (or the bus does not
// say).
std::optional<std::string> name_owner(GDBusConnection* connection, const std::string& name) {
    GVariantPtr reply = call_bus(connection, "GetNameOwner", g_variant_new("(s)", name.c_str()),
                                 G_VARIANT_TYPE("(s)"), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return std::string(owner);
}

// A connection of the guard's own, apart from the one the rest of the program shares; none when
// the session bus cannot be reached.
GObjectPtr<GDBusConnection> connect_session_bus() {
    ErrorSlot error;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!address) {
        return {};
    }
    GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (connection) {
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    }
    return connection;
}

// Hands the launch to the copy with the unique name `owner` and waits for its answer.
bool call_owner(GDBusConnection* bus, const std::string& owner, const std::string& path,
                const std::vector<std::string>& args, std::string& failure) {
    ErrorSlot error;
    GVariantPtr answer(g_dbus_connection_call_sync(
        bus, owner.c_str(), path.c_str(), interface_name, "ExecuteCallback", call_arguments(args),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!answer) {
        failure = error.message();
    }
    return static_cast<bool>(answer);
}

std::string forward_failure(const std::string& reason) {
    return std::string("failed to forward arguments to the running instance: ") + reason;
}

}  // namespace

struct SingleInstance::State {
    struct Launch {
        GDBusMethodInvocation* invocation;
        std::vector<std::string> args;
        std::string cwd;
    };

    GObjectPtr<GDBusConnection> connection;
    std::string name;
    guint registration = 0;
    // Event-loop thread only, like every call of the object.
    SecondLaunch on_second_launch;
    std::vector<Launch> waiting;
    bool stopped = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        refuse_waiting();
        if (registration != 0) {
            g_dbus_connection_unregister_object(connection.get(), registration);
        }
        if (connection) {
            g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
        }
    }

    void take(Launch launch) {
        on_second_launch(std::move(launch.args), std::move(launch.cwd));
        // Answered only now that the launch has been acted on.
        g_dbus_method_invocation_return_value(launch.invocation, nullptr);
    }
    void refuse_waiting() {
        for (auto& launch : std::exchange(waiting, {})) {
            g_dbus_method_invocation_return_dbus_error(launch.invocation, ending_error,
                                                       "the running copy is ending");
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
    if (state->stopped) {
        g_dbus_method_invocation_return_dbus_error(invocation, ending_error,
                                                   "the running copy is ending");
        return;
    }
    GVariantIter* iter = nullptr;
    const gchar* cwd = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &cwd);
    SingleInstance::State::Launch launch{.invocation = invocation, .args = {}, .cwd = cwd};
    const gchar* arg = nullptr;
    while (g_variant_iter_next(iter, "&s", &arg)) {
        launch.args.emplace_back(arg);
    }
    g_variant_iter_free(iter);
    if (!state->on_second_launch) {
        state->waiting.push_back(std::move(launch));
        return;
    }
    state->take(std::move(launch));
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

void SingleInstance::serve(SecondLaunch on_second_launch) {
    m_state->on_second_launch = std::move(on_second_launch);
    for (auto& launch : std::exchange(m_state->waiting, {})) {
        m_state->take(std::move(launch));
    }
}

void SingleInstance::stop() {
    if (m_state->stopped) {
        return;
    }
    m_state->stopped = true;
    // The name goes before any launch is refused: a copy told no finds it free, or taken by the
    // copy that came next. The bus daemon answers at once; one that does not cannot hold the
    // quit up for long, and the name goes with the process in any case.
    constexpr int release_timeout_ms = 1000;
    GVariantPtr released(g_dbus_connection_call_sync(
        m_state->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", m_state->name.c_str()),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, release_timeout_ms, nullptr, nullptr));
    m_state->refuse_waiting();
}

SingleInstance::Outcome SingleInstance::acquire(std::string_view identifier,
                                                const std::vector<std::string>& args) {
    const std::string name = std::string(identifier) + ".SingleInstance";
    const std::string path = bus_object_path(name);

    GObjectPtr<GDBusConnection> connection = connect_session_bus();
    if (!connection) {
        return Unguarded{};
    }

    auto state = std::make_unique<State>();
    state->name = name;

    // The object is in place before the name is claimed, so a copy that finds the name taken
    // can always reach it. Its calls are dispatched on the default main context: the event loop.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    state->registration =
        g_dbus_connection_register_object(connection.get(), path.c_str(), node->interfaces[0],
                                          &vtable, state.get(), nullptr, nullptr);
    g_dbus_node_info_unref(node);
    state->connection = std::move(connection);
    if (state->registration == 0) {
        return Unguarded{};
    }
    GDBusConnection* bus = state->connection.get();

    // A copy that is ending (the one an update restarts from, or one the user just quit) may
    // still own the name when this copy asks: it gives the name up and refuses the launch, and
    // this copy claims the name again, or hands over to the copy that took it meanwhile.
    std::string last_error = "the running instance kept ending";
    for (int attempt = 0; attempt < max_claims; ++attempt) {
        GVariantPtr reply = call_bus(bus, "RequestName",
                                     g_variant_new("(su)", name.c_str(), request_name_do_not_queue),
                                     G_VARIANT_TYPE("(u)"), nullptr);
        if (!reply) {
            return Unguarded{};
        }
        guint32 result = 0;
        g_variant_get(reply.get(), "(u)", &result);
        if (result == primary_owner || result == already_owner) {
            return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
        }

        // Another copy owns the name: hand over to that very copy and wait for its answer.
        auto owner = name_owner(bus, name);
        if (!owner) {
            continue;  // it ended meanwhile: claim again
        }
        if (call_owner(bus, *owner, path, args, last_error)) {
            return HandedOver{};
        }
        // The same copy still owns the name and would not take the launch: that is a failure.
        // Otherwise it has ended, or given the name up, and the next round finds out who has it.
        if (name_owner(bus, name) == owner) {
            break;
        }
    }
    return Failed{forward_failure(last_error)};
}

HandOver hand_over(std::string_view identifier, const std::vector<std::string>& args) {
    const std::string name = std::string(identifier) + ".SingleInstance";
    const std::string path = bus_object_path(name);
    GObjectPtr<GDBusConnection> connection = connect_session_bus();
    if (!connection) {
        return NotRunning{};
    }
    GDBusConnection* bus = connection.get();
    for (int attempt = 0; attempt < max_claims; ++attempt) {
        auto owner = name_owner(bus, name);
        if (!owner) {
            return NotRunning{};
        }
        std::string failure;
        if (call_owner(bus, *owner, path, args, failure)) {
            return SingleInstance::HandedOver{};
        }
        // As `acquire` decides: a copy that refuses and keeps the name is a failure; one that
        // ended, or gave the name up, is asked about again.
        if (name_owner(bus, name) == owner) {
            return SingleInstance::Failed{forward_failure(failure)};
        }
    }
    return NotRunning{};
}

}  // namespace kestrelin::single_instance
