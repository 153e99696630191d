/*
 * Serves the Secret Service D-Bus interfaces declared in interfaces_xml from a map of items held
 * in memory. The constructor makes the Store first, then the bus, whose callback hands the Store
 * its connection and registers the service object. Bus calls enter through method_call, which
 * routes them by interface name, and property reads enter through get_property. An Unlock while
 * "login" is locked creates a prompt object, and calling that prompt settles login_locked. Tests
 * reach the same state through m_bus->run, so the Store has no lock of its own.
 */
#include "secret_service_stand_in.hpp"

#include <gio/gio.h>

#include "bus_stand_in/bus_stand_in.hpp"

namespace kestrelin::session::testing {
namespace {

constexpr const char* root = "/org/freedesktop/secrets";
constexpr const char* service_interface = "org.freedesktop.Secret.Service";
constexpr const char* item_interface = "org.freedesktop.Secret.Item";
constexpr const char* prompt_interface = "org.freedesktop.Secret.Prompt";

// GDBus checks calls and property reads against this description before the handlers see them, so
// the handlers read their arguments without checking types. A method added here also needs a
// branch in service_call, item_call or prompt_call that answers it.
constexpr const char* interfaces_xml = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/></method>
    <method name="Unlock"><arg type="ao" direction="in"/>
      <arg type="ao" direction="out"/><arg type="o" direction="out"/></method>
    <method name="GetSecrets"><arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/></method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="GetSecret"><arg type="o" direction="in"/><arg type="(oayays)" direction="out"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>)xml";

// Takes the length from the string and not from a terminator, so a secret with a zero byte inside
// stays whole. The result is a floating reference, which the enclosing g_variant_new takes over
// through "@ay".
GVariant* bytes(const std::string& value) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
}

GVariant* paths(const std::vector<std::string>& list) {
    GVariantBuilder builder;
    // The array type is given up front because an empty list must still end as "ao"; with no
    // elements there is nothing to infer the type from.
    g_variant_builder_init(&builder, G_VARIANT_TYPE_OBJECT_PATH_ARRAY);
    for (const auto& path : list) {
        g_variant_builder_add(&builder, "o", path.c_str());
    }
    return g_variant_builder_end(&builder);
}

// A subset match: each wanted pair must be present with the same value, while further attributes
// of the item are ignored. An empty `wanted` therefore matches every item.
bool has_attributes(const StandInItem& item, GVariant* wanted) {
    GVariantIter iter;
    g_variant_iter_init(&iter, wanted);
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) {
        auto found = item.attributes.find(key);
        if (found == item.attributes.end() || found->second != value) {
            return false;
        }
    }
    return true;
}

// Copies the strings, since "&o" only lends pointers into `list`. The result stays usable after
// the caller drops its reference, as Unlock does before it uses the paths.
std::vector<std::string> read_paths(GVariant* list) {
    std::vector<std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* path = nullptr;
    while (g_variant_iter_next(&iter, "&o", &path)) {
        out.emplace_back(path);
    }
    return out;
}

}  // namespace

