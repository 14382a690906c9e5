// The pictures of the "Now Syncing" panel, drawn by the program: 2001 the
// PC, 3001 the handheld, 1001 to 1005 the five frames of the records moving
// between them.
#ifndef SYNC_SYNCPICTURES_H
#define SYNC_SYNCPICTURES_H

#include <QPixmap>

inline constexpr int PICTURE_PC = 2001;
inline constexpr int PICTURE_HANDHELD = 3001;
inline constexpr int PICTURE_FIRST_FRAME = 1001;
inline constexpr int PICTURE_FRAMES = 5;

// A null pixmap for any other number.
QPixmap SyncPicture(int id);

#endif
