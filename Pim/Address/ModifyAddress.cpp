// The address editor.
#include "Pim/Address/ModifyAddress.h"

#include "Pim/Address/AddressStore.h"
#include "Pim/Address/AddressTexts.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/TypeLists.h"
#include "Pim/Frame/ByteGuard.h"
#include "Pim/Frame/ModuleFrame.h"
#include "Pim/Frame/SlotComboBox.h"
#include "platform/assertion.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The values index the pages array in the constructor, so their order must match the grids there.
enum Page { USER_PAGE, OFFICE_PAGE, HOME_PAGE };

// The text controls: control EditN, its label LabelN with its caption, the
// field it edits, its page, in the pages' order from the top.
struct TextControlSpec {
    // Control numbers start at 1, and Edit and Label numbers mostly differ within one row: Edit17
    // has Label18.
    int edit;
    int label;
    const char *caption;
    AddrField field;
    Page page;
};

// Each edit number from 1 to 28 appears once, and each label number from 1 to 29 once except 3,
// the category label. The constructor and the lookups by number depend on this; a repeated number
// would overwrite one control and leave another slot empty.
constexpr TextControlSpec kTextControls[] = {
    {2, 1, TXT_SURNAME_LABEL, ADDR_LASTNAME, USER_PAGE},
    {1, 2, TXT_GIVEN_NAME_LABEL, ADDR_FIRSTNAME, USER_PAGE},
    {3, 4, TXT_COMPANY, ADDR_COMPANY, USER_PAGE},
    {4, 5, TXT_TITLE, ADDR_TITLE, USER_PAGE},
    {17, 18, TXT_ADDRESS, ADDR_ADDRESS, OFFICE_PAGE},
    {18, 19, TXT_CITY, ADDR_CITY, OFFICE_PAGE},
    {19, 20, TXT_PROVINCE, ADDR_STATE, OFFICE_PAGE},
    {20, 21, TXT_POSTAL_CODE, ADDR_ZIPCODE, OFFICE_PAGE},
    {21, 22, TXT_COUNTRY, ADDR_COUNTRY, OFFICE_PAGE},
    {22, 23, TXT_PHONE1, ADDR_PHONE1, OFFICE_PAGE},
    {23, 24, TXT_PHONE2, ADDR_PHONE2, OFFICE_PAGE},
    {24, 25, TXT_PHONE3, ADDR_PHONE3, OFFICE_PAGE},
    {26, 26, TXT_EMAIL, ADDR_EMAIL, OFFICE_PAGE},
    {27, 27, TXT_WEB, ADDR_WEB, OFFICE_PAGE},
    {25, 28, TXT_OTHER1, ADDR_OTHER1, OFFICE_PAGE},
    {28, 29, TXT_OTHER2, ADDR_OTHER2, OFFICE_PAGE},
    {5, 6, TXT_ADDRESS, ADDR_HOMEADDRESS, HOME_PAGE},
    {6, 7, TXT_CITY, ADDR_HOMECITY, HOME_PAGE},
    {7, 8, TXT_PROVINCE, ADDR_HOMESTATE, HOME_PAGE},
    {8, 9, TXT_POSTAL_CODE, ADDR_HOMEZIPCODE, HOME_PAGE},
    {9, 10, TXT_COUNTRY, ADDR_HOMECOUNTRY, HOME_PAGE},
    {10, 11, TXT_PHONE1, ADDR_HOMEPHONE1, HOME_PAGE},
    {11, 12, TXT_PHONE2, ADDR_HOMEPHONE2, HOME_PAGE},
    {12, 13, TXT_PHONE3, ADDR_HOMEPHONE3, HOME_PAGE},
    {13, 14, TXT_EMAIL, ADDR_HOMEEMAIL, HOME_PAGE},
    {14, 15, TXT_WEB, ADDR_HOMEWEB, HOME_PAGE},
    {15, 16, TXT_OTHER3, ADDR_HOMEOTHER1, HOME_PAGE},
    {16, 17, TXT_OTHER4, ADDR_HOMEOTHER2, HOME_PAGE},
};

// The row count doubles as the highest edit number, which holds only while the numbers have no
// gaps.
constexpr int kEditCount = int(std::size(kTextControls));
constexpr int kLabelCount = 29;
constexpr int kCategoryLabel = 3;

// The labels of the custom titles of Custitle.typ's slots 1 to 4, and the
// most bytes a caption shows (the whole title is its tooltip).
constexpr int kCustomTitleLabels[] = {28, 29, 16, 17};
// Six bytes of code page 936 are three Chinese characters or six ASCII ones.
constexpr std::size_t kCustomTitleShown = 6;

