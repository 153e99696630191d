/*
 * Exercises number keys, region detection and the contact index with small fixed tables. The key
 * table pins which spellings meet; the index tests build on that, looking up names by differently
 * written numbers and searching by folded words. Each parameterised case builds its own index, so
 * cases share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_index/contact_index.hpp"
#include "contact_index/number_key.hpp"

namespace kestrelin::contact_index {
namespace {

// One spelling, the region it is read in and the key expected; an empty region means none is
// known.
struct KeyCase {
    const char* number;
    const char* region;
    const char* key;
};

class NumberKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(NumberKeyTest, WritingsOfOneNumberMeet) {
    const auto& c = GetParam();
    EXPECT_EQ(number_key(c.number, c.region), c.key) << c.number << " in " << c.region;
}

// In the RO rows the leading 0 is the national prefix and 00 the international one, so "0721 000
// 111" and "0040721000111" both give +40721000111. Without a region the national form keeps its
// spaces, since the fallback returns the text as it stands.
INSTANTIATE_TEST_SUITE_P(Table, NumberKeyTest,
                         testing::Values(
                             // One Romanian mobile number, as address books and servers write it.
                             KeyCase{"+40721000111", "RO", "+40721000111"},
                             KeyCase{"+40 721 000 111", "RO", "+40721000111"},
                             KeyCase{"0721 000 111", "RO", "+40721000111"},
                             KeyCase{"0721-000-111", "RO", "+40721000111"},
                             KeyCase{"0040721000111", "RO", "+40721000111"},
                             KeyCase{"(0721) 000.111", "RO", "+40721000111"},
                             // International forms need no region; national ones do.
                             KeyCase{"+40 721 000 111", "", "+40721000111"},
                             KeyCase{"0721 000 111", "", "0721 000 111"},
                             // The same national digits belong to another number in another region.
                             KeyCase{"020 7946 0018", "GB", "+442079460018"},
                             KeyCase{"+1 (415) 555-0123", "RO", "+14155550123"},
                             // Short codes and senders with letters only ever meet their own text.
                             KeyCase{"7444", "RO", "7444"}, KeyCase{" 7444 ", "RO", "7444"},
                             KeyCase{"BANK", "RO", "BANK"}, KeyCase{"VODAFONE", "RO", "VODAFONE"},
                             KeyCase{"1-800-FLOWERS", "US", "1-800-FLOWERS"},
                             KeyCase{"", "RO", ""}));

// Covers both separators, "." and "@", and lower-case territories. The empty results have
// different causes: "C", "POSIX" and "en" hold no underscore, while "xx_QQ" has a well-formed
// territory that the library does not know.
TEST(Region, ComesFromTheLocaleName) {
    EXPECT_EQ(region_from_locale("ro_RO.UTF-8"), "RO");
    EXPECT_EQ(region_from_locale("en_GB@euro"), "GB");
    EXPECT_EQ(region_from_locale("de_at"), "AT");
    EXPECT_EQ(region_from_locale("C.UTF-8"), std::nullopt);
    EXPECT_EQ(region_from_locale("POSIX"), std::nullopt);
    EXPECT_EQ(region_from_locale("en"), std::nullopt);
    EXPECT_EQ(region_from_locale("xx_QQ"), std::nullopt);
}

// RO gets two votes, from +40721000111 and +40745987654, and so beats the +1 number although that
// one comes first. "0721000111" does not vote, having no country code.
TEST(Region, ElseFromTheNumbersWithACountryCode) {
    const std::vector<std::string> numbers{"+14155550123", "+40721000111", "7444",
                                           "+40745987654", "[hidden]",     "0721000111"};
    EXPECT_EQ(region_from_numbers(numbers), "RO");
    EXPECT_EQ(region_from_numbers(std::vector<std::string>{"7444", "BANK"}), std::nullopt);
}

struct NameCase {
    const char* number;
    const char* name;  // nullptr: no contact has it
};

class ContactIndexTest : public testing::TestWithParam<NameCase> {
  protected:
    // Numbers are deliberately spelled unlike the ones looked up, so a match has to go through the
    // key. "Aaron (old phone)" sorts before "Zoe", which means only the origin can make Zoe win.
    // The contact without a name must leave no entry behind.
    static ContactIndex index() {
        return ContactIndex(
            {
                {"Ana Pop", {"0721 000 111", "+40 745-987-654"}, Origin::AddressBook},
                {"Bank Alerts", {"BANK"}, Origin::AddressBook},
                {"Taxi", {"7444"}, Origin::AddressBook},
                // One number in two address-book contacts: the name that sorts first wins.
                {"Mihai Ionescu", {"0040 722 333 444"}, Origin::AddressBook},
                {"Dad", {"+40722333444"}, Origin::AddressBook},
                // One number in the address book and in an imported file: the book wins.
                {"Aaron (old phone)", {"+40 733 000 000"}, Origin::Imported},
                {"Zoe", {"0733 000 000"}, Origin::AddressBook},
                {"", {"+40744000000"}, Origin::AddressBook},
            },
            "RO");
    }
};

TEST_P(ContactIndexTest, FindsTheNameForANumberAsTheServerWritesIt) {
    const auto& c = GetParam();
    auto name = index().name_for(c.number);
    // The null case is split off because comparing a string with a null pointer is undefined.
    if (c.name == nullptr) {
        EXPECT_FALSE(name.has_value()) << c.number << " gave " << name.value_or("");
    } else {
        EXPECT_EQ(name, c.name) << c.number;
    }
}

// "bank" finds nothing because text keys keep their case. "+407444" finds nothing because the
// short code is stored as plain "7444", without a country code.
INSTANTIATE_TEST_SUITE_P(
    Table, ContactIndexTest,
    testing::Values(NameCase{"+40721000111", "Ana Pop"}, NameCase{"0721000111", "Ana Pop"},
                    NameCase{"+40745987654", "Ana Pop"}, NameCase{"BANK", "Bank Alerts"},
                    NameCase{"bank", nullptr}, NameCase{"7444", "Taxi"},
                    NameCase{"+407444", nullptr}, NameCase{"+40722333444", "Dad"},
                    NameCase{"+40733000000", "Zoe"}, NameCase{"+40744000000", nullptr},
                    NameCase{"[hidden]", nullptr}, NameCase{"+40799999999", nullptr}));

// The first contact yields two entries, one for each number. They sort by the text as written, and
// "+" comes before "0", which fixes the order of the two results.
TEST(ContactIndex, SearchMatchesEveryWordIgnoringCaseAndAccents) {
    ContactIndex index({{"Ștefan Ionescu", {"+40721000111", "0721 000 222"}},
                        {"Ana Pop", {"+40745987654"}},
                        {"Stela Ionescu", {"+40733000000"}}},
                       "RO");
    auto found = index.search("stefan", 8);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Ștefan Ionescu");
    EXPECT_EQ(found[0].number, "+40721000111");
    EXPECT_EQ(found[1].number, "+40721000222");
    // Three entries, not three contacts: two numbers of Ștefan and one of Stela. "st" matches both
    // first names once the accent is gone.
    EXPECT_EQ(index.search("IONESCU st", 8).size(), 3u);
    EXPECT_EQ(index.search("ionescu", 1).size(), 1u);
    EXPECT_TRUE(index.search("  ", 8).empty());
    EXPECT_TRUE(index.search("Maria", 8).empty());
}

}  // namespace
}  // namespace kestrelin::contact_index
