// One handheld application of the active project: fifteen text fields, by
// index, always copied and stored whole. A scan fills the name, the folder,
// the sources and the icons; the settings come from the defaults, the
// makefile or the Options dialog. An empty PROJECT means the settings are
// not loaded yet. Texts are code page 936 bytes, as the handheld shows them;
// the windows convert at their edge.
#ifndef SDK_BUILD_VUDUR_APPLICATIONRECORD_H
#define SDK_BUILD_VUDUR_APPLICATIONRECORD_H

#include <array>
#include <string>
#include <vector>

enum ApplicationField {
    PROJECT_FIELD = 0,           // PROJECT: base name of the output files
    APP_ID_FIELD = 1,            // APPID
    FILE_NAME_FIELD = 2,         // FILENAME
    APP_NAME_FIELD = 3,          // APPNAME
    VERSION_FIELD = 4,           // VERSION
    COMMENT_FIELD = 5,           // COMMENT
    RESERVED_FIELD = 6,          // always empty
    SMALL_ICON_FIELD = 7,        // SMALLICON: file name of the small mono icon
    LARGE_ICON_FIELD = 8,        // LARGEICON: file name of the large mono icon
    DIRECTORY_FIELD = 9,         // the application's folder, ending in '/'
    SOURCES_FIELD = 10,          // each C source's name after one blank, in project order
    NAME_FIELD = 11,             // the application's name in the project and the build dialog
    GROUP_FIELD = 12,            // GROUP
    SMALL_COLOR_ICON_FIELD = 13, // SMALLCICON: file name of the small colour icon
    LARGE_COLOR_ICON_FIELD = 14, // LARGECICON: file name of the large colour icon
    APPLICATION_FIELD_COUNT = 15
};

struct ApplicationRecord {
    std::array<std::string, APPLICATION_FIELD_COUNT> fields;

    std::string &operator[](int field) { return fields[field]; }
    const std::string &operator[](int field) const { return fields[field]; }
    bool operator==(const ApplicationRecord &) const = default;
};

using ApplicationList = std::vector<ApplicationRecord>;

// The settings an application has before anyone sets them, made from its
// name N: PROJECT and APPNAME N, APPID the first 4 bytes of N, FILENAME the
// first 8 bytes of N and ".zlk", VERSION "1.0", COMMENT "Zelkor", GROUP
// "Demo". A two-byte character is never split. The other fields stay.
void SetApplicationDefaults(ApplicationRecord &record);

#endif
