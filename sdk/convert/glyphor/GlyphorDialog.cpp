#include "sdk/convert/glyphor/GlyphorDialog.h"

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "sdk/common/NumberedControl.h"
#include "sdk/common/ToolAbout.h"
#include "sdk/convert/glyphor/FontWidthTable.h"
#include "sdk/convert/glyphor/MeasureString.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const char kSection[] = "GY SECTION";
const char kStringKey[] = "GY_STRING";
const char kFontKey[] = "GY_FONT";

} // namespace

GlyphorDialog::GlyphorDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName("id102");
    setWindowTitle("Glyphor");

    m_string = NumberedControl<QLineEdit>(this, 1000);
    m_pixels = NumberedControl<QLineEdit>(this, 1001);
    m_pixels->setReadOnly(true);
    m_size = NumberedControl<QLineEdit>(this, 1004);
    m_size->setReadOnly(true);
    m_font = NumberedControl<QComboBox>(this, 1002);
    m_about = NumberedControl<QPushButton>(this, 1003, "About");
    m_exit = NumberedControl<QPushButton>(this, 1005, "Exit");
    m_exit->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("String :", this), 0, 0);
    grid->addWidget(m_string, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Pixels :", this), 1, 0);
    grid->addWidget(m_pixels, 1, 1);
    grid->addWidget(new QLabel("Size :", this), 1, 2);
    grid->addWidget(m_size, 1, 3);
    grid->addWidget(new QLabel("Font :", this), 2, 0);
    grid->addWidget(m_font, 2, 1);
    grid->addWidget(m_about, 0, 4);
    grid->addWidget(m_exit, 2, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    OnInitDialog();

    connect(m_string, &QLineEdit::textChanged, this, &GlyphorDialog::OnChangeString);
    connect(m_font, &QComboBox::activated, this, &GlyphorDialog::OnSelchangeFont);
    connect(m_about, &QPushButton::clicked, this, &GlyphorDialog::OnAbout);
    connect(m_exit, &QPushButton::clicked, this, &GlyphorDialog::OnExit);
}

void GlyphorDialog::OnInitDialog()
{
    m_string->setText(QString::fromStdString(m_profile.ReadString(kSection, kStringKey)));
    for (const char *name : FontNames)
        m_font->addItem(name);
    // A stored index that names no font leaves the list without a selection.
    int font = m_profile.ReadInt(kSection, kFontKey, 0);
    m_font->setCurrentIndex(font >= 0 && font < FONT_COUNT ? font : -1);
    Measure();

    m_exit->setToolTip("Exit");
    m_about->setToolTip("About Glyphor v1.1");
    m_string->setToolTip("Enter the string which should be checked. (ANSI character set only)");
    m_pixels->setToolTip("The width in pixels of the string.");
    m_size->setToolTip("It will show how many bytes in the string.");
    m_font->setToolTip("The string pixel will be calculated according to the selected font.");
}

void GlyphorDialog::Measure()
{
    // The handheld's code page; a character it cannot hold becomes '?'.
    std::string bytes = Utf8ToCp936(m_string->text().toStdString()).bytes;
    std::optional<StringMeasure> measure = MeasureString(bytes, m_font->currentIndex());
    if (!measure)
        return;
    m_pixels->setText(QString::number(measure->pixels));
    m_size->setText(QString::number(measure->bytes));
}

void GlyphorDialog::OnChangeString()
{
    Measure();
    KeepText();
}

// The text goes to the profile up to its first NUL, where a C string ends.
// An INI line cannot hold a line break: such a text is measured but not
// kept, and the user is told so once, not at every keystroke.
void GlyphorDialog::KeepText()
{
    std::string text = m_string->text().toStdString();
    text = text.substr(0, text.find('\0'));
    const bool lineBreak = text.find_first_of("\r\n") != std::string::npos;
    if (!lineBreak && m_profile.WriteString(kSection, kStringKey, text)) {
        m_toldNotKept = false;
        return;
    }
    if (m_toldNotKept)
        return;
    m_toldNotKept = true;
    const QString why = lineBreak ? QString("The text holds a line break, which the settings file cannot keep.")
                                  : QString("The settings file %1 cannot be written.")
                                        .arg(QString::fromStdString(m_profile.FilePath().string()));
    ShowMessageBox(this, why + " The text is measured as it stands, but the next start shows the last text that "
                               "could be kept.",
                   "Glyphor", MessageButtons::Ok, MessageIcon::Warning);
}

void GlyphorDialog::OnSelchangeFont()
{
    Measure();
    m_profile.WriteInt(kSection, kFontKey, m_font->currentIndex());
}

void GlyphorDialog::OnAbout()
{
    ShowToolAbout(this, "About Glyphor", {"Glyphor Version 1.1", "Zelkor Data System Inc.", "Copyright (C) 2001"});
}

void GlyphorDialog::OnExit()
{
    // Exit is the default button, so Enter in the text field clicks it too;
    // only a click on the button itself (which takes the focus) ends.
    if (focusWidget() == m_exit)
        accept();
}
