# The sanitizers' options for every run of their builds, sourced by test.sh,
# stress.sh and fuzz.sh (and by hand before a ctest of a sanitizer build).
#
# Address: a report ends the process (abort, so a core can be kept), leaks
# are checked at exit. The runtime's __tls_get_addr interception is off: in
# GCC 12's and clang 14's runtimes it takes a thread's dynamic TLS block for
# one with a pre-2.25 glibc header whenever the block happens to start 16
# bytes into a page, and the leak checker's tracer then reads a wild address
# and dies ("Tracer caught signal 11") at the exit of a test that passed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# Thread: stop at the first report; let a child forked while the test's
# threads run start threads of its own (a program's later cases fork while
# earlier cases' threads still run); leave the uninstrumented system
# libraries alone (tsan-suppressions.txt).
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tsan-suppressions.txt"
