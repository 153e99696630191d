#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrelin::assets {

// One file of the compiled-in UI, stored brotli-compressed.
struct Asset {
    std::string_view path;  // absolute, "/index.html"
    std::string_view media_type;
    const unsigned char* data;
    std::size_t size;
    std::size_t raw_size;
};

// The table the program was built with (generated at build time).
std::span<const Asset> ui_files();

const Asset* find_asset(std::span<const Asset> table, std::string_view path);

// The file's bytes, or nothing when the stored data does not decode to its recorded size.
std::optional<std::string> decompress(const Asset& asset);

// The media type served for a file name, by its extension.
std::string_view media_type_for(std::string_view path);

}  // namespace kestrelin::assets