// A multi-line edit one line high: Enter inserts a line break, as the
// handheld's fields hold them; Tab moves on.
QPlainTextEdit *NewOneLineEdit(QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->document()->setDocumentMargin(2);
    // The last 4 is the document margin of 2 above and below the line. With a line spacing of 15
    // and a frame of 1 the height is 15 + 2 + 4 = 21.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() + 2 * edit->frameWidth() + 4);
    return edit;
}

} // namespace

// Builds the controls first, by number, and lays them out afterwards from kTextControls. Labels
// and edits start as children of the form, and the layouts move them to their pages. Captions and
// values wait for FormShow.
TModifyAddressForm::TModifyAddressForm(QWidget *parent)
    : TRecordEditor(parent, {"Button2", "Button3", "Label3", "ComboBox1"})
{
    setObjectName("ModifyAddressForm");

    HomePage = new QTabWidget(this);
    HomePage->setObjectName("HomePage");
    UserPage = new QWidget;
    UserPage->setObjectName("UserPage");
    OfficePage = new QWidget;
    OfficePage->setObjectName("OfficePage");
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName("TabSheet3");
    NotePage = new QWidget;
    NotePage->setObjectName("NotePage");
    // The order of the tabs is also the order of the shows array below, which is indexed by tab
    // number.
    for (QWidget *page : {UserPage, OfficePage, TabSheet3, NotePage})
        HomePage->addTab(page, QString());

    for (int number = 1; number <= kLabelCount; ++number) {
        if (number == kCategoryLabel) {
            // The base's category label takes slot 2, so that LabelControl(3) finds it and the
            // later labels keep number - 1 as their index.
            m_labels.push_back(GroupLabel);
            continue;
        }
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label%1").arg(number));
        m_labels.push_back(label);
    }
    // Sized beforehand because the specs are not in number order: the first one is Edit2 and goes
    // to slot 1. Appending would break EditControl.
    m_controls.resize(kEditCount);
    for (const TextControlSpec &spec : kTextControls) {
        QPlainTextEdit *edit = NewOneLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(spec.edit));
        // The guard's limit comes from the field's length in the schema less its NUL, so a text
        // that keeps to it fits when the store writes it.
        m_controls[spec.edit - 1] = {edit, new Cp936ByteGuard(edit, AddressTextLimit(spec.field)), spec.field};
        LabelControl(spec.label)->setBuddy(edit);
    }
    Memo1 = new QPlainTextEdit(NotePage);
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Memo1 follows the numbered edits at index 28. Loading and saving reach it through
    // m_controls, but EditControl does not.
    m_controls.push_back({Memo1, new Cp936ByteGuard(Memo1, AddressTextLimit(ADDR_NOTE)), ADDR_NOTE});
    // This becomes the order in which the store writes the texts: FIRSTNAME (Edit1), LASTNAME
    // (Edit2), COMPANY (Edit3) and so on, with NOTE last.
    for (const TextControl &control : m_controls)
        m_textOrder.push_back(control.field);
    ComboBox1->setMinimumContentsLength(8);

    // The name box: surname at the left, given name at the right.
    GroupBox1 = new QGroupBox(UserPage);
    GroupBox1->setObjectName("GroupBox1");
    auto *names = new QHBoxLayout(GroupBox1);
    names->addWidget(LabelControl(1));
    names->addWidget(EditControl(2), 1);
    names->addWidget(LabelControl(2));
    names->addWidget(EditControl(1), 1);
    GroupBox2 = new QGroupBox(UserPage);
    GroupBox2->setObjectName("GroupBox2");
    auto *company = new QGridLayout(GroupBox2);
    company->addWidget(LabelControl(kCategoryLabel), 0, 0);
    company->addWidget(ComboBox1, 0, 1, Qt::AlignLeft);
    company->setColumnStretch(1, 1);
    auto *user = new QVBoxLayout(UserPage);
    user->addWidget(GroupBox1);
    user->addWidget(GroupBox2);
    user->addStretch();

    // Indexed by Page. The user page's entry is the company box's grid, whose row 0 already holds
    // the category.
    QGridLayout *pages[] = {company, new QGridLayout(OfficePage), new QGridLayout(TabSheet3)};
    for (const TextControlSpec &spec : kTextControls) {
        // The two names already sit side by side in GroupBox1; adding them here would move them
        // out of it.
        if (spec.field == ADDR_LASTNAME || spec.field == ADDR_FIRSTNAME)
            continue;
        QGridLayout *grid = pages[spec.page];
        // Read once for both widgets: adding the label makes the grid grow, so a second rowCount()
        // would put the edit one row lower.
        const int row = grid->rowCount();
        grid->addWidget(LabelControl(spec.label), row, 0);
        grid->addWidget(EditControl(spec.edit), row, 1);
    }
    for (QGridLayout *grid : {pages[OFFICE_PAGE], pages[HOME_PAGE]}) {
        grid->setColumnStretch(1, 1);
        // The row after the last one takes the spare height, which keeps the fields together at
        // the top.
        grid->setRowStretch(grid->rowCount(), 1);
    }
    auto *note = new QVBoxLayout(NotePage);
    note->addWidget(Memo1);

    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one.
    Button2->setAutoDefault(false);
    Button3->setAutoDefault(false);
    LayOutPages(HomePage);
    resize(460, 440);
    // The size hint counts only where it is larger, side by side: a hint of 500 by 400 gives 500
    // by 440. It is taken after the layouts are filled, as it depends on them.
    setFixedSize(sizeHint().expandedTo(QSize(460, 440)));

    // Connected last, because adding the first tab already emits currentChanged and would set a
    // focus during construction.
    connect(HomePage, &QTabWidget::currentChanged, this, [this](int page) {
        void (TModifyAddressForm::*shows[])() = {&TModifyAddressForm::UserPageShow,
                                                 &TModifyAddressForm::OfficePageShow,
                                                 &TModifyAddressForm::TabSheet3Show, &TModifyAddressForm::NotePageShow};
        // QTabWidget reports -1 when it has no current page, hence the lower bound.
        if (page >= 0 && page < int(std::size(shows)))
            (this->*shows[page])();
    });
}

