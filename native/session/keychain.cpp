/*
 * Keeps one secret text per account in the desktop's Secret Service through libsecret. The three
 * coroutines at the end hand blocking work to a small pool of their own, where the free functions
 * above them do it. Load, store and forget all begin with find_items, which opens the service and
 * gives back either the matching items or the error. Callers see no exception derived from
 * std::exception from that work: load turns it into "nothing stored", store into a reason text,
 * and forget drops it.
 */
#include "session/keychain.hpp"

#include <libsecret/secret.h>

#include <variant>

#include "glib_ptr/glib_ptr.hpp"
#include "runtime/blocking.hpp"

namespace kestrelin::session {
namespace {

// This name is the schema name, the "service" attribute and a part of the label. Items are looked
// up by attribute, so changing it or target_name leaves items already stored where no later search
// finds them.
constexpr const char* service_name = "io.kestrelin.desktop";
constexpr const char* target_name = "default";
// The pool's size: libsecret's _sync calls hold their thread until the store answers, perhaps
// while the user is asked to unlock it.
constexpr std::size_t blocking_threads = 2;

// Items are found by their three attributes alone, whichever client created them.
const SecretSchema schema = {
    service_name,
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

// Drops the reference held on each item as well as freeing the list's own nodes; g_list_free alone
// would leak the items.
struct ItemListDeleter {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct TableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

using ErrorPtr = glib::GErrorPtr;
using ServicePtr = glib::GObjectPtr<SecretService>;
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;
using TablePtr = std::unique_ptr<GHashTable, TableDeleter>;

using glib::ErrorSlot;

// GLib owns the message, so it is copied into the result before the error goes. A missing error or
// message gives the fixed text, so a failed store has a reason to show.
std::string describe(const ErrorPtr& error) {
    if (error && error->message != nullptr) {
        return error->message;
    }
    return "the credential store gave no reason";
}

// The values must stay the same three that store_secret writes, or a stored item is not found
// again. The closing nullptr ends libsecret's variadic list.
TablePtr attributes(const std::string& account) {
    return TablePtr(secret_attributes_build(&schema, "service", service_name, "username",
                                            account.c_str(), "target", target_name, nullptr));
}

// The members are destroyed in reverse order, so the items are released before the service they
// came from.
struct Found {
    ServicePtr service;
    ItemListPtr items;
};

// Every item with the three attributes, in any collection, unlocked where the store allows.
std::variant<Found, ErrorPtr> find_items(const std::string& account, bool with_secrets) {
    ErrorSlot error;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!service) {
        return error.take();
    }
    // SECRET_SEARCH_ALL matters to the callers: without it libsecret stops at the first match, and
    // duplicates would go unnoticed. Secrets are loaded for reading alone; store and forget need
    // just the items.
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                (with_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    auto wanted = attributes(account);
    ItemListPtr items(secret_service_search_sync(service.get(), &schema, wanted.get(), flags,
                                                 nullptr, error.out()));
    // No match gives a null list without an error, so the list cannot tell failure from absence.
    // The error slot decides, and a Found with an empty list is a normal result.
    if (auto failure = error.take()) {
        return failure;
    }
    return Found{std::move(service), std::move(items)};
}

// Gives nothing alike for a failed search, no item, several items or an item without a loaded
// secret; the caller cannot tell these apart.
std::optional<std::string> load_secret(const std::string& account) {
    auto found = find_items(account, true);
    auto* items = std::get_if<Found>(&found);
    // With several matching items there is no telling which one is right.
    if (items == nullptr || g_list_length(items->items.get()) != 1) {
        return std::nullopt;
    }
    auto* item = static_cast<SecretItem*>(items->items->data);
    ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    // The bytes belong to value, so they are copied before it goes out of scope. The length is
    // passed on because the secret is not taken to end at a NUL.
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

// An empty optional means success and a text is the reason for failure. One match is updated in
// place; with none the delete loop does nothing and an item is created; with three, all three are
// deleted and one is created.
std::optional<std::string> store_secret(const std::string& account, const std::string& token) {
    auto found = find_items(account, false);
    if (auto* failure = std::get_if<ErrorPtr>(&found)) {
        return describe(*failure);
    }
    auto& items = std::get<Found>(found);
    ValuePtr value(secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain"));
    // GLib wants an empty slot for every call. One slot can serve them all here because the first
    // failure returns at once.
    ErrorSlot error;

    if (g_list_length(items.items.get()) == 1) {
        auto* item = static_cast<SecretItem*>(items.items->data);
        if (!secret_item_set_secret_sync(item, value.get(), nullptr, error.out())) {
            return describe(error.take());
        }
        return std::nullopt;
    }
    // Several copies would make every later load fail: keep one.
    for (GList* entry = items.items.get(); entry != nullptr; entry = entry->next) {
        if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, error.out())) {
            return describe(error.take());
        }
    }
    auto label = account + "@" + service_name + ":" + target_name;
    if (!secret_password_store_binary_sync(
            &schema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, error.out(),
            "service", service_name, "username", account.c_str(), "target", target_name, nullptr)) {
        return describe(error.take());
    }
    return std::nullopt;
}

// Every matching item goes, also one in a locked collection, which is unlocked as load and
// store unlock it. Failures are ignored, as every failure of forget is.
void forget_secret(const std::string& account) {
    auto found = find_items(account, false);
    auto* items = std::get_if<Found>(&found);
    if (items == nullptr) {
        return;
    }
    for (GList* entry = items->items.get(); entry != nullptr; entry = entry->next) {
        // A new slot for every item: a failed delete leaves its error in the slot while the loop
        // goes on to the next item.
        ErrorSlot ignored;
        secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, ignored.out());
    }
}

}  // namespace

Keychain::Keychain(std::string account, runtime::WorkerPool& resume_on)
    : m_account(std::move(account)),
      m_resume_on(resume_on),
      m_blocking(std::make_unique<runtime::WorkerPool>(blocking_threads)) {}

Keychain::~Keychain() = default;

// The blocking task failing counts as the store failing.
runtime::Task<std::optional<std::string>> Keychain::keychain_load() {
    co_return co_await runtime::run_blocking(*m_blocking, m_resume_on,
                                             [this]() -> std::optional<std::string> {
                                                 try {
                                                     return load_secret(m_account);
                                                 } catch (const std::exception&) {
                                                     return std::nullopt;
                                                 }
                                             });
}

runtime::Task<std::optional<std::string>> Keychain::keychain_store(std::string token) {
    // The token may be captured by reference because it is a parameter of this coroutine, kept in
    // its frame until the awaited work is over. The Keychain itself must also live that long, as
    // the task uses m_account.
    co_return co_await runtime::run_blocking(
        *m_blocking, m_resume_on, [this, &token]() -> std::optional<std::string> {
            try {
                return store_secret(m_account, token);
            } catch (const std::exception& error) {
                return std::string("the credential store task failed: ") + error.what();
            }
        });
}

runtime::Task<void> Keychain::keychain_forget() {
    co_await runtime::run_blocking(*m_blocking, m_resume_on, [this] {
        try {
            forget_secret(m_account);
        } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
            // Forgetting is done as far as the store lets it: signing out goes on.
        }
    });
}

}  // namespace kestrelin::session
