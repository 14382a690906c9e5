// The to-do editor.
#include "Pim/Todo/ModifyTodo.h"

#include "Pim/Frame/ByteGuard.h"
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
// Both ends belong to the range. FormShow opens a stored date outside it, such as 1 January 2037,
// as no due date.
const QDate kLastDate(2036, 12, 31);

// Returns the widget with its own type, so that a control can be created, named and assigned in
// one expression.
template <class Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Builds the controls without captions; FormShow fills in the texts and the status choices. The
// signals are connected last, so setting up the controls does not run the slots.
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
    // The addresses of the members, so that the loop can fill them: digit 3 sets priorities[2],
    // which is P3.
    QToolButton **priorities[] = {&P1, &P2, &P3, &P4, &P5};
    auto *priorityRow = new QHBoxLayout;
    for (int digit = 1; digit <= 5; ++digit) {
        auto *button = new QToolButton(GeneralTodo);
        button->setObjectName(QStringLiteral("P%1").arg(digit));
        button->setText(QString::number(digit));
        button->setCheckable(true);
        button->setFixedWidth(32);
        // The group id is the digit itself. FormShow finds the button by it and Shown turns the
        // checked id back into the stored character.
        PriorityGroup->addButton(button, digit);
        priorityRow->addWidget(button);
        *priorities[digit - 1] = button;
    }
    priorityRow->addStretch();
    P3->setChecked(true);
    ContentLabel = Named(new QLabel(GeneralTodo), "ContentLabel");
    ContentMemo = Named(new QPlainTextEdit(GeneralTodo), "ContentMemo");
    ContentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab has to leave the memo instead of typing a tab character, or the keyboard could not get
    // from here to the buttons.
    ContentMemo->setTabChangesFocus(true);
    // Text goes into the memo through the guard's Load and comes out for saving through Bytes. Its
    // limit is the one the store checks before it writes a text.
    m_contentGuard = new Cp936ByteGuard(ContentMemo, TODO_TEXT_MAX);
    StatusLabel = Named(new QLabel(GeneralTodo), "StatusLabel");
    StatusBox = Named(new QComboBox(GeneralTodo), "StatusBox");
    DuedateLabel = Named(new QLabel(GeneralTodo), "DuedateLabel");
    // The two due date buttons have the same parent, so Qt makes them exclusive: checking one
    // clears the other, and the code sets just the one it wants.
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

    // The three actions carry the work. Their slots run inside trigger(), so LastResult is already
    // set when Save reads it after the call.
    AppendTodo = Named(new QAction(this), "AppendTodo");
    EditTodo = Named(new QAction(this), "EditTodo");
    SetStartTodo = Named(new QAction(this), "SetStartTodo");

    LayOut(TodoPageControl)->setContentsMargins(8, 8, 8, 8);
    // New starts at x 424, 12 pixels past this width, and the fixed size keeps the window from
    // being widened until it shows. With an OK button 24 pixels high, its y is 8 + 2 * (24 + 6) =
    // 68.
    setFixedSize(412, 442);
    New->setGeometry(424, 8 + 2 * (OK->sizeHint().height() + 6), OK->sizeHint().width(), OK->sizeHint().height());
    setTabOrder(Cancel, New);

    connect(ContentMemo, &QPlainTextEdit::textChanged, this, &TModifyTodoForm::ContentMemoChange);
    connect(NoteMemo, &QPlainTextEdit::textChanged, this, &TModifyTodoForm::NoteMemoChange);
    // This also fires while FormShow clears and refills the box, so UpdateSaving has to cope with
    // index -1.
    connect(StatusBox, &QComboBox::currentIndexChanged, this, &TModifyTodoForm::UpdateSaving);
    // Connected to clicked and not to a change of selection: FormShow and SetStartTodoExecute set
    // the calendar's date from code, and that must not switch to a due date.
    connect(MonthCalendar, &QCalendarWidget::clicked, this, &TModifyTodoForm::MonthCalendarClick);
    connect(New, &QPushButton::clicked, this, &TModifyTodoForm::NewClick);
    connect(AppendTodo, &QAction::triggered, this, &TModifyTodoForm::AppendTodoExecute);
    connect(EditTodo, &QAction::triggered, this, &TModifyTodoForm::EditTodoExecute);
    connect(SetStartTodo, &QAction::triggered, this, &TModifyTodoForm::SetStartTodoExecute);
}

