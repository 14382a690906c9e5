// The add-in's texts by number, as its string table holds them.
#ifndef SDK_BUILD_VUDUR_VANTLESTRINGS_H
#define SDK_BUILD_VUDUR_VANTLESTRINGS_H

enum VantleStringId {
    STRING_CLASS_DESCRIPTION = 1,
    STRING_DESCRIPTION = 2,
    STRING_BUILD_COMMAND = 3,
    STRING_STOP_BUILD_COMMAND = 4,
    STRING_APPLICATIONS_GROUP = 5,
    STRING_BEGIN_GROUP = 6,
    STRING_END_GROUP = 7,
    STRING_SOURCE = 8,
    STRING_DEFAULT_ROOT_PATH = 9,
    STRING_DEFAULT_LIB_PATH = 10,
    STRING_DEFAULT_LIB_CC_PATH = 11,
    STRING_DEFAULT_INCLUDE_PATH = 12,
    STRING_TOOL_PATHS_KEY = 13,
};

// The text of an id; empty for an id the table does not hold.
const char *VantleString(int id);

#endif
