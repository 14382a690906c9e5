// A session bus of the test program's own. Tests of programs that answer
// fixed broadcasts ("Hey Man, close yourself") or hold a fixed bus name
// must not reach the programs of other tests that run at the same time, so
// each test program starts its own dbus-daemon and points
// DBUS_SESSION_BUS_ADDRESS at it, for itself and every program it starts.
// The daemon ends with the test program.
#ifndef TESTSUPPORT_PRIVATEBUS_H
#define TESTSUPPORT_PRIVATEBUS_H

// Call before anything in the process uses the bus; later calls do nothing.
// False when no daemon could be started.
bool UsePrivateSessionBus();

#endif
