/*
 * Follows the desktop's address books through Evolution Data Server and hands their merged
 * contacts to a callback, on one thread with its own GLib loop. That thread lists the enabled
 * sources, connects to each book asynchronously and starts a live view; the view's signals update
 * a map for each book, and a short timer gathers bursts of changes into one publication. While the
 * thread runs, the books and the timer id are used there alone, so they have no lock. Destruction
 * cancels pending requests, queues a quit and joins.
 */
#include "contacts/address_book.hpp"

#include <libebook/libebook.h>

#include <map>
#include <string>
#include <thread>

#include "vcard_file/e_contact.hpp"

namespace kestrelin::contacts {

using contact_index::Contact;

namespace {

// Changes that arrive within this time are published together.
constexpr guint publish_delay_ms = 100;
constexpr guint connect_wait_seconds = 30;

// A book from the moment its connection is requested. The client and view stay null until their
// requests finish, and signal handlers hold this object's address, so it must not move.
struct Book {
    AddressBook::Reader* reader = nullptr;
    std::string uid;
    EClient* client = nullptr;
    EBookClientView* view = nullptr;
    std::map<std::string, Contact> contacts;
    GCancellable* cancellable = g_cancellable_new();

    // Cancelling makes a pending view request finish with an error, so on_view does not touch this
    // object. The handlers go before the view is stopped and released, so no late signal arrives
    // with a dangling pointer.
    ~Book() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (view != nullptr) {
            g_signal_handlers_disconnect_by_data(view, this);
            e_book_client_view_stop(view, nullptr);
            g_object_unref(view);
        }
        if (client != nullptr) {
            g_object_unref(client);
        }
    }
};

}  // namespace

struct AddressBook::Reader {
    // Called on the reader's thread with the contacts of all books, not with a difference from the
    // last call.
    Publish publish;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GCancellable* cancellable = g_cancellable_new();
    ESourceRegistry* registry = nullptr;
    std::map<std::string, std::unique_ptr<Book>> books;
    // Id of the waiting publish timer, or 0 when none waits; GLib does not hand out 0 as a source
    // id.
    guint pending = 0;
    std::thread thread;

    // The cancel interrupts the blocking registry call and connections still opening. The quit is
    // queued on the context, so it also works when the loop has not started yet. Loop and context
    // are released only after the join, because run() uses them.
    ~Reader() {
        g_cancellable_cancel(cancellable);
        g_main_context_invoke(
            context,
            +[](gpointer data) {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
        if (thread.joinable()) {
            thread.join();
        }
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void run();
    void open(ESource* source);
    void close(ESource* source);
    void changed();
    void publish_now();
};

namespace {

// Serves both added and modified contacts. The uid is the map key, so a modified contact replaces
// its old entry, and one that no longer yields a contact is erased.
void on_added(EBookClientView* /*view*/, const GSList* objects, gpointer data) {
    auto* book = static_cast<Book*>(data);
    for (const GSList* item = objects; item != nullptr; item = item->next) {
        auto* contact = E_CONTACT(item->data);
        const auto* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
        if (uid == nullptr) {
            continue;
        }
        auto read = vcard_file::contact_from(contact, contact_index::Origin::AddressBook);
        if (read) {
            book->contacts[uid] = std::move(*read);
        } else {
            book->contacts.erase(uid);
        }
    }
    book->reader->changed();
}

void on_removed(EBookClientView* /*view*/, const GSList* uids, gpointer data) {
    auto* book = static_cast<Book*>(data);
    for (const GSList* item = uids; item != nullptr; item = item->next) {
        book->contacts.erase(static_cast<const char*>(item->data));
    }
    book->reader->changed();
}

void on_view(GObject* client, GAsyncResult* result, gpointer data) {
    EBookClientView* view = nullptr;
    GError* error = nullptr;
    if (e_book_client_get_view_finish(E_BOOK_CLIENT(client), result, &view, &error) == FALSE) {
        // A cancelled request's book is gone.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_debug("address book: no view: %s", error->message);
        }
        g_error_free(error);
        return;
    }
    auto* book = static_cast<Book*>(data);
    book->view = view;
    // Connected before the start, because a started view reports the contacts that already exist
    // as added.
    g_signal_connect(view, "objects-added", G_CALLBACK(on_added), book);
    g_signal_connect(view, "objects-modified", G_CALLBACK(on_added), book);
    g_signal_connect(view, "objects-removed", G_CALLBACK(on_removed), book);
    e_book_client_view_start(view, nullptr);
}

// Names the book by uid, not by pointer: close() can erase the book while it connects, and the
// connection runs under the reader's cancellable, not the book's.
struct Opening {
    AddressBook::Reader* reader;
    std::string uid;
};

void on_connected(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
    GError* error = nullptr;
    EClient* client = e_book_client_connect_finish(result, &error);
    if (client == nullptr) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_debug("address book: cannot open a book: %s", error->message);
        }
        g_error_free(error);
        return;
    }
    auto found = opening->reader->books.find(opening->uid);
    if (found == opening->reader->books.end()) {
        // Removed or turned off while it opened.
        g_object_unref(client);
        return;
    }
    Book& book = *found->second;
    book.client = client;
    // The view is limited to contacts that have a telephone field.
    EBookQuery* with_number = e_book_query_field_exists(E_CONTACT_TEL);
    gchar* query = e_book_query_to_string(with_number);
    e_book_query_unref(with_number);
    e_book_client_get_view(E_BOOK_CLIENT(client), query, book.cancellable, on_view, &book);
    g_free(query);
}

bool is_address_book(ESource* source) {
    return e_source_has_extension(source, E_SOURCE_EXTENSION_ADDRESS_BOOK) != FALSE;
}

}  // namespace