QPlainTextEdit *TModifyAddressForm::EditControl(int number) const
{
    // The bound is kEditCount and not the size of m_controls, which is one larger because of
    // Memo1.
    return number >= 1 && number <= kEditCount ? m_controls[number - 1].edit : nullptr;
}

QLabel *TModifyAddressForm::LabelControl(int number) const
{
    return number >= 1 && number <= kLabelCount ? m_labels[number - 1] : nullptr;
}

// Sets up the whole dialog again at each show: captions, custom titles, categories, then the
// values. The mode, ModuleFolder and, for an edit, RecordBuffer must be set before, since all
// three are read here.
void TModifyAddressForm::FormShow()
{
    Button2->setText(Shown(TXT_OK));
    Button3->setText(Shown(TXT_CANCEL));
    const std::pair<QWidget *, const char *> pages[] = {
        {UserPage, TXT_USER_DATA}, {OfficePage, TXT_COMPANY}, {TabSheet3, TXT_HOME}, {NotePage, TXT_NOTES}};
    for (const auto &[page, caption] : pages)
        HomePage->setTabText(HomePage->indexOf(page), Shown(caption));
    GroupBox1->setTitle(Shown(TXT_NAME_BOX));
    GroupBox2->setTitle(Shown(TXT_COMPANY_DATA));
    LabelControl(kCategoryLabel)->setText(Shown(TXT_CATEGORY));
    for (const TextControlSpec &spec : kTextControls)
        LabelControl(spec.label)->setText(Shown(spec.caption));
    // Must follow the loop above, whose captions are the defaults that SetCustomTitles keeps or
    // replaces.
    SetCustomTitles();

    // The box needs its entries before the load or clear below selects a category in it.
    FillCategoryBox();
    if (m_mode == EDIT_ADDRESS)
        LoadAddressControls();
    else
        ClearAddressControls();
    HomePage->setCurrentWidget(UserPage);
    // Called directly because setCurrentWidget emits nothing when the user page is current
    // already, and the focus would then stay unset.
    UserPageShow();
}

void TModifyAddressForm::SetCustomTitles()
{
    std::vector<TypeListSlot> titles(CUSTOM_TITLE_SLOTS);
    const fs::path file = ModuleFolder / CUSTOM_TITLE_FILE_NAME;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // A failed file_size counts like an absent file, and all four titles keep their defaults.
    const bool read = !error && ReadTypeList(file, titles) != SettingsRead::Missing;
    // Slot 0 has no label, so slot N uses element N - 1 of kCustomTitleLabels.
    for (std::size_t slot = 1; slot < CUSTOM_TITLE_SLOTS; ++slot) {
        QLabel *label = LabelControl(kCustomTitleLabels[slot - 1]);
        // A slot the file does not hold whole keeps its default title.
        if (read && size >= (slot + 1) * TYPE_SLOT_SIZE) {
            // The length is bounded by TYPE_NAME_SIZE, so a name that fills its field without a
            // NUL is not read past its end.
            const std::string_view title(titles[slot].szName, strnlen(titles[slot].szName, TYPE_NAME_SIZE));
            label->setText(Shown(title));
        }
        // Taken before the caption is cut, so the tooltip keeps the whole title.
        label->setToolTip(label->text());
        // Converted back to code page 936 because the limit is in bytes, not characters. Default
        // titles pass through the same cut.
        const std::string caption = Utf8ToCp936(label->text().toStdString()).bytes;
        label->setText(Shown(Cp936Prefix(caption, kCustomTitleShown)));
    }
}

