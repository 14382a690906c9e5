// The Outlook sync program's own texts, built in and in Simplified Chinese,
// by number: the window, the log and the link take their words from here.
// 1 to 6 are the tables' names by SyncTable number (0 the empty text).
#ifndef OUTLOOK_SYNCPROGRAM_OUTLOOKSYNCTEXTS_H
#define OUTLOOK_SYNCPROGRAM_OUTLOOKSYNCTEXTS_H

#include <QString>

enum OutlookSyncTextId {
    TEXT_SYNCING = 7,           // "传输 ", in front of a table's name
    TEXT_VERSION_ERROR = 8,
    TEXT_COMPLETE = 9,
    TEXT_DATA_SENT = 10,
    TEXT_USER_CANCEL = 11,
    TEXT_READY = 12,
    TEXT_PORT_CLOSED = 13,
    TEXT_TIME_OUT = 14,
    TEXT_TRANSFERRING = 15,
    TEXT_DOWNLOAD = 16,
    TEXT_DOWNLOAD_READY = 18,
    TEXT_CANCEL = 23,
    TEXT_FILE = 24,
    TEXT_ABOUT = 25,
    TEXT_CHOOSE_PORT = 26,
    TEXT_OPEN = 28,
    TEXT_CLOSE = 29,
    TEXT_EXIT = 30,
    TEXT_DOWNLOAD_TIME_OUT = 31,
    TEXT_DOWNLOAD_CANCELLED = 32,
    TEXT_TOTAL_PROGRESS = 33,
    TEXT_YMODEM_RUNNING = 34,
    TEXT_YMODEM_ENDED = 35,
    TEXT_FAILED = 36,           // "传输失败：", in front of a table's name and what failed
};

// The text of that number; empty for a number that has none.
QString OutlookSyncTexts(int number);

#endif
