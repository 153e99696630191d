/*
 * Checks the lookup, the unpacking and the media types on small inputs made here, and then the
 * table the program was built with. pack() makes the brotli data that decompress() must turn back
 * into the same text.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <vector>

#include "assets/asset_table.hpp"

namespace kestrelin::assets {
namespace {

std::vector<std::uint8_t> pack(const std::string& raw) {
    // The buffer starts above brotli's upper bound; the encoder then sets size to what it used,
    // and the rest is cut off.
    std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
    std::size_t size = packed.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                      reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                                      packed.data()));
    packed.resize(size);
    return packed;
}

TEST(AssetTable, FindsExactPathsAndDecodesThem) {
    const std::string page = "<!doctype html><title>Kestrelin</title>";
    // packed must outlive the table, since an Asset only points at its bytes.
    auto packed = pack(page);
    const Asset table[] = {
        {"/index.html", media_type_for("/index.html"), packed.data(), packed.size(), page.size()},
    };
    const auto* found = find_asset(table, "/index.html");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(decompress(*found), page);
    EXPECT_EQ(find_asset(table, "/INDEX.html"), nullptr);
    EXPECT_EQ(find_asset(table, "index.html"), nullptr);
    EXPECT_EQ(find_asset(table, "/index.html/"), nullptr);
}

TEST(AssetTable, RefusesDataThatDoesNotDecodeToItsSize) {
    const std::string text = "hello";
    auto packed = pack(text);
    // The stream decodes to 5 bytes without an error, but the asset records 6, so only the length
    // check can refuse it.
    Asset wrong_size{"/a.txt", "text/plain", packed.data(), packed.size(), text.size() + 1};
    EXPECT_EQ(decompress(wrong_size), std::nullopt);
    const unsigned char garbage[] = {1, 2, 3, 4};
    Asset broken{"/b.txt", "text/plain", garbage, sizeof garbage, 10};
    EXPECT_EQ(decompress(broken), std::nullopt);
}

TEST(MediaTypes, ByExtension) {
    EXPECT_EQ(media_type_for("/assets/index-abc.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(media_type_for("/assets/index-abc.css"), "text/css; charset=utf-8");
    EXPECT_EQ(media_type_for("/logo.svg"), "image/svg+xml");
    EXPECT_EQ(media_type_for("/assets/figtree-latin.woff2"), "font/woff2");
    EXPECT_EQ(media_type_for("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(media_type_for("/x.unknown"), "application/octet-stream");
}

TEST(UiFiles, TheBuiltTableHoldsTheEntryPage) {
    // Uses the real table: the entry page must name /theme-init.js, and that script must be in the
    // table too, or the page would ask for a file that is not there.
    const auto* page = find_asset(ui_files(), "/index.html");
    ASSERT_NE(page, nullptr);
    auto text = decompress(*page);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("/theme-init.js"), std::string::npos);
    EXPECT_NE(find_asset(ui_files(), "/theme-init.js"), nullptr);
    EXPECT_NE(find_asset(ui_files(), "/logo.svg"), nullptr);
}

}  // namespace
}  // namespace kestrelin::assets