// Lives on the bus thread: every call and every change of the test runs there.
struct SecretServiceStandIn::Store {
    struct Stored {
        StandInItem item;
        guint registration = 0;
    };

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interfaces_xml, nullptr);
    // Null until the bus callback in the constructor sets it; add_object and reset need it. The
    // Store doesn't own the connection.
    GDBusConnection* bus = nullptr;
    std::map<std::string, Stored> items;  // by object path
    struct OpenPrompt {
        guint registration = 0;
        std::vector<std::string> objects;  // what it unlocks
    };
    std::map<std::string, OpenPrompt> prompts;  // by object path
    bool login_locked = false;
    bool user_unlocks = true;
    int prompts_shown = 0;
    // Numbers items and prompts alike and isn't set back by reset, so an old path never comes to
    // mean a new object. Two items and then a prompt get i1, i2 and p3; the next reset starts at
    // i4.
    int next_path = 0;

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { g_dbus_node_info_unref(node); }

    // One table serves all three interfaces. It has no setter, as the properties are declared
    // read-only.
    static const GDBusInterfaceVTable* vtable() {
        static const GDBusInterfaceVTable table{.method_call = &Store::method_call,
                                                .get_property = &Store::get_property};
        return &table;
    }

    // GDBus delivers an object's calls in the main context of the thread that registers it, so
    // this has to run on the bus thread. `this` becomes the `data` of the callbacks, so the Store
    // must outlive the registrations. The returned id is what unregistering needs later.
    guint add_object(const std::string& path, const char* interface) {
        return g_dbus_connection_register_object(bus, path.c_str(),
                                                 g_dbus_node_info_lookup_interface(node, interface),
                                                 vtable(), this, nullptr, nullptr);
    }

    bool locked(const StandInItem& item) const {
        return login_locked && item.collection == "login";
    }

    void reset(const std::vector<StandInItem>& content, bool locked_login, bool unlocks) {
        // The registration ids are kept only in `items`, so the old objects must leave the bus
        // before the map is cleared.
        for (const auto& entry : items) {
            g_dbus_connection_unregister_object(bus, entry.second.registration);
        }
        items.clear();
        for (const auto& item : content) {
            // The first item of a new store, if it belongs to "login", becomes
            // /org/freedesktop/secrets/collection/login/i1.
            auto path = std::string(root) + "/collection/" + item.collection + "/i" +
                        std::to_string(++next_path);
            items[path] = Stored{item, add_object(path, item_interface)};
        }
        login_locked = locked_login;
        user_unlocks = unlocks;
        prompts_shown = 0;
    }

    // Builds the (oayays) struct: the session path the caller passed, the cipher parameters, which
    // a plain session doesn't use, the secret itself and its content type.
    GVariant* secret_of(const StandInItem& item, const char* session) const {
        return g_variant_new("(o@ay@ays)", session, bytes(""), bytes(item.secret), "text/plain");
    }

    // The g_dbus_method_invocation_return functions take over `call`, so each path through here
    // answers once and doesn't touch `call`, or strings borrowed from `args`, afterwards.
    void service_call(const std::string& method, GVariant* args, GDBusMethodInvocation* call) {
        if (method == "OpenSession") {
            const gchar* algorithm = nullptr;
            g_variant_get_child(args, 0, "&s", &algorithm);
            if (g_strcmp0(algorithm, "plain") != 0) {
                g_dbus_method_invocation_return_dbus_error(
                    call, "org.freedesktop.DBus.Error.NotSupported", "only plain sessions");
                return;
            }
            // Each client gets the same session path, and nothing is recorded about it.
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(vo)", g_variant_new_string(""),
                                    (std::string(root) + "/session/s1").c_str()));
        } else if (method == "SearchItems") {
            // get_child_value gives a new reference. It is held until the loop is over because
            // has_attributes reads strings that live inside it.
            GVariant* wanted = g_variant_get_child_value(args, 0);
            std::vector<std::string> unlocked;
            std::vector<std::string> locked_items;
            // Locked matches go in the second list, so a client learns that they exist and need an
            // unlock. With "login" locked, one match in each collection gives the "session" path
            // first and the "login" path second.
            for (const auto& [path, stored] : items) {
                if (has_attributes(stored.item, wanted)) {
                    (locked(stored.item) ? locked_items : unlocked).push_back(path);
                }
            }
            g_variant_unref(wanted);
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(@ao@ao)", paths(unlocked), paths(locked_items)));
        } else if (method == "Unlock") {
            GVariant* wanted = g_variant_get_child_value(args, 0);
            auto objects = read_paths(wanted);
            g_variant_unref(wanted);
            // With nothing locked, the requested paths come straight back as unlocked, and "/" in
            // place of a prompt path means that no prompt is needed.
            if (!login_locked) {
                g_dbus_method_invocation_return_value(
                    call, g_variant_new("(@ao@o)", paths(objects), g_variant_new_object_path("/")));
                return;
            }
            // The whole request waits for the prompt: the unlocked list is empty, and the paths
            // are kept to be reported in Completed. The prompt object is registered before its
            // path is sent, so the client can call it as soon as it has the answer.
            auto prompt = std::string(root) + "/prompt/p" + std::to_string(++next_path);
            prompts[prompt] = OpenPrompt{add_object(prompt, prompt_interface), objects};
            g_dbus_method_invocation_return_value(
                call,
                g_variant_new("(@ao@o)", paths({}), g_variant_new_object_path(prompt.c_str())));
        } else if (method == "GetSecrets") {
            GVariant* wanted = g_variant_get_child_value(args, 0);
            const gchar* session = nullptr;
            g_variant_get_child(args, 1, "&o", &session);
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
            // Unknown and locked paths are left out without an error, so the answer can hold fewer
            // entries than were asked for, or none.
            for (const auto& path : read_paths(wanted)) {
                auto found = items.find(path);
                if (found != items.end() && !locked(found->second.item)) {
                    g_variant_builder_add(&builder, "{o@(oayays)}", path.c_str(),
                                          secret_of(found->second.item, session));
                }
            }
            g_variant_unref(wanted);
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder)));
        }
    }

    void item_call(const std::string& path, const std::string& method, GVariant* args,
                   GDBusMethodInvocation* call) {
        auto found = items.find(path);
        // Stands ahead of both methods, so a locked item can be neither deleted nor read. A path
        // with no item gets the same error.
        if (found == items.end() || locked(found->second.item)) {
            g_dbus_method_invocation_return_dbus_error(
                call, "org.freedesktop.Secret.Error.IsLocked", "the collection is locked");
            return;
        }
        if (method == "Delete") {
            // The id comes from the map entry, so unregistering precedes the erase. The "/" in the
            // answer says that the deletion needs no prompt.
            g_dbus_connection_unregister_object(bus, found->second.registration);
            items.erase(found);
            g_dbus_method_invocation_return_value(call, g_variant_new("(o)", "/"));
        } else if (method == "GetSecret") {
            const gchar* session = nullptr;
            g_variant_get_child(args, 0, "&o", &session);
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(@(oayays))", secret_of(found->second.item, session)));
        }
    }

    // The user answers at once; the outcome comes after the call's answer, as from a real prompt.
    void prompt_call(const std::string& path, const std::string& method,
                     GDBusMethodInvocation* call) {
        // The lookup isn't checked because a prompt's registration and its map entry are made and
        // removed together. Either method uses the prompt up.
        auto found = prompts.find(path);
        g_dbus_connection_unregister_object(bus, found->second.registration);
        auto objects = std::move(found->second.objects);
        prompts.erase(found);
        // Dismiss counts as a refusal whatever user_unlocks says, and it doesn't add to
        // prompts_shown. A Prompt that the user declines does.
        const bool unlocks = method == "Prompt" && user_unlocks;
        if (method == "Prompt") {
            ++prompts_shown;
        }
        if (unlocks) {
            // Opens the whole collection, not just the requested paths, and it stays open until a
            // reset locks it again.
            login_locked = false;
        } else {
            objects.clear();
        }
        g_dbus_method_invocation_return_value(call, nullptr);
        // The first value means "dismissed", hence the negation: a granted unlock sends false with
        // the paths, a refused one true with an empty list.
        g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), prompt_interface, "Completed",
                                      g_variant_new("(bv)", !unlocks, paths(objects)), nullptr);
    }

    static void method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* path,
                            const gchar* interface, const gchar* method, GVariant* args,
                            GDBusMethodInvocation* call, gpointer data) {
        auto* self = static_cast<Store*>(data);
        // Only three interfaces are ever registered, so the last branch can only be a prompt.
        if (g_strcmp0(interface, service_interface) == 0) {
            self->service_call(method, args, call);
        } else if (g_strcmp0(interface, item_interface) == 0) {
            self->item_call(path, method, args, call);
        } else {
            self->prompt_call(path, method, call);
        }
    }

    static GVariant* get_property(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                  const gchar* path, const gchar* /*interface*/,
                                  const gchar* property, GError** /*error*/, gpointer data) {
        auto* self = static_cast<Store*>(data);
        const std::string name = property;
        // Has to come before the item lookup: this property belongs to the service object, whose
        // path isn't in `items`, and at() would throw. The other properties are declared for items
        // only.
        if (name == "Collections") {
            return paths({std::string(root) + "/collection/login",
                          std::string(root) + "/collection/session"});
        }
        const auto& item = self->items.at(path).item;
        // Properties stay readable while the item is locked; only the secret and deletion are
        // withheld.
        if (name == "Locked") {
            return g_variant_new_boolean(self->locked(item) ? TRUE : FALSE);
        }
        if (name == "Attributes") {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
            for (const auto& [key, value] : item.attributes) {
                g_variant_builder_add(&builder, "{ss}", key.c_str(), value.c_str());
            }
            return g_variant_builder_end(&builder);
        }
        if (name == "Label") {
            return g_variant_new_string("test item");
        }
        return g_variant_new_uint64(0);  // Created, Modified
    }
};

