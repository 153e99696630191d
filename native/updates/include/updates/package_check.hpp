#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/package_kind.hpp"

namespace kestrelin::updates {

// The file name ending that a package of `kind` carries: ".deb", ".rpm" or ".AppImage"; empty
// for the unknown kind.
std::string_view package_extension(config::PackageKind kind);

// Whether a verified package may be installed by a copy of `kind`: the file name that the
// signature's trusted comment records ("file:") must end in the kind's extension, and with
// `check_format` the package must also start as a file of that kind does (an ELF executable with
// the AppImage mark, a Debian archive, an RPM package). A copy of the unknown kind installs
// nothing and takes any package. Nothing when it may, otherwise the reason.
std::optional<std::string> check_package_kind(config::PackageKind kind,
                                              std::string_view trusted_comment,
                                              std::string_view head, bool check_format);

// How many bytes from the start of a package check_package_kind needs.
inline constexpr std::size_t package_head_size = 32;

}  // namespace kestrelin::updates
