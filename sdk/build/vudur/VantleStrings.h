// The add-in's texts by number, as its string table holds them.
#ifndef SDK_BUILD_VUDUR_VANTLESTRINGS_H
#define SDK_BUILD_VUDUR_VANTLESTRINGS_H

enum VantleStringId {
    kStringClassDescription = 1,
    kStringDescription = 2,
    kStringBuildCommand = 3,
    kStringStopBuildCommand = 4,
    kStringApplicationsGroup = 5,
    kStringBeginGroup = 6,
    kStringEndGroup = 7,
    kStringSource = 8,
    kStringDefaultRootPath = 9,
    kStringDefaultLibPath = 10,
    kStringDefaultLibCcPath = 11,
    kStringDefaultIncludePath = 12,
    kStringToolPathsKey = 13,
};

// The text of an id; empty for an id the table does not hold.
const char *VantleString(int id);

#endif
