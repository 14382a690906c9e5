// The to-do editor.
#include "Pim/Todo/ModifyTodo.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Frame/ByteGuard.h"
#include "Pim/Frame/LoggedRecord.h"
#include "Pim/Frame/SlotComboBox.h"
#include "Pim/Todo/TodoTable.h"
#include "platform/assertion.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The dates the calendar offers.
const QDate kFirstDate(1971, 1, 1);
const QDate kLastDate(2036, 12, 31);

// The bytes STATUS and PRIORITY hold, and DUEDATE.
constexpr std::size_t kShortFieldSize = 2;
constexpr std::size_t kDueDateSize = 11;

template <class Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

// A fixed-length text field: the text, then NULs up to size bytes.
bool WriteFixedField(DMCS *table, WORD field, const std::string &text, std::size_t size)
{
    std::string bytes = text.substr(0, size - 1);
    bytes.resize(size, '\0');
    return DMWrite(table, field, bytes.data(), DWORD(size)) >= 0;
}

} // namespace

TModifyTodoForm::TModifyTodoForm(QWidget *parent) : TRecordEditor(parent)
{
    setObjectName("ModifyTodoForm");

    TodoPageControl = Named(new QTabWidget(this), "TodoPageControl");
    GeneralTodo = Named(new QWidget, "GeneralTodo");
    NoteTodo = Named(new QWidget, "NoteTodo");
    TodoPageControl->addTab(GeneralTodo, QString());
    TodoPageControl->addTab(NoteTodo, QString());

    PriorityLabel = Named(new QLabel(GeneralTodo), "PriorityLabel");
    PriorityGroup = new QButtonGroup(this);
    PriorityGroup->setExclusive(true);
    QToolButton **priorities[] = {&P1, &P2, &P3, &P4, &P5};
    auto *priorityRow = new QHBoxLayout;
    for (int digit = 1; digit <= 5; ++digit) {
        auto *button = new QToolButton(GeneralTodo);
        button->setObjectName(QStringLiteral("P%1").arg(digit));
        button->setText(QString::number(digit));
        button->setCheckable(true);
        button->setFixedWidth(32);
        PriorityGroup->addButton(button, digit);
        priorityRow->addWidget(button);
        *priorities[digit - 1] = button;
    }
    priorityRow->addStretch();
    P3->setChecked(true);
    ContentLabel = Named(new QLabel(GeneralTodo), "ContentLabel");
    ContentMemo = Named(new QPlainTextEdit(GeneralTodo), "ContentMemo");
    ContentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ContentMemo->setTabChangesFocus(true);
    m_contentGuard = new Cp936ByteGuard(ContentMemo, TODO_TEXT_MAX);
    StatusLabel = Named(new QLabel(GeneralTodo), "StatusLabel");
    StatusBox = Named(new QComboBox(GeneralTodo), "StatusBox");
    DuedateLabel = Named(new QLabel(GeneralTodo), "DuedateLabel");
    NoneRadioButton = Named(new QRadioButton(GeneralTodo), "NoneRadioButton");
    NoneRadioButton->setChecked(true);
    DateRadioButton = Named(new QRadioButton(GeneralTodo), "DateRadioButton");
    MonthCalendar = Named(new QCalendarWidget(GeneralTodo), "MonthCalendar");
    MonthCalendar->setDateRange(kFirstDate, kLastDate);
    MonthCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    PriorityLabel->setBuddy(P1);
    ContentLabel->setBuddy(ContentMemo);
    StatusLabel->setBuddy(StatusBox);
    DuedateLabel->setBuddy(NoneRadioButton);

    auto *general = new QGridLayout(GeneralTodo);
    general->addWidget(PriorityLabel, 0, 0);
    general->addLayout(priorityRow, 0, 1);
    general->addWidget(ContentLabel, 1, 0, Qt::AlignTop);
    general->addWidget(ContentMemo, 1, 1);
    general->addWidget(StatusLabel, 2, 0);
    general->addWidget(StatusBox, 2, 1);
    general->addWidget(DuedateLabel, 3, 0);
    auto *dueRow = new QHBoxLayout;
    dueRow->addWidget(NoneRadioButton);
    dueRow->addWidget(DateRadioButton);
    dueRow->addStretch();
    general->addLayout(dueRow, 3, 1);
    general->addWidget(MonthCalendar, 4, 0, 1, 2);
    general->setRowStretch(1, 1);

    NoteLabel = Named(new QLabel(NoteTodo), "NoteLabel");
    NoteMemo = Named(new QPlainTextEdit(NoteTodo), "NoteMemo");
    NoteMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    NoteMemo->setTabChangesFocus(true);
    m_noteGuard = new Cp936ByteGuard(NoteMemo, TODO_TEXT_MAX);
    NoteLabel->setBuddy(NoteMemo);
    auto *notePage = new QVBoxLayout(NoteTodo);
    notePage->addWidget(NoteLabel);
    notePage->addWidget(NoteMemo, 1);

    // Beyond the right edge: not seen, yet reached with Tab and pressed
    // from the keyboard, to add several to-dos in a row.
    New = Named(new QPushButton(this), "New");

    AppendTodo = Named(new QAction(this), "AppendTodo");
    EditTodo = Named(new QAction(this), "EditTodo");
    SetStartTodo = Named(new QAction(this), "SetStartTodo");

    LayOut(TodoPageControl)->setContentsMargins(8, 8, 8, 8);
    setFixedSize(412, 442);
    New->setGeometry(424, 8 + 2 * (OK->sizeHint().height() + 6), OK->sizeHint().width(), OK->sizeHint().height());
    setTabOrder(Cancel, New);

    connect(ContentMemo, &QPlainTextEdit::textChanged, this, &TModifyTodoForm::ContentMemoChange);
    connect(NoteMemo, &QPlainTextEdit::textChanged, this, &TModifyTodoForm::NoteMemoChange);
    connect(StatusBox, &QComboBox::currentIndexChanged, this, &TModifyTodoForm::UpdateSaving);
    connect(MonthCalendar, &QCalendarWidget::clicked, this, &TModifyTodoForm::MonthCalendarClick);
    connect(New, &QPushButton::clicked, this, &TModifyTodoForm::NewClick);
    connect(AppendTodo, &QAction::triggered, this, &TModifyTodoForm::AppendTodoExecute);
    connect(EditTodo, &QAction::triggered, this, &TModifyTodoForm::EditTodoExecute);
    connect(SetStartTodo, &QAction::triggered, this, &TModifyTodoForm::SetStartTodoExecute);
}

