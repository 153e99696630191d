#pragma once

#include <libebook-contacts/libebook-contacts.h>

#include <optional>

#include "contact_index/contact_index.hpp"

namespace kestrelin::vcard_file {

// A contact's shown name (formatted name, else given and family name, else organisation) and
// its telephone numbers; nothing when it lacks either.
std::optional<contact_index::Contact> contact_from(EContact* contact, contact_index::Origin origin);

}  // namespace kestrelin::vcard_file
