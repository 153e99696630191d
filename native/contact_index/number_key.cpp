/*
 * Reduces telephone numbers to comparable keys and works out which region national numbers should
 * be read in, using libphonenumber. number_key() trims the text, sets aside anything with letters,
 * and formats what parses as a possible number; every failure falls back to the trimmed text. The
 * region can come from a locale name or from a vote among numbers that carry their own country
 * code.
 */
#include "contact_index/number_key.hpp"

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace kestrelin::contact_index {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

std::string_view trimmed(std::string_view text) {
    const auto* space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Letters make a sender name, never a vanity number: "BANK" must not meet 2265.
bool has_letter(std::string_view text) {
    return std::ranges::any_of(
        text, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

std::optional<PhoneNumber> parse_possible(std::string_view text, std::string_view region) {
    const auto& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    // "ZZ" is the library's unknown region: only text with its own country code then parses, so
    // "0721 000 111" without a region fails here.
    const std::string in_region = region.empty() ? "ZZ" : std::string(region);
    if (util.Parse(std::string(text), in_region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return std::nullopt;
    }
    // Short codes can parse and still be too short: "7444" in RO stops here and keeps its own text
    // as the key.
    if (!util.IsPossibleNumber(parsed)) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

std::string number_key(std::string_view number, std::string_view region) {
    const auto text = trimmed(number);
    if (text.empty() || has_letter(text)) {
        return std::string(text);
    }
    auto parsed = parse_possible(text, region);
    if (!parsed) {
        return std::string(text);
    }
    std::string key;
    PhoneNumberUtil::GetInstance()->Format(*parsed, PhoneNumberUtil::E164, &key);
    return key;
}

std::optional<std::string> region_from_locale(std::string_view locale) {
    // With no "." or "@" the cut is npos and substr() takes the whole name. "ro_RO.UTF-8" becomes
    // "ro_RO", then "RO".
    const auto cut = locale.find_first_of(".@");
    const auto name = locale.substr(0, cut);
    const auto underscore = name.find('_');
    if (underscore == std::string_view::npos) {
        return std::nullopt;
    }
    std::string region(name.substr(underscore + 1));
    if (region.size() != 2 || !std::ranges::all_of(region, [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    std::ranges::transform(region, region.begin(),
                           [](char c) { return static_cast<char>(std::toupper(c)); });
    const auto& util = *PhoneNumberUtil::GetInstance();
    // Two letters are not enough: a region the library does not know, such as "QQ", has country
    // code 0.
    if (util.GetCountryCodeForRegion(region) == 0) {
        return std::nullopt;
    }
    return region;
}

std::optional<std::string> region_from_numbers(std::span<const std::string> numbers) {
    const auto& util = *PhoneNumberUtil::GetInstance();
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    for (const auto& number : numbers) {
        const auto text = trimmed(number);
        if (!text.starts_with('+') || has_letter(text)) {
            continue;
        }
        // No region is passed, so a national number cannot vote for a region that was merely
        // assumed.
        auto parsed = parse_possible(text, "");
        if (!parsed) {
            continue;
        }
        std::string region;
        util.GetRegionCodeForNumber(*parsed, &region);
        // A number can be of possible length and still match no region; it then has no vote.
        if (region.empty() || region == "ZZ") {
            continue;
        }
        if (counts[region]++ == 0) {
            order.push_back(region);
        }
    }
    std::optional<std::string> best;
    int best_count = 0;
    for (const auto& region : order) {
        // The map iterates alphabetically, so the separate order list decides ties: with a strict
        // comparison, an equal count met later does not replace the earlier region.
        if (counts[region] > best_count) {
            best = region;
            best_count = counts[region];
        }
    }
    return best;
}

}  // namespace kestrelin::contact_index
