/*
 * Builds the benchmarks' address books in memory from fixed seeds and keeps one per size.
 * AddressBookOf looks a size up in its cache and on a miss has MakeBook fill the records through
 * Record, then the lists for search, rewrite and delete. Texts grow from syllables joined by Word,
 * which Text extends or cuts to a drawn length. Draws go through a Dice passed by reference, so
 * call order shapes the data: one draw more or less changes what follows from that Dice.
 */
#include "bench/address_book.h"

#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <unordered_set>

namespace {

// std::mt19937 gives the same numbers everywhere; the standard distributions
// do not, so ranges are taken by hand.
class Dice {
public:
    explicit Dice(uint32_t seed) : m_engine(seed) {}
    // Needs n above 0, as n divides; the result lies in 0 to n - 1.
    size_t Below(size_t n) { return size_t(m_engine() % n); }
    // Both ends count: Between(2, 3) is 2 + Below(2), so 2 or 3.
    size_t Between(size_t low, size_t high) { return low + Below(high - low + 1); }

private:
    std::mt19937 m_engine;
};

const char *const kConsonants[] = {"b", "ch", "d", "f", "g", "h", "j", "k", "l", "m", "n",
                                   "p", "qu", "r", "s", "sh", "t", "v", "w", "x", "y", "z"};
const char *const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ou", "ia"};
const char *const kCompanyKinds[] = {"Trading", "Industries", "Logistics", "Software", "Partners",
                                     "Holdings", "Electronics", "Consulting", "Foods", "Textiles"};
const char *const kStreetKinds[] = {"Road", "Street", "Avenue", "Lane", "Way"};
const char *const kDomains[] = {"mail.com", "post.net", "example.org", "office.cn", "inbox.com"};

template <size_t N> const char *Pick(Dice &dice, const char *const (&choices)[N]) { return choices[dice.Below(N)]; }

std::string Word(Dice &dice, size_t syllables)
{
    std::string word;
    for (size_t i = 0; i < syllables; ++i) {
        word += Pick(dice, kConsonants);
        word += Pick(dice, kVowels);
    }
    return word;
}

std::string Capitalised(std::string word)
{
    // Needs a first letter from a to z, which Word gives for one syllable or more: 'k' is 107, and
    // 107 - 97 + 65 = 75, 'K'.
    word[0] = char(word[0] - 'a' + 'A');
    return word;
}

// Words after a start until the text reaches a length drawn from
// [low, high]; cut to that length.
std::string Text(Dice &dice, std::string text, size_t low, size_t high)
{
    size_t length = dice.Between(low, high);
    while (text.size() < length) {
        text += ' ';
        text += Word(dice, dice.Between(1, 3));
    }
    text.resize(length);
    // The cut can fall right after a joining space; swapping that for a full stop keeps the drawn
    // length without a trailing blank.
    if (text.back() == ' ')
        text.back() = '.';
    return text;
}

std::string Company(Dice &dice)
{
    std::string start = Capitalised(Word(dice, dice.Between(2, 3))) + " " + Pick(dice, kCompanyKinds);
    return Text(dice, start, 20, COMPANY_TEXT_MAX);
}

AddressRecord Record(Dice &dice, size_t index, std::unordered_set<std::string> &namePrefixes)
{
    AddressRecord r;
    // Multiplying by an odd number is one-to-one modulo 2^32: unique ids in
    // no particular order, some with bit 31 set.
    r.id = uint32_t(index + 1) * 2654435761u;
    std::string surname, given;
    // Draws again while insert reports the prefix as already taken. Text returns at least 20 bytes
    // here, so the prefix is always a full 16.
    do {
        surname = Capitalised(Word(dice, dice.Between(2, 3)));
        given = Capitalised(Word(dice, dice.Between(2, 4)));
        r.text[FieldName] = Text(dice, surname + ", " + given, 20, NAME_TEXT_MAX);
    } while (!namePrefixes.insert(r.text[FieldName].substr(0, 16)).second);
    r.text[FieldCompany] = Company(dice);
    std::string mailbox = given + "." + surname + std::to_string(index);
    for (char &c : mailbox)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // A syllable has at most 4 bytes, so given name, dot and surname take at most 16 + 1 + 12 =
    // 29; the cut at 40 can shorten the domain but keeps an index of up to 11 digits.
    r.text[FieldEmail] = (mailbox + "@" + Pick(dice, kDomains)).substr(0, EMAIL_TEXT_MAX);
    std::string street = std::to_string(dice.Between(1, 999)) + " " + Capitalised(Word(dice, 3)) + " " +
                         Pick(dice, kStreetKinds) + ",";
    r.text[FieldAddress] = Text(dice, street, 30, ADDRESS_TEXT_MAX);
    r.text[FieldNote] = Text(dice, "Met at " + Capitalised(Word(dice, 2)) + ".", 200, NOTE_TEXT_MAX);
    return r;
}

AddressBook MakeBook(size_t size)
{
    AddressBook book;
    // With a separate Dice for each purpose, the first 1000 records are the same in every book of
    // at least that size.
    Dice records(20240611), picks(7), edits(1234);
    std::unordered_set<std::string> namePrefixes;
    for (size_t i = 0; i < size; ++i)
        book.records.push_back(Record(records, i, namePrefixes));
    for (size_t i = 0; i < SEARCH_COUNT; ++i)
        book.searchNames.push_back(book.records[picks.Below(size)].text[FieldName]);
    for (size_t i = 0; i < size; ++i)
        book.newCompanies.push_back(Company(edits));
    // Takes records 0, 10, 20 and so on: a book of 25 gives three names.
    for (size_t i = 0; i < size; i += 10)
        book.deletedNames.push_back(book.records[i].text[FieldName]);
    return book;
}

} // namespace

const AddressBook &AddressBookOf(size_t records)
{
    static std::map<size_t, std::unique_ptr<AddressBook>> books;
    // A new size gets a null entry here, filled below. Each book has its own heap object, so
    // references already returned stay valid when other sizes are added.
    std::unique_ptr<AddressBook> &book = books[records];
    if (!book)
        book = std::make_unique<AddressBook>(MakeBook(records));
    return *book;
}