void TModifyAddressForm::FillCategoryBox()
{
    // Box and table are emptied first, so when Group.grp is absent nothing from an earlier show
    // remains.
    ComboBox1->SetEntries({});
    GroupTable = {};
    if (ReadGroupTable(ModuleFolder / GROUP_FILE_NAME, GroupTable) == SettingsRead::Missing)
        return;
    ComboBox1->SetEntries(CategoryEntries(GroupTable, PIM_ADDRESS, {}, false));
    if (m_mode == NEW_ADDRESS)
        ComboBox1->setCurrentIndex(0);
}

void TModifyAddressForm::ClearAddressControls()
{
    ComboBox1->SelectId(GROUP_UNFILED);
    for (const TextControl &control : m_controls)
        control.guard->Load({});
}

void TModifyAddressForm::LoadAddressControls()
{
    ComboBox1->SelectId(RecordBuffer.GROUP);
    // Texts go in through the guard as code page 936 bytes and come out through it in
    // ControlValues, the form the store compares and writes.
    for (const TextControl &control : m_controls)
        control.guard->Load(RecordBuffer.text[control.field]);
}

AddressRecord TModifyAddressForm::ControlValues(uint16_t group) const
{
    // UNIQUEID stays 0 and the unedited fields stay empty. That does no harm, as the store writes
    // only GROUP and the fields of m_textOrder from this image.
    AddressRecord values;
    values.GROUP = group;
    for (const TextControl &control : m_controls)
        values.text[control.field] = control.guard->Bytes();
    return values;
}

void TModifyAddressForm::UserPageShow()
{
    // Edit2 is the surname, the first field of the page, although its number is not the lowest.
    EditControl(2)->setFocus();
}

void TModifyAddressForm::OfficePageShow()
{
    EditControl(17)->setFocus();
}

void TModifyAddressForm::TabSheet3Show()
{
    EditControl(5)->setFocus();
}

void TModifyAddressForm::NotePageShow()
{
    Memo1->setFocus();
}

void TModifyAddressForm::OKClick()
{
    // One of the two names is enough. Only an empty text counts as blank, so a single space
    // passes. On refusal the dialog stays open with its texts.
    if (EditControl(1)->toPlainText().isEmpty() && EditControl(2)->toPlainText().isEmpty()) {
        ShowMessageBox(this, Shown(TXT_NAME_BLANK), Shown(TXT_WARNING), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    if (m_mode == NEW_ADDRESS)
        AppendAddress();
    else
        UpdateAddress();
    Saved = true;
    accept();
}

void TModifyAddressForm::ShowRefusal(const char *text)
{
    ShowMessageBox(this, Shown(text), QGuiApplication::applicationDisplayName());
}

void TModifyAddressForm::AppendAddress()
{
    // A new record has no stored category to fall back on, so 0 is used when none is chosen.
    const long record = AppendAddressRecord(ModuleFolder, ControlValues(ChosenGroup(0)), m_textOrder);
    if (record < 0) {
        ShowRefusal(TXT_CANNOT_ADD);
        return;
    }
    ResultRecord = record;
}

void TModifyAddressForm::UpdateAddress()
{
    // A rewrite keeps the record in its place, so the number to reselect is known before the store
    // is called.
    ResultRecord = RecordNo;
    // RecordBuffer is the stored side of the comparison: if only Edit22 was changed, only PHONE1
    // is written. Its GROUP is also the fallback, so a category the box cannot show is not altered
    // by saving.
    const LoggedChange change = RewriteAddressRecord(ModuleFolder, RecordNo, RecordBuffer,
                                                     ControlValues(ChosenGroup(RecordBuffer.GROUP)), m_textOrder);
    // A change refused by the log gets a message of its own; a failed open, seek or write goes to
    // the check instead.
    if (change == LoggedChange::NotLogged)
        ShowRefusal(TXT_INPUT_ERROR);
    else
        ZELKOR_CHECK_AS(change == LoggedChange::Written, "0");
}
