/*
 * Checks that package kinds and their text marks convert both ways, and that only exact marks are
 * recognised.
 */
#include "config/package_kind.hpp"

#include "config/build_identity.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrelin::config {
namespace {

// Unknown makes the round trip as well, because its name "unknown" matches no mark and so falls
// through to Unknown.
TEST(PackageKind, MarksReadBackAsTheirKind) {
    for (auto kind :
         {PackageKind::Deb, PackageKind::Rpm, PackageKind::AppImage, PackageKind::Unknown}) {
        EXPECT_EQ(parse_package_kind(package_kind_name(kind)), kind) << package_kind_name(kind);
    }
    EXPECT_EQ(package_kind_name(PackageKind::AppImage), "appimage");
}

TEST(PackageKind, AnyOtherMarkIsUnknown) {
    // The comparison neither trims nor folds case, so "deb " and "DEB" both miss.
    for (std::string_view mark : {"", "DEB", "deb ", " deb", "AppImage", "msi", "nsis", "debx"}) {
        EXPECT_EQ(parse_package_kind(mark), PackageKind::Unknown) << '"' << mark << '"';
    }
}

// The tests run from a build that no packaging step marked.
TEST(PackageKind, AnUnpackagedBuildIsUnknown) {
    EXPECT_EQ(package_kind(), PackageKind::Unknown);
    EXPECT_EQ(package_kind_name(package_kind()), "unknown");
}

}  // namespace
}  // namespace kestrelin::config
