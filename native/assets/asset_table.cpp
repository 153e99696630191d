/*
 * Finds a compiled-in UI file by path, unpacks it and names the media type to serve it with.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace kestrelin::assets {

// Compares exactly, byte for byte and case included; the result points into the caller's table.
const Asset* find_asset(std::span<const Asset> table, std::string_view path) {
    for (const auto& asset : table) {
        if (asset.path == path) {
            return &asset;
        }
    }
    return nullptr;
}

std::optional<std::string> decompress(const Asset& asset) {
    std::string out(asset.raw_size, '\0');
    std::size_t out_size = out.size();
    auto result = BrotliDecoderDecompress(asset.size, asset.data, &out_size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    // A stream longer than raw_size fails in the decoder for lack of room; a shorter one succeeds,
    // so its length is checked too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.raw_size) {
        return std::nullopt;
    }
    return out;
}

std::string_view media_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".woff2", "font/woff2"},
        {".png", "image/png"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // Suffixes are matched with case: "/a.PNG" falls through to the last line.
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace kestrelin::assets
