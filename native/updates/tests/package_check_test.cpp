/*
 * Checks which packages check_package_kind accepts for a kind of installed copy. A table pairs
 * signed comments with the first bytes of a package, and each row says whether the pair is taken,
 * with the format check on or off.
 */
#include <gtest/gtest.h>

#include "updates/package_check.hpp"

namespace kestrelin::updates {
namespace {

using config::PackageKind;

// The length is given because the bytes contain a NUL, where a plain C string would end. The
// literal is split because a hex escape takes in any hex digits that follow, and both "E" and "A"
// are such digits.
const std::string appimage = std::string(
                                 "\x7f"
                                 "ELF\x02\x01\x01\x00"
                                 "AI\x02",
                                 11) +
                             "rest";
// Same as appimage except for the three bytes before "rest", so it tests that being an ELF file is
// not enough.
const std::string elf = std::string(
                            "\x7f"
                            "ELF\x02\x01\x01\x00\x00\x00\x00",
                            11) +
                        "rest";
const std::string deb = "!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n";
// Six bytes are counted out because the last of them is a NUL.
const std::string rpm = std::string("\xed\xab\xee\xdb\x03\x00", 6) + "kestrelin-desktop";
const std::string script = "#!/bin/sh\nexec something\n";

TEST(PackageCheck, TheSignedFileNameAndTheFormatMustFitTheKind) {
    struct Case {
        PackageKind kind;
        std::string comment;
        std::string head;
        bool check_format;
        bool taken;
    };
    // The file name is checked even when check_format is off: a .deb name is refused for an
    // AppImage copy, while a script named k.AppImage passes. The ending is compared without regard
    // to case, needs a name before it, and only the last one counts, so k.deb.AppImage is no
    // Debian package. An empty head fails the format check.
    for (const auto& [kind, comment, head, check_format, taken] : std::vector<Case>{
             {PackageKind::AppImage, "version:1.1.0 file:k_1.1.0_x86_64.AppImage", appimage, true,
              true},
             {PackageKind::AppImage, "version:1.1.0 file:k.appimage", appimage, true, true},
             {PackageKind::AppImage, "version:1.1.0 file:k_1.1.0_amd64.deb", deb, true, false},
             {PackageKind::AppImage, "version:1.1.0 file:k_1.1.0_amd64.deb", script, false, false},
             {PackageKind::AppImage, "version:1.1.0 file:k.AppImage", deb, true, false},
             {PackageKind::AppImage, "version:1.1.0 file:k.AppImage", elf, true, false},
             {PackageKind::AppImage, "version:1.1.0 file:k.AppImage", script, true, false},
             {PackageKind::AppImage, "version:1.1.0 file:k.AppImage", script, false, true},
             {PackageKind::AppImage, "version:1.1.0", appimage, true, false},
             {PackageKind::AppImage, "version:1.1.0 file:.AppImage", appimage, true, false},
             {PackageKind::Deb, "file:k_1.1.0_amd64.deb version:1.1.0", deb, true, true},
             {PackageKind::Deb, "file:k.deb.AppImage", appimage, false, false},
             {PackageKind::Deb, "file:k.deb", rpm, true, false},
             {PackageKind::Deb, "file:k.deb", "", true, false},
             {PackageKind::Rpm, "file:k.rpm", rpm, true, true},
             {PackageKind::Rpm, "file:k.rpm", deb, true, false},
             {PackageKind::Rpm, "file:k.deb", rpm, true, false},
             // A copy that was not installed from a package installs nothing and takes anything.
             {PackageKind::Unknown, "version:1.1.0", script, true, true},
         }) {
        // An empty result means accepted, hence the negation.
        EXPECT_EQ(!check_package_kind(kind, comment, head, check_format), taken)
            << config::package_kind_name(kind) << " " << comment << " " << check_format;
    }
}

}  // namespace
}  // namespace kestrelin::updates
