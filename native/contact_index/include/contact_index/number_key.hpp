#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrelin::contact_index {

// The key under which two writings of one number meet: the international (E.164) form when the
// number reads as a possible telephone number, a national one read in `region` (a two-letter
// region code, or empty when none is known). Anything else, short codes such as "7444" and
// senders with letters such as "BANK", keeps its own trimmed text, so it meets only itself.
std::string number_key(std::string_view number, std::string_view region);

// The region of a locale name such as "ro_RO.UTF-8" or "en_GB@euro"; nothing for "C", "POSIX"
// or a name without a territory.
std::optional<std::string> region_from_locale(std::string_view locale);

// The region that most of the numbers written with a country code belong to; nothing when none
// is. Ties go to the region met first.
std::optional<std::string> region_from_numbers(std::span<const std::string> numbers);

}  // namespace kestrelin::contact_index
