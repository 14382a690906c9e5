// The pictures of the two toolbar buttons, in a smaller (16-pixel) and a
// larger (32-pixel) size: first BuildCommand's, then StopBuildCommand's.
#ifndef SDK_BUILD_VUDUR_BUTTONGLYPHS_H
#define SDK_BUILD_VUDUR_BUTTONGLYPHS_H

extern const char *const SMALL_BUTTON_GLYPHS[];
extern const char *const LARGE_BUTTON_GLYPHS[];

#endif
