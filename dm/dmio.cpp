// How the engine reaches its files: exact reads at a place, reads that walk
// a file forwards through a window held in memory, and the writes of one
// change, each written whole and in order: submitted to the kernel together
// through io_uring where it takes them, else one pwritev after the other.
//
// The ring pays only where the file system takes a buffered write without
// waiting (XFS, btrfs). Others (ext4, tmpfs) would hand every write to one
// of the kernel's worker threads, and a thread switch per change costs far
// more than the two or three system calls it saves: the ring's writes ask
// not to wait (RWF_NOWAIT). Where the kernel refuses several changes in a
// row so (ext4 refuses every one, XFS one now and then), the process writes
// apart from then on.
#include "dm/dmint.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <liburing.h>
#include <pthread.h>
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

// ---------------------------------------------------------------------------
// Reads through a window

void dm_DropWindow(DMReadAhead *pAhead)
{
    pAhead->dwHeld = 0;
    pAhead->llNext = -1;
}

const BYTE *dm_ReadThrough(int fd, DMReadAhead *pAhead, int64_t llOffset, DWORD dwSize, DWORD dwAlone)
{
    if (!pAhead->pbWindow) {
        if (dwSize > sizeof pAhead->abSlice || !dm_ReadAt(fd, pAhead->abSlice, dwSize, llOffset))
            return nullptr;
        return pAhead->abSlice;
    }
    if (llOffset < pAhead->llStart || llOffset + dwSize > pAhead->llStart + pAhead->dwHeld) {
        if (dwSize > pAhead->dwSize)
            return nullptr;
        // A walk that goes on where it stood reads ahead as far as the window
        // reaches; anything else reads what it was asked for.
        DWORD dwWanted = llOffset == pAhead->llNext ? pAhead->dwSize : std::max(dwSize, dwAlone);
        dwWanted = std::min(dwWanted, pAhead->dwSize);
        pAhead->llStart = llOffset;
        pAhead->dwHeld = dm_ReadUpTo(fd, pAhead->pbWindow, dwWanted, llOffset);
        if (dwSize > pAhead->dwHeld)
            return nullptr;
    }
    return pAhead->pbWindow + (llOffset - pAhead->llStart);
}

// ---------------------------------------------------------------------------
// Writes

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
    pWrite->iPieces = 0;
    return true;
}

// The bytes a write has still to write, and how a part of them once written
// is taken off its pieces.
static size_t dm_WriteSize(const DMFileWrite &write)
{
    size_t nSize = 0;
    for (int i = 0; i < write.iPieces; ++i)
        nSize += write.aPieces[i].iov_len;
    return nSize;
}

static void dm_WriteDone(DMFileWrite *pWrite, size_t nDone)
{
    pWrite->llOffset += int64_t(nDone);
    int iLeft = 0;
    for (int i = 0; i < pWrite->iPieces; ++i) {
        struct iovec piece = pWrite->aPieces[i];
        const size_t nTaken = std::min(nDone, piece.iov_len);
        nDone -= nTaken;
        if (nTaken < piece.iov_len)
            pWrite->aPieces[iLeft++] = {static_cast<BYTE *>(piece.iov_base) + nTaken, piece.iov_len - nTaken};
    }
    pWrite->iPieces = iLeft;
}

