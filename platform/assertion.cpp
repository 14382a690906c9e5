// Assertion reports.
#include "platform/assertion.h"

#include <atomic>
#include <cstdio>
#include <string_view>

namespace {

void ToStandardError(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

// Atomic because a check may fail on one thread while another changes the reporter.
std::atomic<AssertionReporter> reporter{ToStandardError};

} // namespace

std::string AssertionMessage(const char *expression, const char *unit, int line)
{
    std::string_view file = unit ? unit : "";
    if (std::size_t slash = file.find_last_of("/\\"); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    return "Assertion failed: " + std::string(expression ? expression : "") + ", file " + std::string(file) +
           ", line " + std::to_string(line);
}

bool AssertionFailed(const char *expression, const char *unit, int line)
{
    reporter.load()(AssertionMessage(expression, unit, line));
    return false;
}

void SetAssertionReporter(AssertionReporter newReporter)
{
    // A null pointer is never stored, since AssertionFailed calls whatever it loads without a
    // test.
    reporter.store(newReporter ? newReporter : ToStandardError);
}
