// How the engine reaches its files: exact reads at a place, and the writes
// of one change, each written whole and in order.
#include "dm/dmint.h"

#include <cerrno>
#include <unistd.h>

DWORD dm_ReadUpTo(int fd, void *pBuffer, DWORD dwSize, int64_t lOffset)
{
    BYTE *pb = static_cast<BYTE *>(pBuffer);
    DWORD dwDone = 0;
    while (dwDone < dwSize) {
        ssize_t n = pread(fd, pb + dwDone, dwSize - dwDone, lOffset + dwDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        dwDone += DWORD(n);
    }
    return dwDone;
}

bool dm_ReadAt(int fd, void *pBuffer, DWORD dwSize, int64_t lOffset)
{
    return dm_ReadUpTo(fd, pBuffer, dwSize, lOffset) == dwSize;
}

// Writes one write's pieces one after the other, in one call where the
// kernel takes them whole; a short count goes on from where it stopped.
static bool dm_WritePieces(DMFileWrite *pWrite)
{
    struct iovec *pPieces = pWrite->aPieces;
    int iPieces = pWrite->iPieces;
    int64_t llOffset = pWrite->llOffset;
    while (iPieces > 0) {
        ssize_t n = pwritev(pWrite->fd, pPieces, iPieces, llOffset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        llOffset += n;
        for (; iPieces > 0 && size_t(n) >= pPieces->iov_len; --iPieces, ++pPieces)
            n -= ssize_t(pPieces->iov_len);
        if (iPieces > 0) {
            pPieces->iov_base = static_cast<BYTE *>(pPieces->iov_base) + n;
            pPieces->iov_len -= size_t(n);
        }
    }
    return true;
}

int dm_WriteAll(DMFileWrite *pWrites, int iCount)
{
    int iDone = 0;
    while (iDone < iCount && dm_WritePieces(&pWrites[iDone]))
        ++iDone;
    return iDone;
}

bool dm_WriteAt(int fd, const void *pBuffer, DWORD dwSize, int64_t lOffset)
{
    DMFileWrite write = {fd, lOffset, {{const_cast<void *>(pBuffer), dwSize}, {}}, 1};
    return dm_WriteAll(&write, 1) == 1;
}
