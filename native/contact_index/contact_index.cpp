/*
 * Builds a sorted list of name and number pairs with a map from match key to list position, then
 * answers two questions from it. A number is looked up by passing it through the same number_key()
 * and region as the stored ones; a typed query is folded like the stored names and compared word
 * by word in a scan. The map holds indexes, so the list must be in its final order before the map
 * is filled.
 */
#include "contact_index/contact_index.hpp"

#include <glib.h>

#include <algorithm>
#include <sstream>
#include <tuple>

#include "contact_index/number_key.hpp"

namespace kestrelin::contact_index {
namespace {

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream stream{std::string(text)};
    for (std::string word; stream >> word;) {
        out.push_back(std::move(word));
    }
    return out;
}

}  // namespace

// Decomposes the text so that accents become separate marks, drops those marks and folds case:
// "Ștefan" becomes "S", a combining comma and "tefan", then "stefan". Invalid UTF-8 gives an empty
// string, so such a name matches no search but can still be found by its number.
std::string fold_name(std::string_view name) {
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        return {};
    }
    gchar* decomposed =
        g_utf8_normalize(name.data(), static_cast<gssize>(name.size()), G_NORMALIZE_ALL);
    if (decomposed == nullptr) {
        return {};
    }
    std::string bare;
    for (const gchar* at = decomposed; *at != 0; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        if (g_unichar_type(c) != G_UNICODE_NON_SPACING_MARK) {
            bare.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
        }
    }
    g_free(decomposed);
    gchar* folded = g_utf8_casefold(bare.data(), static_cast<gssize>(bare.size()));
    std::string out(folded);
    g_free(folded);
    return out;
}

ContactIndex::ContactIndex(const std::vector<Contact>& contacts, std::string region)
    : m_region(std::move(region)) {
    for (const auto& contact : contacts) {
        if (contact.name.empty()) {
            continue;
        }
        const auto folded = fold_name(contact.name);
        for (const auto& number : contact.numbers) {
            if (!number.empty()) {
                m_entries.push_back({contact.name, folded, number, contact.origin});
            }
        }
    }
    std::ranges::sort(m_entries, [](const Entry& a, const Entry& b) {
        return std::tie(a.folded, a.name, a.number) < std::tie(b.folded, b.name, b.number);
    });
    // Equal pairs are neighbours after the sort, which unique() relies on. Numbers are compared as
    // written, so "0721 000 111" and "+40721000111" under one name both stay.
    const auto repeated = std::ranges::unique(m_entries, [](const Entry& a, const Entry& b) {
        return a.name == b.name && a.number == b.number;
    });
    m_entries.erase(repeated.begin(), repeated.end());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const auto key = number_key(m_entries[i].number, m_region);
        auto [found, inserted] = m_by_key.try_emplace(key, i);
        // Entries come by name, so the first one kept for a key is the first name; only a
        // contact of a stronger origin replaces it.
        if (!inserted && m_entries[i].origin < m_entries[found->second].origin) {
            found->second = i;
        }
    }
}

std::optional<std::string> ContactIndex::name_for(std::string_view number) const {
    auto found = m_by_key.find(number_key(number, m_region));
    if (found == m_by_key.end()) {
        return std::nullopt;
    }
    return m_entries[found->second].name;
}

std::vector<Suggestion> ContactIndex::search(std::string_view query, std::size_t limit) const {
    const auto wanted = words(fold_name(query));
    std::vector<Suggestion> out;
    // A blank or invalid query has no words, and all_of over none would match every entry.
    if (wanted.empty()) {
        return out;
    }
    for (const auto& entry : m_entries) {
        if (out.size() >= limit) {
            break;
        }
        const bool all = std::ranges::all_of(wanted, [&](const std::string& word) {
            // Words match anywhere in the name and in any order: "IONESCU st" finds "Ștefan
            // Ionescu".
            return entry.folded.find(word) != std::string::npos;
        });
        if (all) {
            // The international form where there is one: it is the form the conversations use.
            auto key = number_key(entry.number, m_region);
            if (!key.starts_with('+')) {
                key = entry.number;
            }
            out.push_back({entry.name, std::move(key)});
        }
    }
    return out;
}

}  // namespace kestrelin::contact_index
