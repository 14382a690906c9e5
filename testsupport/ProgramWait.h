// How long a test waits for a program of the build to come up, answer or
// end. Only a program that hangs ever meets the bound, so it is generous: a
// sanitizer build's program, started beside other tests on a machine with
// every processor busy, takes many times its usual second.
#ifndef TESTSUPPORT_PROGRAMWAIT_H
#define TESTSUPPORT_PROGRAMWAIT_H

constexpr int kProgramWaitMs = 60000;

#endif
