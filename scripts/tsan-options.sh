# The thread sanitizer's options for every run of its build (sourced by
# test.sh and stress.sh): stop at the first report, let a test fork children
# while its threads run, and leave the uninstrumented system libraries alone
# (tsan-suppressions.txt).
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tsan-suppressions.txt"
