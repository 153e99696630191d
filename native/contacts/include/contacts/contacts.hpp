#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/json.hpp"
#include "contact_index/contact_index.hpp"
#include "contacts/address_book.hpp"

namespace kestrelin::contacts {

// How an import went.
struct ImportCount {
    std::size_t imported = 0;
    std::size_t skipped = 0;
};

// The names of the user's contacts, from the desktop's address book and from an imported file,
// matched to numbers. Safe to call from any thread; contact data stays in this process and is
// never written to a log.
class Contacts {
  public:
    // `changed` is called, on any thread, whenever the names for numbers may have changed.
    Contacts(std::optional<std::filesystem::path> imported_file, std::function<void()> changed);
    Contacts(const Contacts&) = delete;
    Contacts& operator=(const Contacts&) = delete;
    ~Contacts();

    // Starts reading the address book and the imported contacts; only the first call does
    // anything. Never on the event-loop thread: it waits for the service's answer.
    void start();

    // {number: name} for the numbers that a contact has; numbers without one are left out.
    bridge::Json lookup(const std::vector<std::string>& numbers);
    // [{name, number}] of the contacts whose name matches the typed text.
    bridge::Json search(std::string_view query) const;
    // {imported: how many imported contacts are kept}.
    bridge::Json status() const;
    // Replaces the imported contacts with those of a vCard file.
    std::variant<ImportCount, std::string> import_file(const std::filesystem::path& file);
    // Removes the imported contacts and their file.
    std::optional<std::string> forget();

  private:
    std::shared_ptr<const contact_index::ContactIndex> index() const;
    // Rebuilds the index from the current lists; call with m_mutex held.
    void rebuild_locked();
    // The same without holding m_mutex while the index is built (it takes seconds for tens of
    // thousands of contacts, and the event loop reads the status under that lock): the lists are
    // copied under the lock, and the index is installed unless one from newer lists already was.
    void rebuild();

    const std::optional<std::filesystem::path> m_imported_file;
    const std::function<void()> m_changed;
    mutable std::mutex m_mutex;
    bool m_started = false;
    // The region national numbers are read in: the locale's, else learnt from the numbers.
    std::optional<std::string> m_region;
    std::vector<contact_index::Contact> m_book;
    std::vector<contact_index::Contact> m_imported;
    std::shared_ptr<const contact_index::ContactIndex> m_index =
        std::make_shared<contact_index::ContactIndex>();
    // Which copy of the lists the last rebuild took, and which one the installed index is of.
    std::uint64_t m_lists_taken = 0;
    std::uint64_t m_index_of = 0;
    std::unique_ptr<AddressBook> m_address_book;
};

}  // namespace kestrelin::contacts