void TModifyTodoForm::FormShow()
{
    const std::pair<QWidget *, int> captions[] = {
        {GroupLabel, STR_CATEGORY},       {OK, STR_OK},
        {Cancel, STR_CANCEL},             {New, STR_NEW},
        {ContentLabel, STR_CONTENT},      {StatusLabel, STR_TODO_STATUS},
        {DuedateLabel, STR_TODO_DUE_DATE}, {PriorityLabel, STR_TODO_PRIORITY},
        {NoneRadioButton, STR_TODO_NO_DUE_DATE}, {DateRadioButton, STR_TODO_DUE_ON},
        {NoteLabel, STR_TODO_NOTE},
    };
    for (const auto &[control, id] : captions)
        control->setProperty("text", Strings.Text(id));
    TodoPageControl->setTabText(0, Strings.Text(STR_TODO_GENERAL_TAB));
    TodoPageControl->setTabText(1, Strings.Text(STR_TODO_NOTE));
    Saved = false;

    StatusBox->clear();
    for (int status = 0; status < giTodoStatus_Cnt; ++status)
        StatusBox->addItem(Strings.Text(STR_TODO_NOT_STARTED + status));
    GroupBox->SelectId(GroupID);

    if (m_mode != EDIT_TODO) {
        SetStartTodo->trigger();
        return;
    }
    ContentMemo->setFocus();
    m_loaded = false;
    DMSession session;
    if (!OpenTodoTable(session, ModuleFolder, TODO_BY_ID))
        return;
    DMCS *todos = session.Handle();
    if (!ZELKOR_CHECK_AS(DMSeek(todos, RecordNo, DMSEEK_SET) >= 0, "CHKAssert >= 0"))
        return;
    const std::optional<std::string> content = ReadCp936Field(todos, TODO_CONTENT);
    const std::optional<std::string> note = ReadCp936Field(todos, TODO_NOTE);
    if (!ZELKOR_CHECK_AS(content && note, "CHKAssert >= 0"))
        return;
    m_contentGuard->Load(*content);
    m_noteGuard->Load(*note);
    // An unknown letter selects no status: one must be chosen before a save.
    StatusBox->setCurrentIndex(StatusNumber(ReadCp936Field(todos, TODO_STATUS).value_or("")).value_or(-1));
    const std::string priority = ReadCp936Field(todos, TODO_PRIORITY).value_or("");
    if (!priority.empty() && priority[0] >= '1' && priority[0] <= '5')
        PriorityGroup->button(priority[0] - '0')->setChecked(true);
    const std::optional<DueDate> due = ParseDueDate(ReadCp936Field(todos, TODO_DUEDATE).value_or(""));
    const QDate date = due ? QDate(due->year, due->month, due->day) : QDate();
    // "-", "    -     " and anything that names no date the calendar offers open as no due date.
    const bool dated = date.isValid() && date >= kFirstDate && date <= kLastDate;
    (dated ? DateRadioButton : NoneRadioButton)->setChecked(true);
    MonthCalendar->setSelectedDate(dated ? date : QDate::currentDate());
    m_loaded = true;
    UpdateSaving();
}

