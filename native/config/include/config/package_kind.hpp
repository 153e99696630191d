#pragma once

#include <string_view>

namespace kestrelin::config {

// How the running copy was installed. The packaging step marks it into the executable through the
// build setting KESTRELIN_PACKAGE_KIND (config::package_kind(), config/build_identity.hpp); an
// executable that no packaging step marked, such as a development build, is Unknown.
enum class PackageKind { Deb, Rpm, AppImage, Unknown };

// The mark's text as the build setting and the update feed's target name spell it ("deb", "rpm",
// "appimage"); any other text is Unknown.
constexpr PackageKind parse_package_kind(std::string_view mark) {
    if (mark == "deb") {
        return PackageKind::Deb;
    }
    if (mark == "rpm") {
        return PackageKind::Rpm;
    }
    if (mark == "appimage") {
        return PackageKind::AppImage;
    }
    return PackageKind::Unknown;
}

constexpr std::string_view package_kind_name(PackageKind kind) {
    switch (kind) {
        case PackageKind::Deb:
            return "deb";
        case PackageKind::Rpm:
            return "rpm";
        case PackageKind::AppImage:
            return "appimage";
        case PackageKind::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace kestrelin::config
