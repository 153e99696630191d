/*
 * Keeps contacts on disk as a JSON array of objects, each with a "name" string and a "numbers"
 * array of strings. Saving builds the whole text in memory first, then writes it out. The origin
 * is not stored: loading stamps Origin::Imported on each contact, whatever it carried when saved.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "vcard_file/vcard_file.hpp"

namespace kestrelin::vcard_file {

using contact_index::Contact;

std::optional<std::vector<Contact>> load_imported(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // With exceptions turned off, broken JSON gives a discarded value, which is no array and so
    // ends as nullopt. An empty array is a valid, empty list.
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<Contact> contacts;
    for (const auto& item : json) {
        // A missing key yields the null default and fails the type test. The is_object() test must
        // come first, since value() throws on other types.
        if (!item.is_object() || !item.value("name", nlohmann::json()).is_string() ||
            !item.value("numbers", nlohmann::json()).is_array()) {
            continue;
        }
        Contact contact{item["name"].get<std::string>(), {}, contact_index::Origin::Imported};
        for (const auto& number : item["numbers"]) {
            if (number.is_string()) {
                contact.numbers.push_back(number.get<std::string>());
            }
        }
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

std::optional<std::string> save_imported(const std::filesystem::path& file,
                                         const std::vector<Contact>& contacts) {
    auto json = nlohmann::json::array();
    for (const auto& contact : contacts) {
        json.push_back({{"name", contact.name}, {"numbers", contact.numbers}});
    }
    // The default handler throws on invalid UTF-8; this one puts U+FFFD in its place, so a badly
    // encoded name does not stop the save.
    const auto text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return "cannot create the data folder: " + error.message();
    }
    // Written beside the file and renamed over it: a crash leaves the old list or the new one.
    auto partial = file;
    partial += ".partial";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return "cannot write the contacts: " + std::generic_category().message(errno);
    }
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    // write() may take only part: if 6 of 10 bytes go out, the next call starts at offset 6 and
    // asks for 4.
    while (written < text.size()) {
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Read before close and remove, which may change errno.
            const std::string reason = std::generic_category().message(errno);
            ::close(fd);
            std::filesystem::remove(partial, error);
            return "cannot write the contacts: " + reason;
        }
        written += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    std::filesystem::rename(partial, file, error);
    if (error) {
        return "cannot write the contacts: " + error.message();
    }
    return std::nullopt;
}

}  // namespace kestrelin::vcard_file
