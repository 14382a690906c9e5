// The processes of a process group, as /proc shows them, for tests that
// stop a program with everything it started.
#ifndef TESTSUPPORT_PROCESSGROUP_H
#define TESTSUPPORT_PROCESSGROUP_H

#include <sys/types.h>
#include <vector>

// The members of the group that still run: zombies left for a parent (or an
// init that does not reap) to collect do not count.
std::vector<pid_t> LiveGroupMembers(pid_t group);

// Whether the group has no live member, waiting up to 10 s for the last
// ones to die (a killed process ends when the kernel next schedules it).
bool GroupEnds(pid_t group);

// The process group of a process, or -1 when it is gone.
pid_t GroupOf(pid_t pid);

#endif
