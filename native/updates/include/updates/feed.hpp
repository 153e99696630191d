#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/package_kind.hpp"
#include "updates/version.hpp"

namespace kestrelin::updates {

// How the running copy was installed: the packaging step's mark (config/package_kind.hpp).
using config::package_kind_name;
using config::PackageKind;

// "deb", "rpm", "appimage" or "unknown"; anything else counts as unknown.
inline PackageKind package_kind(std::string_view name) {
    return config::parse_package_kind(name);
}

// A newer release that the feed announces for this copy's target.
struct Release {
    Version version;
    std::string url;
    std::string signature;  // the minisign signature file, as the feed gives it
};

struct NoUpdate {};
struct FeedFailure {
    std::string message;
};

using FeedAnswer = std::variant<Release, NoUpdate, FeedFailure>;

// Reads the feed's answer: 204 means no update; any other status outside 200-299 or a body that
// is not a release document is a failure; a release that is not newer than `running` is no
// update. Never throws, whatever the body holds.
FeedAnswer read_feed(std::uint16_t status, std::string_view body, PackageKind kind,
                     const Version& running);

}  // namespace kestrelin::updates
