/*
 * Decides whether an update is a package of the kind this copy uses. check_package_kind first
 * compares the end of the file name in the signature's trusted comment with the kind's extension,
 * then, if asked, the file's first bytes with the format's magic. No value means no objection; a
 * string is the message for a mismatch.
 */
#include "updates/package_check.hpp"

#include <algorithm>
#include <cctype>

#include "updates/minisign.hpp"

namespace kestrelin::updates {
namespace {

using config::PackageKind;

// The sizes are compared first because this form of std::equal reads b as far as a reaches. The
// casts are needed since tolower is undefined for a negative char.
bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An AppImage (type 1 or 2) is an ELF executable with "AI" and its type at offset 8.
bool looks_like_appimage(std::string_view head) {
    // The literal is split because a hex escape would swallow the "E" as another digit. The size
    // is tested before offsets 8 to 10 are read, as substr throws when it starts past the end.
    return head.starts_with(
               "\x7f"
               "ELF") &&
           head.size() >= 11 && head.substr(8, 2) == "AI" && (head[10] == 1 || head[10] == 2);
}

// A Debian package is an ar archive whose first member is "debian-binary".
bool looks_like_deb(std::string_view head) {
    // Needs at least 21 bytes of head: 8 of archive magic and 13 of member name.
    return head.starts_with("!<arch>\ndebian-binary");
}

bool looks_like_rpm(std::string_view head) {
    return head.starts_with("\xed\xab\xee\xdb");
}

}  // namespace

std::string_view package_extension(PackageKind kind) {
    switch (kind) {
        case PackageKind::Deb:
            return ".deb";
        case PackageKind::Rpm:
            return ".rpm";
        case PackageKind::AppImage:
            return ".AppImage";
        case PackageKind::Unknown:
            break;
    }
    return "";
}

std::optional<std::string> check_package_kind(PackageKind kind, std::string_view trusted_comment,
                                              std::string_view head, bool check_format) {
    // An Unknown kind has neither extension nor magic to compare, so both tests are skipped.
    if (kind == PackageKind::Unknown) {
        return std::nullopt;
    }
    auto extension = package_extension(kind);
    auto file = signed_field(trusted_comment, "file:");
    // The name must be longer than the extension, so a bare ".deb" is refused and the subtraction
    // cannot wrap. For "a.DEB", 5 - 4 = 1 and the tail ".DEB" matches whatever its case.
    if (!file || file->size() <= extension.size() ||
        !same_letters(std::string_view(*file).substr(file->size() - extension.size()), extension)) {
        return "the update is not a package of this copy's kind (" +
               std::string(config::package_kind_name(kind)) + "): its signature names the file " +
               file.value_or("(none)");
    }
    if (!check_format) {
        return std::nullopt;
    }
    // Unknown has returned above, so the last branch is left for Rpm.
    bool fits = kind == PackageKind::AppImage ? looks_like_appimage(head)
                : kind == PackageKind::Deb    ? looks_like_deb(head)
                                              : looks_like_rpm(head);
    if (!fits) {
        return "the update's file is not a package of this copy's kind (" +
               std::string(config::package_kind_name(kind)) + ")";
    }
    return std::nullopt;
}

}  // namespace kestrelin::updates
