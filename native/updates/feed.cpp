/*
 * Turns the status and body of a feed's answer into a newer release, no update, or a failure with
 * a message. The checks go from the outside in: status, JSON, version and optional members, then
 * the comparison with the running version. Only a newer release has its platform entry, address
 * and signature looked at, so an up-to-date copy gets no failure over a missing package. The
 * signature is carried along here, not verified.
 */
#include "updates/feed.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <regex>

namespace kestrelin::updates {
namespace {

using nlohmann::json;

// The result points into `object` and is valid only as long as it. Null stands for a missing
// member and for one of another type alike.
const json* string_member(const json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return nullptr;
    }
    return &*found;
}

// The member of `platforms` for this copy: the target with the package kind, else without.
const json* platform_entry(const json& platforms, PackageKind kind) {
    const std::string target = "linux-x86_64";
    // For a deb copy this tries "linux-x86_64-deb" and then "linux-x86_64". The first name present
    // wins, even if its value turns out unusable.
    for (const auto& name : {target + "-" + std::string(package_kind_name(kind)), target}) {
        auto found = platforms.find(name);
        if (found != platforms.end()) {
            return &*found;
        }
    }
    return nullptr;
}

// An RFC 3339 date and time: the calendar library checks that the date and time exist, after the
// pattern has kept out the other ISO 8601 forms the library also reads.
bool rfc3339_time(const std::string& text) {
    static const std::regex form(
        R"(\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2}))");
    if (!std::regex_match(text, form)) {
        return false;
    }
    // A date such as 2024-02-30 fits the pattern but is refused here. No default time zone is
    // needed, since the pattern demands Z or an offset.
    GDateTime* time = g_date_time_new_from_iso8601(text.c_str(), nullptr);
    if (time == nullptr) {
        return false;
    }
    g_date_time_unref(time);
    return true;
}

// The optional members, when present, must be what the document defines them as.
std::optional<std::string> optional_members_failure(const json& document) {
    // A JSON null counts as present, so "notes": null is a failure.
    if (auto notes = document.find("notes"); notes != document.end() && !notes->is_string()) {
        return "the release document's notes are not text";
    }
    if (auto date = document.find("pub_date"); date != document.end()) {
        if (!date->is_string() || !rfc3339_time(date->get_ref<const std::string&>())) {
            return "the release document's pub_date is not an RFC 3339 date and time";
        }
    }
    return std::nullopt;
}

}  // namespace

FeedAnswer read_feed(std::uint16_t status, std::string_view body, PackageKind kind,
                     const Version& running) {
    if (status == 204) {
        return NoUpdate{};
    }
    if (status < 200 || status > 299) {
        return FeedFailure{"the update feed answered with status " + std::to_string(status)};
    }
    // With exceptions turned off, malformed JSON gives a discarded value instead of a throw.
    auto document = json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return FeedFailure{"the update feed did not send a release document"};
    }
    const json* version_text = string_member(document, "version");
    // "name" also steps in when "version" is present but not text.
    if (version_text == nullptr) {
        version_text = string_member(document, "name");
    }
    if (version_text == nullptr) {
        return FeedFailure{"the release document has no version"};
    }
    auto version = Version::parse(version_text->get_ref<const std::string&>());
    if (!version) {
        return FeedFailure{"the release document's version is not a semantic version"};
    }
    if (auto failure = optional_members_failure(document)) {
        return FeedFailure{std::move(*failure)};
    }
    // An equal version is no update either, and an older one never leads to a downgrade.
    if (*version <= running) {
        return NoUpdate{};
    }

    // Without "platforms" the address and signature come from the top level; with it they come
    // only from the matching entry.
    const json* entry = &document;
    if (auto platforms = document.find("platforms"); platforms != document.end()) {
        if (!platforms->is_object()) {
            return FeedFailure{"the release document's platforms is not an object"};
        }
        entry = platform_entry(*platforms, kind);
        if (entry == nullptr || !entry->is_object()) {
            return FeedFailure{"the release has no package for linux-x86_64-" +
                               std::string(package_kind_name(kind))};
        }
    }
    const json* url = string_member(*entry, "url");
    const json* signature = string_member(*entry, "signature");
    if (url == nullptr) {
        return FeedFailure{"the release has no package address"};
    }
    if (signature == nullptr) {
        return FeedFailure{"the release has no signature"};
    }
    // The texts are copied out, because the parsed document ends with this function.
    return Release{*version, url->get<std::string>(), signature->get<std::string>()};
}

}  // namespace kestrelin::updates
