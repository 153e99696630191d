#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelin::updates {

// The folder for the program's temporary files: TMPDIR when it names an existing folder by an
// absolute path, otherwise /tmp.
std::filesystem::path temp_folder();

// A downloaded package on the disk, in a file without a name that only this process holds,
// removed when the object goes.
class PackageFile {
  public:
    // Nothing when no such file can be made in `folder`.
    static std::optional<PackageFile> create(const std::filesystem::path& folder);
    PackageFile(PackageFile&& other) noexcept;
    PackageFile& operator=(PackageFile&& other) noexcept;
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;
    ~PackageFile();

    bool append(std::string_view bytes);
    // Empties the file, to start a download over.
    bool clear();
    std::uint64_t size() const { return m_size; }
    // The open file, for reading from any offset (pread).
    int fd() const { return m_fd; }
    // Up to `count` bytes from the start.
    std::string head(std::size_t count) const;

  private:
    explicit PackageFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

}  // namespace kestrelin::updates
