/*
 * Builds the policy as one string in which only connect-src varies; an empty origin or another
 * scheme leaves it at 'self'.
 */
#include "shell/content_policy.hpp"

namespace kestrelin::shell {

std::string content_security_policy(std::string_view server_origin) {
    std::string connect = "'self'";
    const std::string origin(server_origin);
    if (origin.starts_with("https://")) {
        connect += " " + origin + " wss://" + origin.substr(8);
    } else if (origin.starts_with("http://")) {
        connect += " " + origin + " ws://" + origin.substr(7);
    }
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:; font-src 'self' data:; connect-src " +
           connect + "; object-src 'none'; base-uri 'self'; form-action 'none'";
}

}  // namespace kestrelin::shell
