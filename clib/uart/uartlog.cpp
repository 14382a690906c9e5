#include "clib/uart/uartlog.h"

#include "platform/assertion.h"

#include <cstdarg>
#include <cstdio>

void UartReport(const char *format, ...)
{
    // One fprintf per line: lines of two threads do not mix.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "serrin: %s\n", text);
}

bool UartCheckFailed(const char *expression, const char *file, int line)
{
    UartReport("%s", AssertionMessage(expression, file, line).c_str());
    return false;
}
