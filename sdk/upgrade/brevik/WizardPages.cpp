/*
 * Fills in the pages that need no logic beyond storing an answer. Each constructor names its page
 * number and caption to WizardPage, which builds the button row first, then adds its texts and
 * radio buttons. The choices write straight into the WizardState passed in, so the state must
 * outlive the page, and an answer is kept even when the page ends without Next.
 */
#include "sdk/upgrade/brevik/WizardPages.h"

#include <QPushButton>

namespace {

const char kWelcome[] = "Welcome to use Zelkor BrevikLite v2.0\r\n"
                        "BrevikLite is a tool to update Zelkor OS.\r\n"
                        "It supports Microsoft Windows 98, ME, 2000, XP.\r\n"
                        "Copyright (C) 2001 Zelkor Data System Inc.\r\n"
                        "All rights reserved.\r\n";

const char kBackup[] = "For saving data completely issue, please backup all data of your PDA by Zelkor Quaylink to PC "
                       "before executing BrevikLite. To update Zelkor new OS and applications will delete all data "
                       "in your PDA.";

const char kPdaSetup[] = "Please make sure your PDA cable to PC's COM port connection is OK and PDA's power adapter "
                         "connection to your PDA is OK.";

const char kReset[] = "Press the \"Power\" button and \"Reset\" key on your PDA simultaneously (please refer to the "
                      "user's manual for the detail locations).Release \"Reset\" key first, then release the "
                      "\"Power\" button after 3 seconds.\u3002Press \"Right\" key (if your PDA does not have "
                      "\"Right\" Key then press \"Down\" key) and follow the instructions from your PDA, the PDA "
                      "will enter into Boot Reset mode.";

} // namespace

WelcomePage::WelcomePage(QWidget *parent) : WizardPage(1, "BrevikLite - Welcome", parent)
{
    AddText(1045, kWelcome, Qt::AlignCenter);
}

BackupPage::BackupPage(WizardState &state, QWidget *parent) : WizardPage(2, "BrevikLite - Data Backup", parent)
{
    AddText(1038, kBackup);
    // PAGE_BUTTONS is indexed by page number less one, so page 2 reads entry 1 and gets id 1001.
    // The base constructor has already made that button, so Button can find it.
    AddYesNo("Do you backup all data in your PDA?", 1026, 1027, state.backupDone, Button(PAGE_BUTTONS[1].next));
}

ComPortPage::ComPortPage(WizardState &state, QWidget *parent) : WizardPage(4, "BrevikLite - Setup COM port", parent)
{
    AddText(1039, "Please make sure COM1-COM4 of your PC to be available.");
    AddText(1047, "Your COM port is ?");
    // Ports 1 to 4 become radio indexes 0 to 3: a stored 3 checks index 2, COM3. A value outside
    // that range, such as 0 or 7, checks COM1.
    int checked = state.comPort >= 2 && state.comPort <= 4 ? state.comPort - 1 : 0;
    AddChoice({{1028, "COM1"}, {1029, "COM2"}, {1049, "COM3"}, {1050, "COM4"}}, checked,
              [&state](int index) { state.comPort = index + 1; });
}

PdaSetupPage::PdaSetupPage(WizardState &state, QWidget *parent) : WizardPage(5, "BrevikLite - Setup for PDA", parent)
{
    AddText(1040, kPdaSetup);
    AddYesNo("Do you finish the setup ?", 1030, 1031, state.pdaSetupDone, Button(PAGE_BUTTONS[4].next));
}

ResetPage::ResetPage(WizardState &state, QWidget *parent) : WizardPage(6, "BrevikLite - RESET", parent)
{
    AddText(1005, kReset);
    AddYesNo("Is your PDA in Boot Mode ?", 1015, 1032, state.inBootMode, Button(PAGE_BUTTONS[5].next));
}
