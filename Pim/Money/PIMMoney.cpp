// The expense frame.
#include "Pim/Money/PIMMoney.h"

#include "Pim/Data/ColumnWidths.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Frame/PanelSplitter.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "platform/assertion.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// In the order of kMoneyColumnFields and of the cells ReadMoneyRows fills; moving one here means
// moving it in both other places.
const char *const kColumnCaptions[MONEY_COLUMNS] = {"日期", "种类", "付款方式", "金额", "货币", "群组", "地点"};

QLabel *NewLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// Builds the widgets, actions and connections only. Captions, column widths and the entries of the
// boxes come with SetMoneyExecute, the rows with MoneyStartExecute.
TMoney::TMoney(QWidget *parent) : TModuleFrame(PIM_MONEY, parent)
{
    MoneyPanel = new QWidget(this);
    MoneyPanel->setObjectName("MoneyPanel");
    MoneyTopPanel = new QWidget(MoneyPanel);
    MoneyTopPanel->setObjectName("MoneyTopPanel");
    MoneyStaticText = NewLabel(MoneyTopPanel, "MoneyStaticText");
    auto *title = new QHBoxLayout(MoneyTopPanel);
    title->setContentsMargins(0, 0, 0, 0);
    title->addWidget(MoneyStaticText);
    MoneyGroupPanel = new QWidget(MoneyPanel);
    MoneyGroupPanel->setObjectName("MoneyGroupPanel");
    MoneyGroupLabel = NewLabel(MoneyGroupPanel, "MoneyGroupLabel");
    MoneyGroupBox = new TSlotComboBox(MoneyGroupPanel);
    MoneyGroupBox->setObjectName("MoneyGroupBox");
    MoneyGroupLabel->setBuddy(MoneyGroupBox);
    auto *group = new QHBoxLayout(MoneyGroupPanel);
    group->setContentsMargins(0, 0, 0, 0);
    group->addWidget(MoneyGroupLabel);
    group->addWidget(MoneyGroupBox);
    auto *top = new QHBoxLayout(MoneyPanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(MoneyTopPanel);
    top->addStretch();
    top->addWidget(MoneyGroupPanel);

    MoneyView = new TReportList(this);
    MoneyView->setObjectName("MoneyView");
    MoneyView->viewport()->setCursor(Qt::PointingHandCursor);
    ShowMoneyPanel = new QWidget(this);
    ShowMoneyPanel->setObjectName("ShowMoneyPanel");
    MoneyShowMemo = new QPlainTextEdit(ShowMoneyPanel);
    MoneyShowMemo->setObjectName("MoneyShowMemo");
    MoneyShowMemo->setReadOnly(true);
    MoneyShowMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *remark = new QVBoxLayout(ShowMoneyPanel);
    remark->setContentsMargins(0, 0, 0, 0);
    remark->addWidget(MoneyShowMemo);
    MoneySplitter = new TPanelSplitter(MoneyView, ShowMoneyPanel, this);
    MoneySplitter->setObjectName("MoneySplitter");

    // The bottom bar scrolls sideways when the window is too narrow for it.
    PageScroller1 = new QScrollArea(this);
    PageScroller1->setObjectName("PageScroller1");
    PageScroller1->setFrameShape(QFrame::NoFrame);
    PageScroller1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageScroller1->setWidgetResizable(true);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    MoneySumPanel = new QWidget;
    MoneySumPanel->setObjectName("MoneySumPanel");
    Button3 = new QPushButton(MoneySumPanel);
    Button3->setObjectName("Button3");
    Label7 = NewLabel(MoneySumPanel, "Label7");
    ComboBox1 = new TSlotComboBox(MoneySumPanel);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMinimumContentsLength(8);
    Label7->setBuddy(ComboBox1);
    Label4 = NewLabel(MoneySumPanel, "Label4");
    auto *sum = new QHBoxLayout(MoneySumPanel);
    sum->setContentsMargins(4, 2, 4, 2);
    sum->addWidget(Button3);
    sum->addSpacing(12);
    sum->addWidget(Label7);
    sum->addWidget(ComboBox1);
    sum->addSpacing(12);
    sum->addWidget(Label4);
    sum->addStretch();
    PageScroller1->setWidget(MoneySumPanel);
    // Must come after the layout has its widgets, since the height is taken from their size hints.
    PageScroller1->setFixedHeight(MoneySumPanel->sizeHint().height());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MoneyPanel);
    // Only the splitter stretches, so spare height goes to the list and the remark, not to the two
    // bars.
    layout->addWidget(MoneySplitter, 1);
    layout->addWidget(PageScroller1);

    ShowMoney = NewFrameAction(this, "ShowMoney");
    UpdateAll = NewFrameAction(this, "UpdateAll");
    UpdateCombo1 = NewFrameAction(this, "UpdateCombo1");
    // Named for the module's other frames; nothing here runs them.
    SetGroupBox = NewFrameAction(this, "SetGroupBox");
    SetGroupBox->setEnabled(false);
    DoEditGroup = NewFrameAction(this, "DoEditGroup");
    DoEditGroup->setEnabled(false);
    connect(ShowMoney, &QAction::triggered, this, &TMoney::ShowMoneyExecute);
    connect(UpdateAll, &QAction::triggered, this, &TMoney::UpdateAllExecute);
    connect(UpdateCombo1, &QAction::triggered, this, &TMoney::UpdateCombo1Execute);

    // activated is sent only when a person picks an entry. Filling a box or resetting its index in
    // code therefore starts no fill, which ShowMoneyExecute relies on when it clears the type
    // filter.
    connect(MoneyGroupBox, &QComboBox::activated, this, &TMoney::MoneyGroupBoxChange);
    connect(ComboBox1, &QComboBox::activated, this, &TMoney::ComboBox1Change);
    connect(MoneyView, &TReportList::ColumnClicked, this, &TMoney::MoneyViewColumnClick);
    connect(MoneyView, &TReportList::MouseDown, this, &TMoney::MoneyViewMouseDown);
    connect(Button3, &QPushButton::clicked, this, &TMoney::ShowMoneyExecute);
}

