// The system calls an action makes, counted by the kernel's own tracing of a
// child process (ptrace): the same count on every machine, where times are
// not. Reads are read, pread64, readv, preadv and preadv2; writes are write,
// pwrite64, writev, pwritev, pwritev2 and io_uring_enter (which submits
// writes and waits for them); every call counts in all but the child's end.
#ifndef BENCH_SYSCALL_COUNT_H
#define BENCH_SYSCALL_COUNT_H

#include <functional>

struct SyscallCount {
    long reads = 0;
    long writes = 0;
    long all = 0;
};

// Runs setup, then action, in a child process of its own, and counts the
// calls action makes. Throws std::runtime_error when the child cannot be
// traced or setup or action fails in it (an exception or a false result).
SyscallCount CountSyscalls(const std::function<void()> &setup, const std::function<void()> &action);

#endif
