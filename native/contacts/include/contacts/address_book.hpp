#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "contact_index/contact_index.hpp"

namespace kestrelin::contacts {

// Reads every enabled address book of the desktop's address-book service (Evolution Data
// Server) on a thread of its own, and follows additions, edits and removals live. Never writes.
class AddressBook {
  public:
    // Gets every contact with a number each time the books change (a burst of changes comes as
    // one call), on the reader's thread.
    using Publish = std::function<void(std::vector<contact_index::Contact>)>;

    // Starts the reader. Without the service it ends after one debug line, and `publish` is
    // never called.
    explicit AddressBook(Publish publish);
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;
    ~AddressBook();

    struct Reader;

  private:
    std::unique_ptr<Reader> m_reader;
};

}  // namespace kestrelin::contacts
