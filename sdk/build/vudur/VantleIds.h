// The names the add-in is registered and found by. The class id was made
// once for this add-in; it must never change, or hosts lose track of it.
#ifndef SDK_BUILD_VUDUR_VANTLEIDS_H
#define SDK_BUILD_VUDUR_VANTLEIDS_H

constexpr const char *VANTLE_CLASS_ID = "{B53FFE89-C90A-45B4-810B-05AFDC582EC1}";
constexpr const char *VANTLE_PROG_ID = "Zelkor.DSVudUr.1";
constexpr const char *VANTLE_VERSION_INDEPENDENT_PROG_ID = "VANTLE Developer Studio Add-in";

#endif
