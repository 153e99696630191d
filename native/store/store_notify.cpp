/*
 * Answers with a fixed failure and leaves both title and body unread.
 */
#include "store/store_notify.hpp"

namespace kestrelin::store {

bridge::Answer store_notify(const std::string& /*title*/, const std::string& /*body*/) {
    return bridge::Answer::failure("only for the Microsoft Store package");
}

}  // namespace kestrelin::store
