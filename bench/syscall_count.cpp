/*
 * Counts system calls by forking a child and resuming it from one ptrace stop to the next until it
 * ends. The child stops itself between setup and action; the parent takes that first stop as its
 * cue to set the tracing options, then tallies calls at the later ones. The counts are returned
 * only if the child was traced and exited with 0.
 */
#include "bench/syscall_count.h"

#include <csignal>
#include <string>
#include <cstdlib>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool IsRead(long nr)
{
    return nr == SYS_read || nr == SYS_pread64 || nr == SYS_readv || nr == SYS_preadv || nr == SYS_preadv2;
}

bool IsWrite(long nr)
{
    return nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev || nr == SYS_pwritev2 ||
           nr == SYS_io_uring_enter;
}

// The child: setup untraced, then a stop for the parent to begin tracing,
// the action, and an end that runs nothing of the parent's (no exit
// handlers, no destructors of the benchmark's workspace).
[[noreturn]] void RunChild(const std::function<void()> &setup, const std::function<void()> &action)
{
    int status = 0;
    try {
        setup();
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        // Holds the child until the parent has set its options, so action cannot start before its
        // calls are reported.
        raise(SIGSTOP);
        action();
    } catch (...) {
        status = 1;
    }
    _exit(status);
}

} // namespace

SyscallCount CountSyscalls(const std::function<void()> &setup, const std::function<void()> &action)
{
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start a child to count system calls");
    if (pid == 0)
        RunChild(setup, action);

    SyscallCount count;
    int status = 0;
    bool traced = false;
    int signal = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) != pid)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (!traced) {
            // The child's own stop: from here on every call is seen.
            traced = ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
            if (!traced) {
                // The killed child must still be reaped: the next waitpid reports its death, which
                // ends the loop.
                kill(pid, SIGKILL);
                continue;
            }
        } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            struct __ptrace_syscall_info info = {};
            // A call stops the child on entry and again on exit; counting entries alone makes one
            // read add 1, not 2.
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && long(info.entry.nr) != SYS_exit_group) {
                const long nr = long(info.entry.nr);
                count.reads += IsRead(nr);
                count.writes += IsWrite(nr);
                ++count.all;
            }
        } else {
            // A signal on its way to the child is passed on by the resume below, then cleared so
            // that it is delivered once.
            signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(long(signal)));
        signal = 0;
    }
    if (!traced || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the counted run did not end well (status " + std::to_string(status) + ")");
    return count;
}