void AddressBook::Reader::open(ESource* source) {
    // The registry's signals report sources of every kind, and a source counts as enabled only if
    // its parents are too.
    if (!is_address_book(source) || e_source_registry_check_enabled(registry, source) == FALSE) {
        return;
    }
    const std::string uid = e_source_get_uid(source);
    if (books.contains(uid)) {
        return;
    }
    auto book = std::make_unique<Book>();
    book->reader = this;
    book->uid = uid;
    // Entered before the connection finishes, so a second signal for the same source, such as
    // added followed by enabled, finds it and opens nothing.
    books.emplace(uid, std::move(book));
    e_book_client_connect(source, connect_wait_seconds, cancellable, on_connected,
                          new Opening{this, uid});
}

void AddressBook::Reader::close(ESource* source) {
    // Erasing destroys the book and so stops its view. Sources that were never opened erase
    // nothing and cause no publication.
    if (books.erase(e_source_get_uid(source)) > 0) {
        changed();
    }
}

// The first change starts the timer and later ones join it without extending it: changes at 0, 40
// and 90 ms go out together at about 100 ms, and one at 120 ms starts a new timer.
void AddressBook::Reader::changed() {
    if (pending != 0) {
        return;
    }
    GSource* timer = g_timeout_source_new(publish_delay_ms);
    g_source_set_callback(
        timer,
        +[](gpointer data) {
            auto* reader = static_cast<Reader*>(data);
            reader->pending = 0;
            reader->publish_now();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    pending = g_source_attach(timer, context);
    g_source_unref(timer);
}

// When the last book has closed this publishes an empty list, which lets the receiver drop the old
// names.
void AddressBook::Reader::publish_now() {
    std::vector<Contact> all;
    for (const auto& [uid, book] : books) {
        for (const auto& [contact_uid, contact] : book->contacts) {
            all.push_back(contact);
        }
    }
    publish(std::move(all));
}

void AddressBook::Reader::run() {
    // Asynchronous results are delivered to the context that is thread-default when the request
    // starts, so this precedes every libebook call.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    registry = e_source_registry_new_sync(cancellable, &error);
    if (registry == nullptr) {
        // The one line a desktop without the service gets; names then stay numbers.
        g_debug("address book: not available: %s", error->message);
        g_error_free(error);
        g_main_context_pop_thread_default(context);
        return;
    }
    auto on_source = +[](ESourceRegistry*, ESource* source, gpointer data) {
        static_cast<Reader*>(data)->open(source);
    };
    auto on_gone = +[](ESourceRegistry*, ESource* source, gpointer data) {
        static_cast<Reader*>(data)->close(source);
    };
    // Connected before the sources are listed, so one that appears in between is not missed;
    // open() ignores a source it already has.
    g_signal_connect(registry, "source-added", G_CALLBACK(on_source), this);
    g_signal_connect(registry, "source-enabled", G_CALLBACK(on_source), this);
    g_signal_connect(registry, "source-removed", G_CALLBACK(on_gone), this);
    g_signal_connect(registry, "source-disabled", G_CALLBACK(on_gone), this);
    GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
    for (GList* item = sources; item != nullptr; item = item->next) {
        open(E_SOURCE(item->data));
    }
    g_list_free_full(sources, g_object_unref);

    g_main_loop_run(loop);

    g_signal_handlers_disconnect_by_data(registry, this);
    // Books are destroyed here, on the thread that used them, while the context is still its
    // default.
    books.clear();
    g_object_unref(registry);
    g_main_context_pop_thread_default(context);
}

AddressBook::AddressBook(Publish publish) : m_reader(std::make_unique<Reader>()) {
    // Set before the thread starts, since that thread reads it without a lock. The constructor
    // does not wait for any book; contacts arrive later through the callback.
    m_reader->publish = std::move(publish);
    m_reader->thread = std::thread([reader = m_reader.get()] { reader->run(); });
}

AddressBook::~AddressBook() = default;

}  // namespace kestrelin::contacts
