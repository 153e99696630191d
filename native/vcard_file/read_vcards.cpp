#include <libebook-contacts/libebook-contacts.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "vcard_file/e_contact.hpp"
#include "vcard_file/vcard_file.hpp"

namespace kestrelin::vcard_file {
namespace {

using contact_index::Contact;

bool starts_line(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) {
            return false;
        }
    }
    return at == 0 || text[at - 1] == '\n';
}

// The text of each entry, from its BEGIN:VCARD line to the end of its END:VCARD line; an entry
// that is not closed before the next one begins, or before the file ends, is counted as broken.
std::vector<std::string_view> entries(std::string_view text, std::size_t& broken) {
    std::vector<std::string_view> out;
    std::size_t begin = std::string_view::npos;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (starts_line(text, at, "BEGIN:VCARD")) {
            if (begin != std::string_view::npos) {
                ++broken;
            }
            begin = at;
        } else if (starts_line(text, at, "END:VCARD") && begin != std::string_view::npos) {
            auto end = text.find('\n', at);
            end = end == std::string_view::npos ? text.size() : end + 1;
            out.push_back(text.substr(begin, end - begin));
            begin = std::string_view::npos;
        }
        if (text.find('\n', at) == std::string_view::npos) {
            break;
        }
    }
    if (begin != std::string_view::npos) {
        ++broken;
    }
    return out;
}

// The library decodes quoted-printable values but keeps vCard 2.1's soft line breaks ("=" at
// the end of a line) in them; no name or number holds that pair, so it is taken out.
std::string without_soft_breaks(std::string text) {
    for (std::string_view soft : {"=\r\n", "=\n"}) {
        for (auto at = text.find(soft); at != std::string::npos; at = text.find(soft, at)) {
            text.erase(at, soft.size());
        }
    }
    return text;
}

std::string text_field(EContact* contact, EContactField field) {
    const auto* value = static_cast<const char*>(e_contact_get_const(contact, field));
    return value == nullptr ? std::string() : without_soft_breaks(value);
}

// The name shown: the formatted name, else the parts of the structured name, else the
// organisation.
std::string display_name(EContact* contact) {
    auto name = text_field(contact, E_CONTACT_FULL_NAME);
    if (name.empty()) {
        auto given = text_field(contact, E_CONTACT_GIVEN_NAME);
        auto family = text_field(contact, E_CONTACT_FAMILY_NAME);
        name = given.empty() || family.empty() ? given + family : given + " " + family;
    }
    if (name.empty()) {
        name = text_field(contact, E_CONTACT_ORG);
    }
    const auto first = name.find_first_not_of(" \t");
    return first == std::string::npos
               ? std::string()
               : name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> numbers(EContact* contact) {
    std::vector<std::string> out;
    GList* attributes = e_contact_get_attributes(contact, E_CONTACT_TEL);
    for (GList* item = attributes; item != nullptr; item = item->next) {
        auto* attribute = static_cast<EVCardAttribute*>(item->data);
        GString* value = e_vcard_attribute_get_value_decoded(attribute);
        if (value != nullptr) {
            std::string number = without_soft_breaks(std::string(value->str, value->len));
            g_string_free(value, TRUE);
            // vCard 4.0 writes numbers as "tel:" addresses.
            if (number.starts_with("tel:")) {
                number.erase(0, 4);
            }
            if (!number.empty()) {
                out.push_back(std::move(number));
            }
        }
    }
    g_list_free_full(attributes, reinterpret_cast<GDestroyNotify>(e_vcard_attribute_free));
    return out;
}

}  // namespace

std::optional<Contact> contact_from(EContact* contact, contact_index::Origin origin) {
    Contact found{display_name(contact), numbers(contact), origin};
    if (found.name.empty() || found.numbers.empty()) {
        return std::nullopt;
    }
    return found;
}

VcardRead read_vcards(std::string_view text) {
    VcardRead read;
    for (auto entry : entries(text, read.skipped)) {
        const std::string card(entry);
        if (!g_utf8_validate(card.data(), static_cast<gssize>(card.size()), nullptr)) {
            ++read.skipped;
            continue;
        }
        std::unique_ptr<EContact, decltype(&g_object_unref)> contact(
            e_contact_new_from_vcard(card.c_str()), &g_object_unref);
        if (!contact) {
            ++read.skipped;
            continue;
        }
        auto found = contact_from(contact.get(), contact_index::Origin::Imported);
        if (!found) {
            ++read.skipped;
            continue;
        }
        read.contacts.push_back(std::move(*found));
    }
    return read;
}

}  // namespace kestrelin::vcard_file
