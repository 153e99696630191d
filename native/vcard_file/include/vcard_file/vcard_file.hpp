#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contact_index/contact_index.hpp"

namespace kestrelin::vcard_file {

// What a file of vCards held: the entries with a name and a number, and how many entries were
// left out (broken, or without a name or a number).
struct VcardRead {
    std::vector<contact_index::Contact> contacts;
    std::size_t skipped = 0;
};

// Reads every vCard (2.1, 3.0 or 4.0) of a file's text. The contacts carry Origin::Imported.
VcardRead read_vcards(std::string_view text);

// The imported contacts, kept in a file only the user can read. Nothing when the file is
// missing or unreadable.
std::optional<std::vector<contact_index::Contact>> load_imported(const std::filesystem::path& file);
// Replaces the file with these contacts (mode 0600); the message of the failure, if any.
std::optional<std::string> save_imported(const std::filesystem::path& file,
                                         const std::vector<contact_index::Contact>& contacts);

}  // namespace kestrelin::vcard_file