namespace {

// The process's ring, made at the first change that can use it. A kernel
// or sandbox that refuses io_uring, or a ring that fails, leaves the
// process with pwritev from then on. A child after fork must not touch its
// parent's ring: it makes its own.
enum class RingState { Unmade, Made, Refused };
RingState g_ringState = RingState::Unmade;
struct io_uring g_ring;
pthread_once_t g_forkHandler = PTHREAD_ONCE_INIT;

// The most writes one change makes, with room to spare.
const unsigned kRingEntries = 16;

// Changes in a row the file system would not take at once, and how many
// make the process write apart where it may choose.
int g_iWouldWaitInARow = 0;
const int kWouldWaitGiveUp = 4;

void ForgetRingInChild()
{
    if (g_ringState == RingState::Made)
        io_uring_queue_exit(&g_ring);
    g_ringState = RingState::Unmade;
}

void GiveUpRing()
{
    io_uring_queue_exit(&g_ring);
    g_ringState = RingState::Refused;
}

bool RingReady()
{
    if (g_ringState == RingState::Unmade) {
        pthread_once(&g_forkHandler, [] { pthread_atfork(nullptr, nullptr, ForgetRingInChild); });
        g_ringState = RingState::Refused;
        if (io_uring_queue_init(kRingEntries, &g_ring, 0) == 0) {
            struct io_uring_probe *pProbe = io_uring_get_probe_ring(&g_ring);
            const bool fWrites = pProbe && io_uring_opcode_supported(pProbe, IORING_OP_WRITEV);
            io_uring_free_probe(pProbe);
            if (fWrites)
                g_ringState = RingState::Made;
            else
                io_uring_queue_exit(&g_ring);
        }
    }
    return g_ringState == RingState::Made;
}

// Submits the writes linked, so that one that fails or falls short stops
// the ones behind it, and waits for every one of them. Gives the index of
// the first write not done whole (iCount when all are); it has written part
// of itself, or nothing, and so has every one behind it. A ring that cannot
// take them is given up, and the writes it did not take are left whole.
// With fNoWait, a write that would wait is not done, and *pfWouldWait is set.
int SubmitLinked(DMFileWrite *pWrites, int iCount, bool fNoWait, bool *pfWouldWait)
{
    for (int i = 0; i < iCount; ++i) {
        struct io_uring_sqe *pEntry = io_uring_get_sqe(&g_ring);
        io_uring_prep_writev(pEntry, pWrites[i].fd, pWrites[i].aPieces, unsigned(pWrites[i].iPieces),
                             uint64_t(pWrites[i].llOffset));
        io_uring_sqe_set_data64(pEntry, uint64_t(i));
        if (fNoWait)
            pEntry->rw_flags = RWF_NOWAIT;
        if (i + 1 < iCount)
            pEntry->flags |= IOSQE_IO_LINK;
    }
    int iSubmitted = io_uring_submit_and_wait(&g_ring, unsigned(iCount));
    if (iSubmitted < 0)
        iSubmitted = 0;
    int iFirstShort = iCount;
    for (int iSeen = 0; iSeen < iSubmitted;) {
        struct io_uring_cqe *pDone = nullptr;
        int iWait = io_uring_wait_cqe(&g_ring, &pDone);
        if (iWait == -EINTR)
            continue;
        // Only a fault of the engine loses the completion of a write the
        // kernel took: it may still read the caller's buffers.
        DM_ASSERT(iWait == 0);
        const int i = int(io_uring_cqe_get_data64(pDone));
        const int iResult = pDone->res;
        io_uring_cqe_seen(&g_ring, pDone);
        ++iSeen;
        if (iResult > 0)
            dm_WriteDone(&pWrites[i], size_t(iResult));
        if (dm_WriteSize(pWrites[i]) > 0 && i < iFirstShort)
            iFirstShort = i;
        // A file system that cannot take it at once: EAGAIN where the write
        // would go to a worker, EOPNOTSUPP where it never goes without waiting.
        if (fNoWait && (iResult == -EAGAIN || iResult == -EOPNOTSUPP))
            *pfWouldWait = true;
        // A kernel without this kind of write: the rest goes the other way.
        else if (iResult == -EINVAL || iResult == -EOPNOTSUPP)
            g_ringState = RingState::Refused;
    }
    if (iSubmitted < iCount || g_ringState == RingState::Refused) {
        GiveUpRing();
        iFirstShort = std::min(iFirstShort, iSubmitted);
    }
    return iFirstShort;
}

} // namespace

static bool dm_EnvironmentSays(const char *pszName)
{
    const char *pszValue = getenv(pszName);
    return pszValue && *pszValue && strcmp(pszValue, "0") != 0;
}

DMWriteWay dm_WriteWayFromEnvironment(void)
{
    if (dm_EnvironmentSays("ZELKOR_DM_NO_IO_URING"))
        return DM_WRITES_APART;
    return dm_EnvironmentSays("ZELKOR_DM_IO_URING_WORKERS") ? DM_WRITES_QUEUED : DM_WRITES_AT_ONCE;
}

int dm_WriteAll(DMFileWrite *pWrites, int iCount, DMWriteWay way)
{
    int iDone = 0;
    const bool fNoWait = way == DM_WRITES_AT_ONCE;
    // One write costs one call either way.
    if (way != DM_WRITES_APART && !(fNoWait && g_iWouldWaitInARow >= kWouldWaitGiveUp) && iCount > 1 &&
        RingReady()) {
        bool fWouldWait = false;
        iDone = SubmitLinked(pWrites, iCount, fNoWait, &fWouldWait);
        if (fNoWait)
            g_iWouldWaitInARow = fWouldWait ? g_iWouldWaitInARow + 1 : 0;
    }
    // What the ring did not write whole goes on with pwritev from where it
    // stopped: the same writes, in the same order, as without a ring.
    while (iDone < iCount && dm_WritePieces(&pWrites[iDone]))
        ++iDone;
    return iDone;
}

bool dm_WriteAt(int fd, const void *pBuffer, DWORD dwSize, int64_t lOffset)
{
    DMFileWrite write = {fd, lOffset, {{const_cast<void *>(pBuffer), dwSize}, {}}, 1};
    return dm_WriteAll(&write, 1, DM_WRITES_APART) == 1;
}
