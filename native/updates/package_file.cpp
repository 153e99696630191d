/*
 * Keeps a package's bytes in an open file without a name, which the system frees once its last
 * descriptor is closed. Bytes are appended at the end that m_size tracks, can be cleared to start
 * over, and the first of them can be read back. The object owns its descriptor, and -1 marks one
 * that has been moved from.
 */
#include "updates/package_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace kestrelin::updates {

std::filesystem::path temp_folder() {
    // A relative TMPDIR would mean a different folder to every process that reads it, and a
    // missing one no folder at all.
    const char* value = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): read only
    if (value != nullptr && *value == '/') {
        std::error_code error;
        if (std::filesystem::is_directory(value, error)) {
            return value;
        }
    }
    return "/tmp";
}

std::optional<PackageFile> PackageFile::create(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string name = (folder / "kestrelin-update-XXXXXX").string();
        // mkostemp writes the chosen name over the X's in place, so the unlink below removes the
        // file that was really made.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        ::unlink(name.c_str());
    }
    return PackageFile(fd);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
PackageFile::PackageFile(PackageFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

PackageFile::~PackageFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// pwrite leaves the descriptor's own position alone, so appending does not move where a later
// reader starts. A short write goes on with the rest; after a failure, the bytes already written
// stay counted in m_size.
bool PackageFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        auto written = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(m_size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        m_size += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool PackageFile::clear() {
    if (::ftruncate(m_fd, 0) != 0) {
        return false;
    }
    // Reset only once the file is really empty, so that the next append starts at offset 0.
    m_size = 0;
    return true;
}

// The result is shorter than count when the file is, and empty when the read fails.
std::string PackageFile::head(std::size_t count) const {
    std::string out(count, '\0');
    auto got = ::pread(m_fd, out.data(), out.size(), 0);
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

}  // namespace kestrelin::updates
