#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "assets/asset_table.hpp"

namespace kestrelin::shell {

// The UI's own origin: every file of the compiled-in table is served under it.
inline constexpr const char* ui_scheme = "kestrelin";
inline constexpr const char* ui_origin = "kestrelin://app";
inline constexpr const char* ui_start_url = "kestrelin://app/index.html";

// Serves the table under ui_origin; HTML documents carry the policy. The table and the policy
// must outlive the context.
void register_ui_scheme(WebKitWebContext* context, std::span<const assets::Asset> files,
                        const std::string& policy);

}  // namespace kestrelin::shell
