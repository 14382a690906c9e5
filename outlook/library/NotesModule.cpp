#include "outlook/library/NotesModule.h"

#include "Pim/Data/PIMSchema.h"
#include "outlook/library/RecordText.h"
#include "outlook/model/NoteItem.h"
#include "platform/byteorder.h"

#include <string>
#include <string_view>

namespace {

constexpr size_t kIDOffset = 6;
constexpr size_t kTextOffset = 10;
constexpr size_t kIDLength = 4;
constexpr size_t kGroupLength = 2;
// The record of an empty note: the head, the id, a NUL and its pad, GROUPID.
constexpr size_t kSmallestRecord = 14;
// CONTENT's field length, the NUL included.
constexpr size_t kContentLength = NoteDMField[1].wFieldLength;

size_t Padded(size_t length)
{
    return length + (length & 1);
}

struct NoteRecord {
    uint32_t id;
    std::string_view text;  // up to its NUL
    uint16_t group;
};

// The note in a block, found through its lengths; nothing when they do not
// describe one that fits the block.
std::optional<NoteRecord> ParseNote(std::span<const uint8_t> block)
{
    if (block.size() < kSmallestRecord)
        return std::nullopt;
    const size_t idLength = GetBE16(&block[0]);
    const size_t textLength = GetBE16(&block[2]);
    const size_t groupLength = GetBE16(&block[4]);
    if (idLength != kIDLength || groupLength != kGroupLength || textLength > kContentLength)
        return std::nullopt;
    const size_t groupOffset = kTextOffset + Padded(textLength);
    if (groupOffset + kGroupLength > block.size())
        return std::nullopt;
    std::string_view text(reinterpret_cast<const char *>(&block[kTextOffset]), textLength);
    text = text.substr(0, text.find('\0'));
    return NoteRecord{GetBE32(&block[kIDOffset]), text, GetBE16(&block[groupOffset])};
}

std::optional<RecordHead> ReadNote(std::span<const uint8_t> block)
{
    const std::optional<NoteRecord> note = ParseNote(block);
    if (!note)
        return std::nullopt;
    return RecordHead{note->id, note->group};
}

BuildResult BuildNote(Outlook::Item &item, uint32_t id, uint16_t group, StoreTurn &, std::vector<uint8_t> &record)
{
    // A long note keeps what fits with its NUL, never half a character.
    const std::string text = HandheldText(dynamic_cast<Outlook::NoteItem &>(item).Body(), kContentLength - 1);
    const size_t length = text.size() + 1;
    record.assign(kTextOffset + Padded(length) + kGroupLength, 0);
    PutBE16(&record[0], kIDLength);
    PutBE16(&record[2], uint16_t(length));
    PutBE16(&record[4], kGroupLength);
    PutBE32(&record[kIDOffset], id);
    text.copy(reinterpret_cast<char *>(&record[kTextOffset]), text.size());
    PutBE16(&record[record.size() - kGroupLength], group);
    return BuildResult::Built;
}

void WriteNote(std::span<const uint8_t> block, Outlook::Item &item, bool)
{
    auto &note = dynamic_cast<Outlook::NoteItem &>(item);
    note.SetBody(OutlookText(ParseNote(block)->text));
    note.Save();
}

bool SameNote(std::span<const uint8_t> block, Outlook::Item &item)
{
    return dynamic_cast<Outlook::NoteItem &>(item).Body() == OutlookText(ParseNote(block)->text);
}

} // namespace

const RecordFunctions NOTE_RECORDS = {ReadNote, BuildNote, WriteNote, SameNote};
