#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrelin::contact_index {

// Where a contact comes from. When one number belongs to two contacts, the desktop's address
// book wins over a file the user imported (it is the book the user keeps up to date), and
// between two contacts of the same kind the name that sorts first wins, so the name shown does
// not depend on the order in which the books answered.
enum class Origin { AddressBook = 0, Imported = 1 };

struct Contact {
    std::string name;
    std::vector<std::string> numbers;
    Origin origin = Origin::AddressBook;
};

// One contact's number, offered to someone typing a name.
struct Suggestion {
    std::string name;
    std::string number;
};

// Every contact's numbers under their match key, for one region. Immutable once built, so
// readers on any thread can share it.
class ContactIndex {
  public:
    ContactIndex() = default;
    ContactIndex(const std::vector<Contact>& contacts, std::string region);

    // The name for a number as the server writes it; nothing when no contact has it.
    std::optional<std::string> name_for(std::string_view number) const;
    // Numbers of the contacts whose name holds every word of the query (ignoring case and
    // accents), by name, at most `limit` of them; in international form where they have one.
    std::vector<Suggestion> search(std::string_view query, std::size_t limit) const;

    const std::string& region() const { return m_region; }
    std::size_t size() const { return m_entries.size(); }

  private:
    struct Entry {
        std::string name;
        std::string folded;
        std::string number;
        Origin origin;
    };
    std::string m_region;
    std::vector<Entry> m_entries;  // by name, then number
    std::unordered_map<std::string, std::size_t> m_by_key;
};

// A name in the form that search compares: lower case, without accents.
std::string fold_name(std::string_view name);

}  // namespace kestrelin::contact_index
