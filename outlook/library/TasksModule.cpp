#include "outlook/library/TasksModule.h"

#include "Pim/Data/GbkName.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Todo/TodoTable.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/TaskItem.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using Outlook::TaskItem;

constexpr size_t kFieldCount = std::size(TodoDMField);
constexpr size_t kHeadSize = 2 * kFieldCount;

constexpr uint16_t FieldLength(TodoField field)
{
    return TodoDMField[field].wFieldLength;
}

// Every field but the two texts has one length as the PC sends it; the
// record is this many bytes and the two texts.
constexpr size_t kFixedSize = kHeadSize + FieldLength(TODO_UNIQUEID) + FieldLength(TODO_STATUS) +
                              FieldLength(TODO_GROUP) + FieldLength(TODO_PRIORITY) + FieldLength(TODO_DUEDATE);
static_assert(kFixedSize == 35);
constexpr size_t kIDOffset = kHeadSize;
constexpr size_t kContentOffset = kIDOffset + FieldLength(TODO_UNIQUEID);

constexpr uint16_t kSentGroup = 1;

// Received priority digits and the Importance each gives; Importance 0
// (low), 1 (normal), 2 (high) goes as the digit at its place in kSentDigits.
struct PriorityDigit {
    char digit;
    long importance;
};
constexpr PriorityDigit kReceivedDigits[] = {
    {'1', Outlook::olImportanceHigh},   {'2', Outlook::olImportanceHigh}, {'3', Outlook::olImportanceNormal},
    {'4', Outlook::olImportanceLow},    {'5', Outlook::olImportanceLow},
};
constexpr std::string_view kSentDigits = "531";

// From this year on a due date goes as none: the handheld's dates end before it.
constexpr int kFirstFarYear = 2037;

size_t Padded(size_t length)
{
    return length + (length & 1);
}

// --- The record as it arrives ---

// A to-do's fields, each up to its NUL; due is none for the no-date text.
struct TodoFields {
    uint32_t id;
    std::array<std::string_view, kFieldCount> text;
    std::optional<DueDate> due;
};