void TMoney::SetMoneyExecute()
{
    MoneyStaticText->setText("开销");
    MoneyGroupLabel->setText("群组");
    Label7->setText("过滤");
    const std::pair<QAction *, const char *> captions[] = {{New, "新增"}, {Delete, "删除"}, {Edit, "编辑"}};
    for (const auto &[action, caption] : captions) {
        action->setText(caption);
        action->setToolTip(caption);
    }
    Button3->setText("显示全部");

    // One width for each column and, after them, that of the remark panel at index MONEY_COLUMNS.
    // MoneyEndExecute writes them in the same order.
    const std::vector<int32_t> widths = ReadColumnWidths(ModuleFolder / SIZE_FILE_NAME, PIM_MONEY);
    QStringList columnCaptions;
    for (const char *caption : kColumnCaptions)
        columnCaptions << caption;
    // Painting is off while the columns and the panel change width, so no state in between is
    // drawn.
    MoneyView->setUpdatesEnabled(false);
    MoneyView->SetColumns(columnCaptions, widths);
    MoneySplitter->SetPanelWidth(widths[MONEY_COLUMNS]);
    MoneyView->setUpdatesEnabled(true);
    MoneyView->setFocus();

    std::error_code error;
    // A folder that exists already is no error here. Any other failure is not looked at, but
    // leaves the files below unwritten. Only the last level is created, so the parent must exist.
    fs::create_directory(ModuleFolder, error);
    // Has to come before the boxes are filled, because both read files that this may only now
    // create.
    ZELKOR_CHECK_AS(WriteMissingMoneyDefaults(ModuleFolder), "fp != NULL");

    UpdateAll->trigger();
    FillGroupBox();
    MoneyShowMemo->clear();
}

void TMoney::UpdateAllExecute()
{
    // Goes through the action, so whatever is connected to UpdateCombo1 runs too.
    UpdateCombo1->trigger();
}

void TMoney::UpdateCombo1Execute()
{
    ComboBox1->SetEntries(ExpenseTypeEntries(ReadMoneyTypeNames(ModuleFolder).types));
}

void TMoney::FillGroupBox()
{
    // Table and box are emptied first, so after a failed read no category of an earlier folder
    // stays behind. FillMoneyList then finds no entry selected and applies no category filter.
    m_groupTable = {};
    MoneyGroupBox->SetEntries({});
    const SettingsRead read = ReadGroupTable(ModuleFolder / GROUP_FILE_NAME, m_groupTable);
    if (read != SettingsRead::Whole && read != SettingsRead::Short)
        return;
    MoneyGroupBox->SetEntries(CategoryEntries(m_groupTable, PIM_MONEY, {}, true));
    // Entry 0 stands for all categories: MoneyGroupBoxChange shows everything for it, and
    // FillMoneyList filters only from entry 1 on.
    MoneyGroupBox->setCurrentIndex(0);
}

void TMoney::MoneyStartExecute()
{
    MoneyView->ClearRows();
    Label4->clear();
    // Triggers the action, which shows every expense by date, limited only by the category
    // selected in the box.
    ShowMoney->trigger();
}

