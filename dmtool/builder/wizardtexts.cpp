// The wizard's string table and message boxes.
#include "dmtool/builder/wizardtexts.h"

namespace {

// One entry of the string table, found by its id and not by its place, so entries may stand in any
// order.
struct WizardString {
    int id;
    const char *text;
};

// A "%d" marks where the two-argument WizardText puts its number. It is replaced as text and not
// by printf, so no other format code would work here. In the file filters, ";;" separates the
// choices as Qt's file dialogs expect.
const WizardString Strings[] = {
    {IdsAboutItem, "About Kestrine Wizard(&A)..."},
    {IdsTsvFilter, "TSV Files (*.TXT *.txt);;CSV Files (*.CSV *.csv);;All Files (*)"},
    {IdsUshort, "USHORT(WORD)"},
    {IdsShort, "SHORT"},
    {IdsUlong, "ULONG(DWORD)"},
    {IdsLong, "LONG"},
    {IdsChar, "CHAR"},
    {IdsBinary, "BINARY"},
    {IdsPressStart, "Press \"START\" to transfer DM file."},
    {IdsJobFinished, "This job is finished !!! ( Record Number: %d )"},
    {IdsCaption, "Kestrine Wizard"},
    {IdsEmptyName, "The field name of record #%d cannot be NULL !!"},
    {IdsZeroLength, "The field length of record #%d cannot be zero !!"},
    {IdsCsvFilter, "CSV Files (*.CSV *.csv);;TSV Files (*.TXT *.txt);;All Files (*)"},
    {IdsUseExistingDM, "Use existing DM to initial the field setting?"},
    {IdsFormatError,
     "There are some items with error format.\nDo you want to ignore this record and continue process?"},
    {IdsNotGenerated, "The DM file was not generated completely !!"},
    {IdsItemTooLong, "Some item string is larger than the specified length.\nDo you want to cut the string and "
                     "continue process this record?"},
    {IdsTooManyFields, "The field number of the source file is up to %d, some columns will disappear."},
    {IdsDMFilter, "DM Files (*.DM *.dm);;All Files (*)"},
    {IdsPressTransfer, "Press \"TRANSFER\" to generate CSV/TSV file."},
    {IdsCannotOpenDestination, "Can't open the destination file !!"},
    {IdsBadFields, "The field types and lengths of line %d cannot make a DM file: a length of 0, or a type "
                   "that is not one of the six."},
    {IdsNoRecordLine, "The source file ends after line %d: it has no record line to build from."},
    {IdsOpenQuote, "The double quote opened in line %d is never closed: the rest of the file would be one "
                   "item."},
    {IdsLineFormat, "Line %d is not in the CSV or TSV format: a character follows a closing double quote."},
    {IdsDatabaseFull, "Line %d cannot be stored: a DM file holds at most 65535 records."},
};

// How each message of the wizard is shown.
struct WizardMessage {
    int id;
    MessageButtons buttons;
    MessageIcon icon;
    // Handed unchanged to ShowMessageBox; IdsFormatError is the only entry below with a value
    // other than 0.
    int defaultButton;
};

// Only texts shown as message boxes need an entry. An id without one still works, as
// ShowWizardMessage then falls back to an OK button and no icon.
const WizardMessage Messages[] = {
    {IdsEmptyName, MessageButtons::Ok, MessageIcon::Error, 0},
    {IdsZeroLength, MessageButtons::Ok, MessageIcon::Error, 0},
    {IdsUseExistingDM, MessageButtons::YesNo, MessageIcon::Question, 0},
    {IdsFormatError, MessageButtons::YesNo, MessageIcon::Warning, 1},
    {IdsNotGenerated, MessageButtons::Ok, MessageIcon::Warning, 0},
    {IdsItemTooLong, MessageButtons::YesNoCancel, MessageIcon::Warning, 0},
    {IdsTooManyFields, MessageButtons::Ok, MessageIcon::Warning, 0},
    {IdsCannotOpenDestination, MessageButtons::Ok, MessageIcon::Error, 0},
    {IdsBadFields, MessageButtons::Ok, MessageIcon::Warning, 0},
    {IdsNoRecordLine, MessageButtons::Ok, MessageIcon::Warning, 0},
    {IdsOpenQuote, MessageButtons::Ok, MessageIcon::Warning, 0},
    {IdsLineFormat, MessageButtons::Ok, MessageIcon::Warning, 0},
    {IdsDatabaseFull, MessageButtons::Ok, MessageIcon::Warning, 0},
};

} // namespace

QString WizardText(int id)
{
    // A linear search, which is enough for a table this short; an unknown id gives a null QString
    // instead of an error.
    for (const WizardString &string : Strings)
        if (string.id == id)
            return QString::fromUtf8(string.text);
    return {};
}

QString WizardText(int id, int number)
{
    QString text = WizardText(id);
    if (qsizetype at = text.indexOf(QLatin1String("%d")); at >= 0)
        text.replace(at, 2, QString::number(number));
    return text;
}

MessageAnswer ShowWizardMessage(QWidget *owner, int id, int number)
{
    // The defaults for an id that is not in Messages; a matching entry replaces the whole struct.
    WizardMessage how = {id, MessageButtons::Ok, MessageIcon::None, 0};
    for (const WizardMessage &message : Messages)
        if (message.id == id)
            how = message;
    // The text is looked up in Strings by the same id, so a new message needs an entry there, and
    // one in Messages if the defaults do not suit it. The answer is returned as ShowMessageBox
    // gives it.
    return ShowMessageBox(owner, WizardText(id, number), WizardText(IdsCaption), how.buttons, how.icon,
                          how.defaultButton);
}
