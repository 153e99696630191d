#pragma once

#include <optional>
#include <string>

#include "opener/allowed_urls.hpp"

namespace kestrelin::shell {

// Hands an allowed address to the desktop's default handler without waiting for it. Gives the
// refusal message for an address outside the allowed patterns.
std::optional<std::string> open_url(const opener::AllowedUrls& allowed, const std::string& url);

}  // namespace kestrelin::shell
