/*
 * Keeps two contact lists, one from the desktop's address book and one from an imported vCard
 * file, and answers lookups and searches from an index built over both. Once started, a new list
 * is stored under m_mutex, then the index is rebuilt, then m_changed is called, so a listener that
 * asks again meets the new names. Readers take a shared pointer to the current index and use it
 * without the lock. lookup, import_file and forget call start() themselves; search and status do
 * not, and before it they see empty lists.
 */
#include "contacts/contacts.hpp"

#include <clocale>
#include <fstream>
#include <iterator>
#include <sstream>

#include "contact_index/number_key.hpp"
#include "vcard_file/vcard_file.hpp"

namespace kestrelin::contacts {

using contact_index::Contact;
using contact_index::ContactIndex;

namespace {

// How many suggestions a typed name gets.
constexpr std::size_t suggestion_limit = 8;
// A vCard file larger than this is not a phone's export.
constexpr std::uintmax_t max_file_size = std::uintmax_t{256} << 20;

// LC_TELEPHONE is asked first; LC_MESSAGES counts only when that yields no region.
std::optional<std::string> locale_region() {
    // The program's locale was set from the environment when the toolkit started.
    for (int category : {LC_TELEPHONE, LC_MESSAGES}) {
        // Only reads the locale, which nothing changes once the program has started.
        const char* name = std::setlocale(category, nullptr);  // NOLINT(concurrency-mt-unsafe)
        if (name != nullptr) {
            if (auto region = contact_index::region_from_locale(name)) {
                return region;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Contacts::Contacts(std::optional<std::filesystem::path> imported_file,
                   std::function<void()> changed)
    : m_imported_file(std::move(imported_file)), m_changed(std::move(changed)) {}

Contacts::~Contacts() {
    // Declared outside the block so that the book is destroyed after the lock is released: its
    // callback takes m_mutex too, and uses members that still exist at this point.
    std::unique_ptr<AddressBook> book;
    {
        std::scoped_lock lock(m_mutex);
        book = std::move(m_address_book);
    }
}

void Contacts::start() {
    {
        std::scoped_lock lock(m_mutex);
        if (m_started) {
            return;
        }
        m_started = true;
        m_region = locale_region();
        if (m_imported_file) {
            m_imported = vcard_file::load_imported(*m_imported_file).value_or(m_imported);
        }
        rebuild_locked();
    }
    // Built without the lock, because the callback runs on the reader's thread, takes m_mutex and
    // may come before the constructor returns.
    auto book = std::make_unique<AddressBook>([this](std::vector<Contact> contacts) {
        {
            std::scoped_lock lock(m_mutex);
            m_book = std::move(contacts);
        }
        rebuild();
        m_changed();
    });
    std::scoped_lock lock(m_mutex);
    m_address_book = std::move(book);
}

void Contacts::rebuild_locked() {
    std::vector<Contact> all;
    all.reserve(m_book.size() + m_imported.size());
    all.insert(all.end(), m_book.begin(), m_book.end());
    all.insert(all.end(), m_imported.begin(), m_imported.end());
    m_index = std::make_shared<const ContactIndex>(all, m_region.value_or(""));
    // Takes the newest number, so a rebuild() still at work on older lists finds its own number
    // lower and drops its result.
    m_index_of = ++m_lists_taken;
}

void Contacts::rebuild() {
    std::vector<Contact> all;
    std::string region;
    std::uint64_t taken = 0;
    {
        std::scoped_lock lock(m_mutex);
        all.reserve(m_book.size() + m_imported.size());
        all.insert(all.end(), m_book.begin(), m_book.end());
        all.insert(all.end(), m_imported.begin(), m_imported.end());
        region = m_region.value_or("");
        taken = ++m_lists_taken;
    }
    auto built = std::make_shared<const ContactIndex>(all, region);
    std::scoped_lock lock(m_mutex);
    // Two rebuilds can end out of order: if number 3 is installed first, number 2 fails 2 > 3, and
    // its older lists do not replace the newer ones.
    if (taken > m_index_of) {
        m_index = std::move(built);
        m_index_of = taken;
    }
}

std::shared_ptr<const ContactIndex> Contacts::index() const {
    std::scoped_lock lock(m_mutex);
    return m_index;
}

bridge::Json Contacts::lookup(const std::vector<std::string>& numbers) {
    start();
    bool learnt_region = false;
    {
        // Without a region from the locale, the user's own conversations tell where they live.
        std::scoped_lock lock(m_mutex);
        // A region once set is kept; while none is found, each lookup tries again with its own
        // numbers.
        if (!m_region) {
            if (auto learnt = contact_index::region_from_numbers(numbers)) {
                m_region = std::move(learnt);
                learnt_region = true;
            }
        }
    }
    if (learnt_region) {
        rebuild();
    }
    const auto current = index();
    auto names = bridge::Json::object();
    if (current->size() == 0) {
        return names;
    }
    for (const auto& number : numbers) {
        if (auto name = current->name_for(number)) {
            names[number] = std::move(*name);
        }
    }
    return names;
}

bridge::Json Contacts::search(std::string_view query) const {
    auto found = bridge::Json::array();
    for (auto& suggestion : index()->search(query, suggestion_limit)) {
        found.push_back(
            {{"name", std::move(suggestion.name)}, {"number", std::move(suggestion.number)}});
    }
    return found;
}

bridge::Json Contacts::status() const {
    std::scoped_lock lock(m_mutex);
    return {{"imported", m_imported.size()}};
}

std::variant<ImportCount, std::string> Contacts::import_file(const std::filesystem::path& file) {
    start();
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        return "cannot read the file: " + error.message();
    }
    // Checked before the whole file is read into memory; exactly 268,435,456 bytes still passes.
    if (size > max_file_size) {
        return std::string("the file is too large");
    }
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        return std::string("cannot read the file");
    }
    auto read = vcard_file::read_vcards(text);
    // A file whose cards were all skipped goes on: with 3 skipped it returns {0, 3} and leaves the
    // imported list empty.
    if (read.contacts.empty() && read.skipped == 0) {
        return std::string("the file holds no contacts");
    }
    // Saved before the list in memory is touched, so a failed save leaves the earlier contacts in
    // use.
    if (m_imported_file) {
        if (auto failure = vcard_file::save_imported(*m_imported_file, read.contacts)) {
            return *failure;
        }
    }
    // Counted before the move below takes the contacts away.
    ImportCount count{read.contacts.size(), read.skipped};
    {
        std::scoped_lock lock(m_mutex);
        m_imported = std::move(read.contacts);
    }
    rebuild();
    m_changed();
    return count;
}

std::optional<std::string> Contacts::forget() {
    start();
    if (m_imported_file) {
        std::error_code error;
        // A file that is already gone sets no error, so forgetting twice succeeds.
        std::filesystem::remove(*m_imported_file, error);
        if (error) {
            return "cannot remove the imported contacts: " + error.message();
        }
    }
    {
        std::scoped_lock lock(m_mutex);
        m_imported.clear();
    }
    rebuild();
    m_changed();
    return std::nullopt;
}

}  // namespace kestrelin::contacts
