/*
 * Checks reading vCard text and storing the imported contacts. The reading cases are a table run
 * through one parameterised test, which splits the result into names and number lists and compares
 * them, with the skipped count, against the row. The store test goes through a real file in the
 * temporary folder: load while it is missing, save, look at the mode, load again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vcard_file/vcard_file.hpp"

namespace kestrelin::vcard_file {
namespace {

// One row of the table. names and numbers run in parallel: numbers[i] holds the numbers of the
// contact called names[i], both in the order of the text. what only labels a failure.
struct FileCase {
    const char* what;
    const char* text;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> numbers;
    std::size_t skipped;
};

class ReadVcardsTest : public testing::TestWithParam<FileCase> {};

TEST_P(ReadVcardsTest, ReadsNamesAndNumbers) {
    const auto& c = GetParam();
    auto read = read_vcards(c.text);
    // Contacts are split into plain vectors so that one comparison covers count, order and
    // content, and a failure prints the values.
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> numbers;
    for (const auto& contact : read.contacts) {
        names.push_back(contact.name);
        numbers.push_back(contact.numbers);
        EXPECT_EQ(contact.origin, contact_index::Origin::Imported);
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(numbers, c.numbers) << c.what;
    EXPECT_EQ(read.skipped, c.skipped) << c.what;
}

// The row with broken entries expects 5 skipped: "No end" is still open when the next entry
// begins, one entry has no number, one has no name, one holds invalid UTF-8, and "Cut off" is
// still open when the text ends. The garbage line lies outside an entry and adds nothing, while
// the lower-case entry counts as a good one. In the 2.1 row the space before the soft break stays,
// which keeps "Ștefan" and "Ionescu" apart.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadVcardsTest,
    testing::Values(
        FileCase{"2.1 with quoted-printable UTF-8 and a soft line break",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                 "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ionescu;=C8=98tefan;;;\r\n"
                 "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C8=98tefan =\r\nIonescu\r\n"
                 "TEL;CELL;PREF:0721 000 111\r\nTEL;HOME:+40 21 000 1111\r\nEND:VCARD\r\n",
                 {"Ștefan Ionescu"},
                 {{"0721 000 111", "+40 21 000 1111"}},
                 0},
        FileCase{"3.0 with a folded name and LF line ends",
                 "BEGIN:VCARD\nVERSION:3.0\nFN:Ana Maria\n  Pop\nN:Pop;Ana Maria;;;\n"
                 "TEL;TYPE=CELL:+40745987654\nEND:VCARD\n",
                 {"Ana Maria Pop"},
                 {{"+40745987654"}},
                 0},
        FileCase{"4.0 with tel: addresses and a UTF-8 name",
                 "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Åsa Öberg\r\n"
                 "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+46-70-123-45-67\r\nEND:VCARD\r\n",
                 {"Åsa Öberg"},
                 {{"+46-70-123-45-67"}},
                 0},
        FileCase{"no formatted name: the structured one, else the organisation",
                 "BEGIN:VCARD\nVERSION:3.0\nN:Pop;Ion;;;\nTEL:0722000000\nEND:VCARD\n"
                 "BEGIN:VCARD\nVERSION:3.0\nORG:Taxi Star\nTEL:7444\nEND:VCARD\n",
                 {"Ion Pop", "Taxi Star"},
                 {{"0722000000"}, {"7444"}},
                 0},
        FileCase{"broken entries among good ones are skipped and counted",
                 "BEGIN:VCARD\nVERSION:3.0\nFN:First\nTEL:0721000001\nEND:VCARD\n"
                 "BEGIN:VCARD\nVERSION:3.0\nFN:No end\nTEL:0721000002\n"
                 "BEGIN:VCARD\nVERSION:3.0\nFN:No number\nEND:VCARD\n"
                 "BEGIN:VCARD\nVERSION:3.0\nTEL:0721000003\nEND:VCARD\n"
                 "BEGIN:VCARD\nVERSION:3.0\nFN:\xff\xfe bad bytes\nTEL:0721000004\nEND:VCARD\n"
                 "garbage between entries\n"
                 "begin:vcard\nversion:3.0\nfn:Last\ntel:0721000005\nend:vcard\n"
                 "BEGIN:VCARD\nVERSION:3.0\nFN:Cut off\nTEL:0721000006\n",
                 {"First", "Last"},
                 {{"0721000001"}, {"0721000005"}},
                 5},
        FileCase{"not a vCard file", "just some text\n", {}, {}, 0}));

TEST(ImportedStore, KeepsTheContactsReadableOnlyByTheUser) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("vcard-store-" + std::to_string(::getpid()));
    // Neither folder level exists yet, so the save has to create both.
    const auto file = folder / "deeper" / "imported-contacts.json";
    EXPECT_FALSE(load_imported(file).has_value());
    const std::vector<contact_index::Contact> contacts{
        {"Ștefan", {"+40721000111", "7444"}, contact_index::Origin::Imported}};
    // An ASSERT, because the steps below need the file to exist.
    ASSERT_EQ(save_imported(file, contacts), std::nullopt);
    // The struct keyword is needed, as the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto loaded = load_imported(file);
    ASSERT_TRUE(loaded.has_value());
    // Stops here on a wrong count, before element 0 is read.
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0].name, "Ștefan");
    EXPECT_EQ((*loaded)[0].numbers, contacts[0].numbers);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrelin::vcard_file