void TMoney::ShowMoneyExecute()
{
    // Showing all ends the type filter; the category filter stays.
    ComboBox1->setCurrentIndex(-1);
    FillMoneyList(MoneyByDate());
}

// Every fill of the list ends up here. The listing sets the order and perhaps a key, and the
// filters are read from the two boxes each time. So a listing of one type still respects the
// chosen category, and a new order keeps both filters.
void TMoney::FillMoneyList(const MoneyListing &listing)
{
    MoneyFilter filter;
    // Leaves out entry 0 as well as -1, the index of a box with nothing selected.
    if (MoneyGroupBox->currentIndex() > 0)
        filter.group = MoneyGroupBox->SelectedId();
    // The ids in this box come from ExpenseTypeEntries and end at 39, so the cast to one byte
    // loses nothing.
    if (const std::optional<uint16_t> type = ComboBox1->SelectedId())
        filter.type = uint8_t(*type);
    MoneyNames names = ReadMoneyTypeNames(ModuleFolder);
    // Type names are read anew for each fill, but categories come from the table the box was
    // filled from, so the list and the box show the same names.
    names.groups = m_groupTable;
    // The old rows go before the new ones are read, written over their storage.
    ReportRowData rows = MoneyView->ClearRows();
    // The cells are copied into rows during the call, as the row passed in is reused for the next
    // record. The record id becomes the row's key, by which MoneyViewMouseDown later finds the
    // remark.
    const bool listed = ReadMoneyRows(ModuleFolder, listing, filter, names, [&rows](const MoneyRow &row) {
        for (const std::string &cell : row.cells)
            rows.AddCell(cell);
        rows.EndRow(long(row.id));
    });
    // Counted before the move below, after which rows no longer has to hold anything.
    const int count = rows.Rows();
    MoneyView->TakeRows(std::move(rows));
    // Without a table there is nothing to count either.
    if (listed)
        Label4->setText(QStringLiteral("全部 : %1 笔记录").arg(count));
    else
        Label4->clear();
}

void TMoney::MoneyGroupBoxChange()
{
    const std::optional<uint16_t> id = MoneyGroupBox->SelectedId();
    if (MoneyGroupBox->currentIndex() == 0 || !id) {
        // ShowMoney also clears the type box, so going back to all categories ends that filter
        // too, while picking a single category keeps it.
        ShowMoney->trigger();
        return;
    }
    FillMoneyList(MoneyOfGroup(*id));
    // The row whose remark was shown is no longer selected in the new list, so its text goes too.
    MoneyShowMemo->clear();
}

void TMoney::ComboBox1Change()
{
    // With no entry selected there is no id, and the list stays as it is.
    if (const std::optional<uint16_t> id = ComboBox1->SelectedId())
        FillMoneyList(MoneyOfType(uint8_t(*id)));
}

void TMoney::MoneyViewColumnClick(int column)
{
    // Keeps the column within the table that MoneyByColumn indexes without a check.
    if (column >= 0 && column < MONEY_COLUMNS)
        FillMoneyList(MoneyByColumn(column));
}

void TMoney::MoneyViewMouseDown()
{
    const int row = MoneyView->SelectedRow();
    if (row < 0)
        return;
    // Cleared before anything can fail, so the remark of another expense never stays beside the
    // new row.
    MoneyShowMemo->clear();
    std::error_code error;
    // A table that has gone since the fill is let pass without a failed check; the memo just stays
    // empty.
    if (!fs::exists(ModuleFolder / FindPIMModule(PIM_MONEY)->pszDatabase, error))
        return;
    // Undoes the cast to long made when the row was added. Where long has 32 bits, a large id is
    // negative in between and comes back unchanged.
    const std::optional<std::string> remark = ReadMoneyRemark(ModuleFolder, uint32_t(MoneyView->Rows().Key(row)));
    if (!ZELKOR_CHECK_AS(remark.has_value(), "lDBRetValue >= 0"))
        return;
    // The memo takes the stored LF line breaks as they are.
    MoneyShowMemo->setPlainText(remark->empty() ? QStringLiteral("没有备注") : Shown(*remark));
}

void TMoney::MoneyEndExecute()
{
    std::vector<int32_t> widths = MoneyView->ColumnWidths();
    // The panel's width goes last, at index MONEY_COLUMNS, where SetMoneyExecute looks for it.
    widths.push_back(MoneySplitter->PanelWidth());
    WriteColumnWidths(ModuleFolder / SIZE_FILE_NAME, widths);
}
