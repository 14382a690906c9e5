// The wizard's own texts by number, English, and its message boxes: every
// box has caption 111 and shows a text of this table with the buttons, icon
// and default button that text always comes with.
#ifndef DMTOOL_BUILDER_WIZARDTEXTS_H
#define DMTOOL_BUILDER_WIZARDTEXTS_H

#include "platform/dialogs.h"

#include <QString>

enum WizardTextId {
    IdsAboutItem = 101,
    IdsTsvFilter = 102,
    IdsUshort = 103,
    IdsShort = 104,
    IdsUlong = 105,
    IdsLong = 106,
    IdsChar = 107,
    IdsBinary = 108,
    IdsPressStart = 109,
    IdsJobFinished = 110,
    IdsCaption = 111,
    IdsEmptyName = 112,
    IdsZeroLength = 113,
    IdsCsvFilter = 114,
    IdsUseExistingDM = 115,
    IdsFormatError = 116,
    IdsNotGenerated = 117,
    IdsItemTooLong = 118,
    IdsTooManyFields = 119,
    IdsDMFilter = 120,
    IdsPressTransfer = 121,
    IdsCannotOpenDestination = 122,
    // Why a build stopped, each naming the line of the source:
    IdsBadFields = 123,      // DMDBCreate refuses the field table
    IdsNoRecordLine = 124,   // the text ends in or after its header lines
    IdsOpenQuote = 125,      // a quote is never closed
    IdsLineFormat = 126,     // a header line is not in the format
    IdsDatabaseFull = 127,   // a record beyond the most a database holds
};

// The text of that number; empty for a number the wizard does not have.
// File filters are in Qt's form, with both letter cases of each pattern.
QString WizardText(int id);

// The text with its first "%d" replaced by number.
QString WizardText(int id, int number);

// Shows text id (its "%d" replaced by number) in a message box of the wizard.
MessageAnswer ShowWizardMessage(QWidget *owner, int id, int number = 0);

#endif
