// The numbers of the interface texts the language module holds, by what each
// is for. A form fetches them through its PIMSTRING.
#ifndef PIM_USERS_PIMSTRINGIDS_H
#define PIM_USERS_PIMSTRINGIDS_H

enum PIMStringId : int {
    // About box; 1002 is also the main window's caption, 1005 its home-page address
    STR_ABOUT_CAPTION = 1001,
    STR_PRODUCT_NAME = 1002,
    STR_VERSION_FORMAT = 1003,  // one %s: the program's version
    STR_RIGHTS_NOTICE = 1004,
    STR_HOME_PAGE_URL = 1005,

    // Buttons and captions shared by several dialogs and frames
    STR_OK = 1006,
    STR_NEW = 1009,
    STR_DELETE = 1011,
    STR_CANCEL = 1019,
    STR_EDIT = 1032,

    // Users dialog and user name dialog
    STR_CHOOSE_USER = 1007,
    STR_USERS = 1008,                 // also the main window's users label
    STR_NAME_LEADING_DOT = 1010,      // also the caption of both name error boxes
    STR_NAME_IN_USE = 1012,
    STR_NAME_IN_USE_CAPTION = 1013,
    STR_DELETE_USER_QUESTION = 1014,
    STR_DELETE_USER_CAPTION = 1015,
    STR_NEW_USER_CAPTION = 1016,
    STR_USER_NAME_LABEL = 1018,
    STR_NAME_FORBIDDEN_CHARACTER = 1020,

    // Main window menus
    STR_MENU_ABOUT = 1021,
    STR_MENU_HOME_PAGE = 1022,
    STR_MENU_HELP = 1023,
    STR_MENU_TOOL = 1024,
    STR_MODULE_TODO = 1025,
    STR_MODULE_SCHEDULE = 1026,
    STR_MODULE_NOTE = 1027,
    STR_MODULE_MONEY = 1028,
    STR_MODULE_EMAIL = 1029,
    STR_MODULE_ADDRESS = 1030,
    STR_MENU_VIEW = 1031,
    STR_MENU_EXIT = 1033,
    STR_MENU_BACKUP = 1034,
    STR_MENU_RESTORE = 1035,
    STR_MENU_FILE = 1036,
    STR_MENU_USERS = 1049,
    STR_EDIT_USERS_ENTRY = 1043,  // last entry of the main window's users box

    // Date limit, backup and restore
    STR_ERROR_CAPTION = 1037,
    STR_DATE_LIMIT = 1038,
    STR_BACKUP_RESTORE_CAPTION = 1039,
    STR_NOT_BACKUP_FOLDER_CAPTION = 1040,
    STR_NOT_BACKUP_FOLDER = 1041,
    STR_RESTORE_DONE = 1042,
    STR_BACKUP_DONE = 1044,  // followed by the backup folder
    STR_BACKUP_FOLDER_TITLE = 1045,
    STR_RESTORE_FOLDER_TITLE = 1046,
    STR_RESTORE_FAILED_BEFORE = 1047,  // before the module name
    STR_RESTORE_FAILED_AFTER = 1048,   // after the module name

    // Frames of the e-mail, note and to-do modules
    STR_CATEGORY = 1050,
    STR_CONTENT = 1051,
    STR_CATEGORY_UNFILED = 1052,
    STR_CATEGORY_BUSINESS = 1053,
    STR_CATEGORY_PERSONAL = 1054,
    STR_CATEGORY_ALL = 1055,

    // Notes
    STR_NOTE_NEW_CAPTION = 1056,
    STR_NOTE_EDIT_CAPTION = 1057,
    STR_NOTE_NONE_SELECTED = 1058,
    STR_NOTE_CANNOT_EDIT_CAPTION = 1059,
    STR_NOTE_CANNOT_DELETE_CAPTION = 1060,
    STR_NOTE_DELETE_CAPTION = 1061,
    STR_NOTE_DELETE_QUESTION = 1062,
    STR_NOTE_NOT_SAVED_CAPTION = 1063,
    STR_NOTE_NOT_SAVED = 1064,

    // E-mail
    STR_EMAIL_FROM = 1065,
    STR_EMAIL_TO = 1066,
    STR_EMAIL_CC = 1067,
    STR_EMAIL_SUBJECT = 1068,
    STR_EMAIL_TIME = 1069,
    STR_EMAIL_MESSAGE = 1070,
    STR_EMAIL_INBOX = 1071,
    STR_EMAIL_OUTBOX = 1072,
    STR_EMAIL_SENT = 1073,
    STR_EMAIL_DRAFTS = 1074,
    STR_EMAIL_DELETED = 1075,

    // To-dos
    STR_TODO_STATUS = 1076,
    STR_TODO_PRIORITY = 1077,
    STR_TODO_DUE_DATE = 1078,
    STR_TODO_NEW_CAPTION = 1079,
    STR_TODO_EDIT_CAPTION = 1080,
    STR_TODO_NONE_SELECTED = 1081,
    STR_TODO_CANNOT_EDIT_CAPTION = 1082,
    STR_TODO_CANNOT_DELETE_CAPTION = 1083,
    STR_TODO_DELETE_CAPTION = 1084,
    STR_TODO_DELETE_QUESTION = 1085,
    STR_TODO_NOT_STARTED = 1086,
    STR_TODO_IN_PROGRESS = 1087,
    STR_TODO_COMPLETED = 1088,
    STR_TODO_WAITING = 1089,
    STR_TODO_DEFERRED = 1090,
    STR_TODO_PREVIEW_STATUS = 1091,
    STR_TODO_PREVIEW_PRIORITY = 1092,
    STR_TODO_PREVIEW_DUE_DATE = 1093,
    STR_TODO_NOTE = 1094,  // preview label, the editor's note tab and label
    STR_TODO_GENERAL_TAB = 1095,
    STR_TODO_NO_DUE_DATE = 1096,
    STR_TODO_DUE_ON = 1097,
    STR_TODO_NOT_SAVED_CAPTION = 1098,
    STR_TODO_NOT_SAVED = 1099,

    // The suite's own messages of the user dialogs; %1 and %2 stand where
    // the texts say, so each language may put them in its own order
    STR_NO_USER_FOLDER = 1100,          // %1: the user's name
    STR_BAD_USER_FOLDER = 1101,         // %1: the folder the list names, %2: the user's name
    STR_USER_NOT_OPENED = 1102,         // follows 1101 at OK
    STR_USER_REMOVED_NO_FOLDER = 1103,  // follows 1101 at Delete
    STR_NAME_UNSTORABLE = 1104,
    STR_NAMELESS_USER = 1105,           // %1: the folder the list names; followed as 1101 is

    // The desktop's refusal to change anything while a sync runs
    STR_SYNC_IN_PROGRESS = 1110,

    // The backup's refusal of a folder and its failed copy; %1: the backup folder
    STR_BACKUP_FOLDER_REFUSED = 1111,
    STR_BACKUP_COPY_FAILED = 1112,

    // A deletion the change log refused: the record is kept
    STR_RECORD_NOT_DELETED = 1113,
};

#endif
