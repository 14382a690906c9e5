// The benchmarks' address table.
#include "bench/address_list_table.h"

#include "Pim/Address/AddressTable.h"
#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"

#include <map>
#include <stdexcept>
#include <string>

void WriteAddressTable(const std::filesystem::path &folder, long records)
{
    static const char *const kSyllables[] = {"li", "wang", "zhang", "chen", "yang", "huang", "zhao", "wu",
                                             "zhou", "xu", "sun", "ma", "zhu", "hu", "guo", "he",
                                             "lin", "gao", "luo", "ke"};
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The low bits of such a
    // sequence repeat after short periods, so the shift drops eight of them and leaves values
    // below 2^24.
    uint32_t seed = 20261217;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Needs at least one syllable, since the first letter is raised to upper case. Only "ke" of
    // the twenty starts with k, so it alone yields the K surnames that the Lookup runs search for.
    auto word = [&](int syllables) {
        std::string text;
        for (int i = 0; i < syllables; ++i)
            text += kSyllables[next() % std::size(kSyllables)];
        text[0] = char(text[0] - 'a' + 'A');
        return text;
    };
    DMSession session;
    if (session.Open(folder / "Address.dm", {}, AddrDMField) != DMOpenResult::Opened)
        throw std::runtime_error("Address.dm cannot be made");
    DMCS *table = session.Handle();
    for (long i = 0; i < records; ++i) {
        const uint32_t id = uint32_t(i + 1);
        // Spreads the records evenly over groups 1 to 4: record 3 gets group 4, record 4 group 1
        // again.
        const uint16_t group = uint16_t(1 + i % 4);
        const std::string surname = word(1 + int(next() % 2));
        const std::string given = word(1);
        // A braced list is evaluated left to right, so the company is drawn before the phone
        // number and the data stays the same from run to run.
        const std::map<WORD, std::string> texts = {{ADDR_LASTNAME, surname},
                                                   {ADDR_FIRSTNAME, given},
                                                   {ADDR_COMPANY, word(2) + " Ltd"},
                                                   {ADDR_EMAIL, given + "." + surname + "@example.com"},
                                                   {ADDR_PHONE1, std::to_string(next())}};
        // The first failing call ends the chain, and the loop below then writes nothing either.
        bool stored = DMAppend(table) >= 0 && DMWrite(table, ADDR_UNIQUEID, &id, sizeof id) >= 0 &&
                      DMWrite(table, ADDR_GROUP, &group, sizeof group) >= 0;
        // Fields without an entry in texts are written as empty strings.
        for (WORD field = ADDR_HOMEOFFICE; stored && field < ADDR_FIELD_COUNT; ++field) {
            const auto text = texts.find(field);
            stored = WriteCp936Field(table, field, text == texts.end() ? std::string() : text->second);
        }
        if (!stored || DMFlush(table) < 0)
            throw std::runtime_error("record " + std::to_string(i) + " not stored");
    }
    // Closing can fail too, so its result is checked before the table counts as written.
    if (session.Close() != DMCloseResult::Closed)
        throw std::runtime_error("Address.dm not closed");
    PIMGroupTable groups{};
    if (!MakeDefaultGroups(PIM_ADDRESS, {}, groups) || !WriteGroupTable(folder / GROUP_FILE_NAME, groups))
        throw std::runtime_error("Group.grp not written");
}