void TModifyTodoForm::SetStartTodoExecute()
{
    TodoPageControl->setCurrentWidget(GeneralTodo);
    P3->setChecked(true);
    m_contentGuard->Load("");
    StatusBox->setCurrentIndex(0);
    ZELKOR_CHECK_AS(StatusBox->currentIndex() != -1, "-1!=StatusBox->ItemIndex");
    NoneRadioButton->setChecked(true);
    MonthCalendar->setSelectedDate(QDate::currentDate());
    m_noteGuard->Load("");
    ContentMemo->setFocus();
    UpdateSaving();
}

void TModifyTodoForm::UpdateSaving()
{
    EnableSaving(StatusBox->currentIndex() >= 0 &&
                 !(ContentMemo->toPlainText().isEmpty() && NoteMemo->toPlainText().isEmpty()));
}

void TModifyTodoForm::EnableSaving(bool enabled)
{
    OK->setEnabled(enabled);
    New->setEnabled(enabled);
}

void TModifyTodoForm::ContentMemoChange()
{
    UpdateSaving();
}

void TModifyTodoForm::NoteMemoChange()
{
    UpdateSaving();
}

void TModifyTodoForm::MonthCalendarClick()
{
    DateRadioButton->setChecked(true);
}

void TModifyTodoForm::TrimTodoNoteMemo()
{
    UpdateSaving();
}

void TModifyTodoForm::TrimContentMemo()
{
    if (ContentMemo->toPlainText() == QStringLiteral(" "))
        m_contentGuard->SetText(QString());
    UpdateSaving();
}

TModifyTodoForm::Values TModifyTodoForm::Shown(uint16_t keep) const
{
    Values values;
    values.content = m_contentGuard->Bytes();
    values.note = m_noteGuard->Bytes();
    const int status = StatusBox->currentIndex();
    if (status >= 0 && status < giTodoStatus_Cnt)
        values.status = std::string(1, TODO_STATUS_LETTERS[status]);
    if (const int digit = PriorityGroup->checkedId(); digit >= 1 && digit <= 5)
        values.priority = std::string(1, char('0' + digit));
    if (NoneRadioButton->isChecked()) {
        values.dueDate = std::string(NO_DUE_DATE);
    } else {
        const QDate date = MonthCalendar->selectedDate();
        values.dueDate = DueDateText({date.year(), date.month(), date.day()});
    }
    values.group = ChosenGroup(keep);
    return values;
}

bool TModifyTodoForm::Save(int captionId, int textId)
{
    (m_mode == EDIT_TODO ? EditTodo : AppendTodo)->trigger();
    if (!LastResult)
        ShowMessageBox(this, Strings.Text(textId), Strings.Text(captionId), MessageButtons::Ok, MessageIcon::Warning);
    return LastResult;
}

