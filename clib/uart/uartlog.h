// Diagnostics of the serial units. Nothing a caller passes or the line sends
// may end the host process, and these units show no box, so a broken
// precondition or a failing driver call is reported here, as one line on
// standard error that starts with "serrin: ", and the call fails.
#ifndef CLIB_UART_UARTLOG_H
#define CLIB_UART_UARTLOG_H

// Writes "serrin: " and the formatted text as one line on standard error;
// %m names the error in errno, as in the C library's printf.
void UartReport(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Reports the programs' assertion message (platform/assertion.h) for the
// expression, source unit and line, as a line of UartReport; returns false
// so that UART_CHECK can be used as a condition.
bool UartCheckFailed(const char *expression, const char *file, int line);

// True when expr holds; otherwise reports it and gives false.
#define UART_CHECK(expr) ((expr) ? true : UartCheckFailed(#expr, __FILE__, __LINE__))

#endif
