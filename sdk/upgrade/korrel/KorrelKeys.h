// The names Korrel keeps its inputs under: the same in its profile section
// and in its project files.
#ifndef SDK_UPGRADE_KORREL_KORRELKEYS_H
#define SDK_UPGRADE_KORREL_KORRELKEYS_H

inline constexpr char OFWNAME_KEY[] = "OFWNAME";         // the OS image
inline constexpr char DESKTOPNAME_KEY[] = "DESKTOPNAME"; // the replacement desktop
inline constexpr char WITHDESKTOP_KEY[] = "WITHDESKTOP"; // WITH_DESKTOP or WITHOUT_DESKTOP
inline constexpr char ZLKCOUNT_KEY[] = "ZLKCOUNT";       // the number of applications
inline constexpr char KORRELNAME_KEY[] = "KORRELNAME";   // the output image
inline constexpr char ROMSIZE_KEY[] = "ROMSIZE";         // megabytes, as typed

inline constexpr char WITH_DESKTOP[] = "WITH";
inline constexpr char WITHOUT_DESKTOP[] = "WITHOUT";

#endif
