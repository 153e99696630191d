#pragma once

#include <string_view>

namespace kestrelin::session {

// The text without leading and trailing Unicode white space. Invalid UTF-8 is kept as it is.
std::string_view trim_white_space(std::string_view text);

}  // namespace kestrelin::session