// Prepares the dialog for one showing. Captions, statuses and category come first, for both modes;
// then a new to-do gets the blank form and an edited one its stored values.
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
    // Labels and buttons share no base class with setText, but both have a text property, so one
    // loop serves them.
    for (const auto &[control, id] : captions)
        control->setProperty("text", Strings.Text(id));
    TodoPageControl->setTabText(0, Strings.Text(STR_TODO_GENERAL_TAB));
    TodoPageControl->setTabText(1, Strings.Text(STR_TODO_NOTE));
    Saved = false;

    // Emptied first, or a second showing would list the statuses twice.
    StatusBox->clear();
    // The index in the box is the status number, which Shown uses to pick the letter. The string
    // ids of the statuses must therefore follow one another in that order.
    for (int status = 0; status < giTodoStatus_Cnt; ++status)
        StatusBox->addItem(Strings.Text(STR_TODO_NOT_STARTED + status));
    GroupBox->SelectId(GroupID);

    if (m_mode != EDIT_TODO) {
        SetStartTodo->trigger();
        return;
    }
    ContentMemo->setFocus();
    const std::optional<TodoRecord> stored = ReadTodoRecord(ModuleFolder, RecordNo);
    // When the to-do cannot be read, this stays false and EditTodoExecute refuses to save, so the
    // warning appears instead of the record being overwritten.
    m_loaded = stored.has_value();
    if (!stored)
        return;
    // Kept as it was read, because the rewrite compares the form with it to find what changed.
    m_stored = *stored;
    m_contentGuard->Load(m_stored.content);
    m_noteGuard->Load(m_stored.note);
    // An unknown letter selects no status: one must be chosen before a save.
    StatusBox->setCurrentIndex(StatusNumber(m_stored.status).value_or(-1));
    const std::string &priority = m_stored.priority;
    // Button ids start at 1, so the character '4' gives id 4. Anything but 1 to 5 leaves the
    // checked button as it is.
    if (!priority.empty() && priority[0] >= '1' && priority[0] <= '5')
        PriorityGroup->button(priority[0] - '0')->setChecked(true);
    const std::optional<DueDate> due = ParseDueDate(m_stored.dueDate);
    const QDate date = due ? QDate(due->year, due->month, due->day) : QDate();
    // "-", "    -     " and anything that names no date the calendar offers open as no due date.
    const bool dated = date.isValid() && date >= kFirstDate && date <= kLastDate;
    (dated ? DateRadioButton : NoneRadioButton)->setChecked(true);
    // Without a due date the calendar shows today, but Shown ignores it while NoneRadioButton is
    // checked.
    MonthCalendar->setSelectedDate(dated ? date : QDate::currentDate());
    // Called outright because the signals may stay silent: choosing status 0, already current
    // after the filling, changes no index.
    UpdateSaving();
}

// Blanks the form for a new to-do, on opening and again after New. The category is left alone, so
// several to-dos added in a row stay in the chosen one.
void TModifyTodoForm::SetStartTodoExecute()
{
    TodoPageControl->setCurrentWidget(GeneralTodo);
    P3->setChecked(true);
    m_contentGuard->Load("");
    StatusBox->setCurrentIndex(0);
    // Index 0 does not take in an empty box, which would stay at -1. FormShow must therefore have
    // filled in the statuses before this action runs.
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

// Leaves the note as it was typed and just works out again whether saving is possible.
void TModifyTodoForm::TrimTodoNoteMemo()
{
    UpdateSaving();
}

// Empties the text when it is exactly one space; two spaces, or a space with other characters,
// stay.
void TModifyTodoForm::TrimContentMemo()
{
    if (ContentMemo->toPlainText() == QStringLiteral(" "))
        m_contentGuard->SetText(QString());
    UpdateSaving();
}

TodoRecord TModifyTodoForm::Shown(uint16_t keep) const
{
    TodoRecord values;
    values.content = m_contentGuard->Bytes();
    values.note = m_noteGuard->Bytes();
    const int status = StatusBox->currentIndex();
    // With no status chosen the field stays empty, and the store refuses such a record.
    if (status >= 0 && status < giTodoStatus_Cnt)
        values.status = std::string(1, TODO_STATUS_LETTERS[status]);
    // checkedId is -1 when no button is checked, and the priority then stays empty. Id 3 gives
    // "3".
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

// Runs the action for the mode and hands on the result it left in LastResult. OK and New pass
// their own caption and text for the warning.
bool TModifyTodoForm::Save(int captionId, int textId)
{
    (m_mode == EDIT_TODO ? EditTodo : AppendTodo)->trigger();
    if (!LastResult)
        ShowMessageBox(this, Strings.Text(textId), Strings.Text(captionId), MessageButtons::Ok, MessageIcon::Warning);
    return LastResult;
}

void TModifyTodoForm::OKClick()
{
    // The trimming comes before Save, because the save reads the memos as they stand.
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
    // Changed only after the save. In edit mode the first press of New thus rewrites the opened
    // to-do, and later presses append; changed earlier, the edit would be added as a second to-do.
    m_mode = NEW_TODO;
    // The dialog stays open here, so this records that something was saved even if the next to-do
    // is then cancelled.
    Saved = true;
}

void TModifyTodoForm::AppendTodoExecute()
{
    // Failure is assumed first, so a result left from an earlier save cannot pass for this one.
    LastResult = false;
    EndAppend(AppendTodoRecord(ModuleFolder, Shown(GROUP_UNFILED)));
}

void TModifyTodoForm::EditTodoExecute()
{
    LastResult = false;
    if (!m_loaded)
        return;
    // A rewrite keeps the record number, so the result is the record that was opened.
    ResultRecord = RecordNo;
    // The stored category is handed in as the one to keep when none is chosen. An unchanged to-do
    // gives true, so OK still closes the dialog.
    LastResult = RewriteTodoRecord(ModuleFolder, RecordNo, m_stored, Shown(m_stored.group));
}
