// What the upgrade wizard keeps while it runs: the page shown, the answers
// given on the pages (a page shown again shows them), and the download's
// file buffer and packet counter. Nothing of it is stored: the next start
// begins afresh. Used on the window thread only.
#ifndef SDK_UPGRADE_BREVIK_WIZARDSTATE_H
#define SDK_UPGRADE_BREVIK_WIZARDSTATE_H

#include <QString>
#include <cstdint>
#include <vector>

struct WizardState {
    int page = 1;           // 1 to PAGE_COUNT
    bool backupDone = false;
    QString imagePath;
    int comPort = 1;        // 1 to 4: COM1 to COM4
    bool pdaSetupDone = false;
    bool inBootMode = false;
    std::vector<uint8_t> fileBuffer; // the image being sent; empty when idle
    int packetCount = 0;
};

inline constexpr int PAGE_COUNT = 7;

// The buttons that end each page, by control id; 0 where a page has none.
// The navigation moves by them: next to the following page, back to the one
// before, quit ends the program.
struct PageButtons {
    int back;
    int next;
    int quit;
};

inline constexpr PageButtons PAGE_BUTTONS[PAGE_COUNT] = {
    {0, 1043, 1044},    // WelcomePage
    {1046, 1001, 1000}, // BackupPage
    {1004, 1003, 1002}, // SelectFilePage
    {1019, 1018, 1017}, // ComPortPage
    {1022, 1021, 1020}, // PdaSetupPage
    {1025, 1024, 1023}, // ResetPage: its next is "Start"
    {1052, 0, 1034},    // DownloadPage
};

#endif