SecretServiceStandIn::SecretServiceStandIn() : m_store(std::make_unique<Store>()) {
    // The callback captures a plain pointer, which stays valid because m_store is set before m_bus
    // and outlives it.
    m_bus = std::make_unique<kestrelin::testing::BusStandIn>(
        "org.freedesktop.secrets", [store = m_store.get()](GDBusConnection* bus) {
            // Must be set first, as add_object registers on this connection.
            store->bus = bus;
            store->add_object(root, service_interface);
        });
}

SecretServiceStandIn::~SecretServiceStandIn() {
    m_bus.reset();  // the thread ends before the store goes
}

bool SecretServiceStandIn::ready() const {
    return m_bus->owns_name();
}

void SecretServiceStandIn::reset(const std::vector<StandInItem>& items, bool login_locked,
                                 bool user_unlocks) {
    // The function refers to the caller's arguments, so this relies on run() returning only after
    // it has finished. items() and prompts_shown() rely on the same for their results.
    m_bus->run([&](GDBusConnection*) { m_store->reset(items, login_locked, user_unlocks); });
}

// The order is that of the object paths compared as text, not that of the list given to reset: if
// two "login" items got i9 and i10, i10 comes first.
std::vector<StandInItem> SecretServiceStandIn::items() {
    std::vector<StandInItem> out;
    m_bus->run([&](GDBusConnection*) {
        for (const auto& entry : m_store->items) {
            out.push_back(entry.second.item);
        }
    });
    return out;
}

int SecretServiceStandIn::prompts_shown() {
    int shown = 0;
    m_bus->run([&](GDBusConnection*) { shown = m_store->prompts_shown; });
    return shown;
}

}  // namespace kestrelin::session::testing