// The number in count characters of text from at, when they are all digits.
std::optional<int> NumberAt(std::string_view text, size_t at, size_t count)
{
    if (text.size() < at + count)
        return std::nullopt;
    int number = 0;
    for (char c : text.substr(at, count)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// A DUEDATE's date: year, month and day at their places in the text. False
// when the text is neither the no-date text nor a day the store holds.
bool ReadDueDate(std::string_view text, std::optional<DueDate> &due)
{
    due.reset();
    if (text == NO_DUE_DATE || text == SHORT_NO_DUE_DATE)
        return true;
    const std::optional<int> year = NumberAt(text, 0, 4), month = NumberAt(text, 5, 2), day = NumberAt(text, 8, 2);
    if (!year || !month || !day || !Outlook::IsStoredDate(*year, *month, *day))
        return false;
    due = DueDate{*year, *month, *day};
    return true;
}

std::optional<TodoFields> ParseTodo(std::span<const uint8_t> block)
{
    if (block.size() < kHeadSize)
        return std::nullopt;
    TodoFields fields{};
    size_t at = kHeadSize;
    for (size_t field = 0; field < kFieldCount; ++field) {
        const size_t length = GetBE16(&block[2 * field]);
        // Every field is padded to an even length but the last, which may
        // end the block without its pad.
        const size_t taken = field + 1 < kFieldCount ? Padded(length) : length;
        if (length > TodoDMField[field].wFieldLength || taken > block.size() - at)
            return std::nullopt;
        const std::string_view value(reinterpret_cast<const char *>(block.data() + at), length);
        fields.text[field] = value.substr(0, value.find('\0'));
        at += taken;
    }
    if (GetBE16(&block[2 * TODO_UNIQUEID]) != FieldLength(TODO_UNIQUEID) || block.size() - at > 1 ||
        !ReadDueDate(fields.text[TODO_DUEDATE], fields.due))
        return std::nullopt;
    fields.id = GetBE32(&block[kIDOffset]);
    return fields;
}

std::optional<long> ReceivedStatus(std::string_view status)
{
    const size_t at = status.empty() ? std::string_view::npos : TODO_STATUS_LETTERS.find(status.front());
    return at == std::string_view::npos ? std::nullopt : std::optional<long>(long(at));
}

std::optional<long> ReceivedImportance(std::string_view priority)
{
    for (const PriorityDigit &digit : kReceivedDigits)
        if (!priority.empty() && priority.front() == digit.digit)
            return digit.importance;
    return std::nullopt;
}

// --- Outlook's values as the handheld gets them ---

// CR LF as LF, up to a NUL, cut between characters to fit its field.
std::string SentText(std::string text)
{
    CRLFToLF(text);
    text.erase(std::min(text.find('\0'), text.size()));
    text.resize(Cp936FitLength(text, TODO_TEXT_MAX));
    return text;
}

// Whether the handheld's text is Outlook's as it was sent: writing it would
// lose nothing but what the handheld could not hold.
bool SentAsIs(std::string_view received, const std::string &outlook)
{
    std::string text(received);
    CRLFToLF(text);
    return text == SentText(outlook);
}

// A task's date as the handheld's due date: none for none.
std::optional<DueDate> TaskDueDate(double date)
{
    if (date == Outlook::kNoDate)
        return std::nullopt;
    const Outlook::CivilTime day = Outlook::CivilFromOleDate(date);
    return DueDate{day.year, day.month, day.day};
}

// The DUEDATE text of a due date; a far one goes as none.
std::string DueDateSent(const std::optional<DueDate> &due)
{
    if (!due || due->year >= kFirstFarYear)
        return std::string(NO_DUE_DATE);
    char text[40];  // room for any int, though a year has four digits
    std::snprintf(text, sizeof text, "%d/%02d/%02d", due->year, due->month, due->day);
    return text;
}

// --- The record functions ---

std::optional<RecordHead> ReadTodo(std::span<const uint8_t> block)
{
    const std::optional<TodoFields> record = ParseTodo(block);
    if (!record)
        return std::nullopt;
    return RecordHead{record->id, std::nullopt};
}

BuildResult BuildTodo(Outlook::Item &item, uint32_t id, uint16_t, StoreTurn &, std::vector<uint8_t> &record)
{
    const auto &task = dynamic_cast<const TaskItem &>(item);
    const std::string content = SentText(task.Subject()), note = SentText(task.Body());
    const std::string due = DueDateSent(TaskDueDate(task.DueDate()));
    // The text lengths count the NUL and the pad.
    const uint16_t contentLength = uint16_t(Padded(content.size() + 1));
    const uint16_t noteLength = uint16_t(Padded(note.size() + 1));
    const uint16_t lengths[kFieldCount] = {
        FieldLength(TODO_UNIQUEID), contentLength,  noteLength, FieldLength(TODO_STATUS), FieldLength(TODO_GROUP),
        FieldLength(TODO_PRIORITY), FieldLength(TODO_DUEDATE),
    };
    record.assign(kFixedSize + contentLength + noteLength, 0);
    for (size_t field = 0; field < kFieldCount; ++field)
        PutBE16(&record[2 * field], lengths[field]);
    PutBE32(&record[kIDOffset], id);
    size_t at = kContentOffset;
    content.copy(reinterpret_cast<char *>(&record[at]), content.size());
    at += contentLength;
    note.copy(reinterpret_cast<char *>(&record[at]), note.size());
    at += noteLength;
    record[at] = uint8_t(TODO_STATUS_LETTERS.at(size_t(task.Status())));
    at += FieldLength(TODO_STATUS);
    PutBE16(&record[at], kSentGroup);
    at += FieldLength(TODO_GROUP);
    record[at] = uint8_t(kSentDigits.at(size_t(task.Importance())));
    at += FieldLength(TODO_PRIORITY);
    due.copy(reinterpret_cast<char *>(&record[at]), FieldLength(TODO_DUEDATE) - 1);
    return BuildResult::Built;
}

void WriteTodo(std::span<const uint8_t> block, Outlook::Item &item, bool)
{
    auto &task = dynamic_cast<TaskItem &>(item);
    const TodoFields record = *ParseTodo(block);
    auto setText = [](std::string_view received, const std::string &outlook, auto set) {
        if (SentAsIs(received, outlook))
            return;
        std::string text(received);
        LFToCRLF(text);
        set(text);
    };
    setText(record.text[TODO_CONTENT], task.Subject(), [&](const std::string &text) { task.SetSubject(text); });
    setText(record.text[TODO_NOTE], task.Body(), [&](const std::string &text) { task.SetBody(text); });
    if (const std::optional<long> status = ReceivedStatus(record.text[TODO_STATUS]))
        task.SetStatus(*status);
    if (const std::optional<long> importance = ReceivedImportance(record.text[TODO_PRIORITY]))
        task.SetImportance(*importance);
    if (record.due) {
        const double due = Outlook::OleDateFromCivil({record.due->year, record.due->month, record.due->day});
        if (task.StartDate() > due)
            task.SetStartDate(Outlook::kNoDate);
        task.SetDueDate(due);
    } else if (DueDateSent(TaskDueDate(task.DueDate())) != NO_DUE_DATE) {
        // A far due date went as none: the handheld's none leaves it.
        task.SetDueDate(Outlook::kNoDate);
    }
    task.Save();
}

// Whether writing the record would leave the task as the handheld has it.
bool SameTodo(std::span<const uint8_t> block, Outlook::Item &item)
{
    const auto &task = dynamic_cast<const TaskItem &>(item);
    const TodoFields record = *ParseTodo(block);
    const std::optional<long> status = ReceivedStatus(record.text[TODO_STATUS]);
    const std::optional<long> importance = ReceivedImportance(record.text[TODO_PRIORITY]);
    return SentAsIs(record.text[TODO_CONTENT], task.Subject()) && SentAsIs(record.text[TODO_NOTE], task.Body()) &&
           (!status || *status == task.Status()) && (!importance || *importance == task.Importance()) &&
           DueDateSent(record.due) == DueDateSent(TaskDueDate(task.DueDate()));
}

} // namespace

const RecordFunctions TASK_RECORDS = {ReadTodo, BuildTodo, WriteTodo, SameTodo};
