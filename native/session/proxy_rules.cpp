#include "session/proxy_rules.hpp"

#include <array>
#include <string_view>

namespace kestrelin::session {

Result<std::string> checked_method(std::string method) {
    constexpr std::array<std::string_view, 5> accepted{"GET", "POST", "PUT", "PATCH", "DELETE"};
    for (auto candidate : accepted) {
        if (method == candidate) {
            return method;
        }
    }
    return ApiError::local(std::string(method_refused));
}

Result<std::string> checked_path(std::string path) {
    constexpr std::size_t max_bytes = 2047;
    std::string_view p = path;
    // A NUL cannot travel in an address: the HTTP client would cut the path short there.
    bool accepted = !p.empty() && p.front() == '/' && !p.starts_with("//") &&
                    p.find("..") == std::string_view::npos &&
                    p.find_first_of(std::string_view("\\#\0", 3)) == std::string_view::npos &&
                    !p.starts_with("/auth/refresh") && p.size() <= max_bytes;
    if (!accepted) {
        return ApiError::local(std::string(path_refused));
    }
    return path;
}

}  // namespace kestrelin::session