void TModifyTodoForm::OKClick()
{
    TrimTodoNoteMemo();
    TrimContentMemo();
    if (!Save(STR_TODO_NOT_SAVED_CAPTION, STR_TODO_NOT_SAVED))
        return;
    Saved = true;
    accept();
}

void TModifyTodoForm::NewClick()
{
    if (!Save(STR_NOTE_NOT_SAVED_CAPTION, STR_NOTE_NOT_SAVED))
        return;
    SetStartTodo->trigger();
    m_mode = NEW_TODO;
    Saved = true;
}

void TModifyTodoForm::AppendTodoExecute()
{
    LastResult = false;
    const Values values = Shown(GROUP_UNFILED);
    if (values.status.empty() || values.content.size() > TODO_TEXT_MAX || values.note.size() > TODO_TEXT_MAX)
        return;
    DMSession session;
    if (!OpenTodoTable(session, ModuleFolder, TODO_BY_ID))
        return;
    const long record = AppendLoggedRecord(session, ModuleFolder, TODO_UNIQUEID, [&](DMCS *todos) {
        return WriteCp936Field(todos, TODO_CONTENT, values.content) && WriteCp936Field(todos, TODO_NOTE, values.note) &&
               WriteFixedField(todos, TODO_STATUS, values.status, kShortFieldSize) &&
               DMWrite(todos, TODO_GROUP, &values.group, sizeof values.group) >= 0 &&
               WriteFixedField(todos, TODO_PRIORITY, values.priority, kShortFieldSize) &&
               WriteFixedField(todos, TODO_DUEDATE, values.dueDate, kDueDateSize);
    });
    EndAppend(session, record);
}

void TModifyTodoForm::EditTodoExecute()
{
    LastResult = false;
    if (!m_loaded)
        return;
    DMSession session;
    if (!OpenTodoTable(session, ModuleFolder, TODO_BY_ID))
        return;
    DMCS *todos = session.Handle();
    const long record = DMSeek(todos, RecordNo, DMSEEK_SET);
    if (!ZELKOR_CHECK_AS(record >= 0, "CHKAssert >= 0"))
        return;
    const std::optional<std::string> content = ReadCp936Field(todos, TODO_CONTENT);
    const std::optional<std::string> note = ReadCp936Field(todos, TODO_NOTE);
    const std::optional<std::string> status = ReadCp936Field(todos, TODO_STATUS);
    const std::optional<std::string> priority = ReadCp936Field(todos, TODO_PRIORITY);
    const std::optional<std::string> dueDate = ReadCp936Field(todos, TODO_DUEDATE);
    uint16_t storedGroup = 0;
    DWORD length = sizeof storedGroup;
    if (!ZELKOR_CHECK_AS(content && note && status && priority && dueDate &&
                             DMRead(todos, TODO_GROUP, &storedGroup, &length) >= 0,
                         "CHKAssert >= 0"))
        return;
    ResultRecord = record;
    const Values values = Shown(storedGroup);
    if (values.status.empty())
        return;
    const bool contentChanged = values.content != *content;
    const bool noteChanged = values.note != *note;
    if (!contentChanged && !noteChanged && values.status == *status && values.priority == *priority &&
        values.dueDate == *dueDate && values.group == storedGroup) {
        LastResult = true;
        return;
    }
    if ((contentChanged && values.content.size() > TODO_TEXT_MAX) || (noteChanged && values.note.size() > TODO_TEXT_MAX))
        return;
    // A text left as it was is not written again: it may fill its field without a NUL.
    LastResult = RewriteLoggedRecord(todos, ModuleFolder, TODO_UNIQUEID, [&](DMCS *table) {
        return (!contentChanged || WriteCp936Field(table, TODO_CONTENT, values.content)) &&
               (!noteChanged || WriteCp936Field(table, TODO_NOTE, values.note)) &&
               WriteFixedField(table, TODO_STATUS, values.status, kShortFieldSize) &&
               WriteFixedField(table, TODO_PRIORITY, values.priority, kShortFieldSize) &&
               DMWrite(table, TODO_GROUP, &values.group, sizeof values.group) >= 0 &&
               WriteFixedField(table, TODO_DUEDATE, values.dueDate, kDueDateSize);
    });
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "CHKAssert >= 0");
}
