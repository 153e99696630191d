#pragma once

#include "bridge/reply.hpp"

namespace kestrelin::store {

// This build is not a store package: every call is refused with the same message.
bridge::Answer store_notify(const std::string& title, const std::string& body);

}  // namespace kestrelin::store
