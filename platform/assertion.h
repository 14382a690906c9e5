// The assertion message of the programs: "Assertion failed: " with the
// checked expression, the source unit and the line. By default it goes to
// standard error; programs with windows show it in a message box instead
// (UseMessageBoxForAssertions in dialogs.h). Reporting never ends the program:
// the caller gets false and ends its action.
//
//   if (!ZELKOR_CHECK(result >= 0))
//       return;
#ifndef PLATFORM_ASSERTION_H
#define PLATFORM_ASSERTION_H

#include <string>

// "Assertion failed: <expression>, file <unit>, line <line>", with unit
// stripped of its folders.
std::string AssertionMessage(const char *expression, const char *unit, int line);

// Reports the failed check; always returns false.
bool AssertionFailed(const char *expression, const char *unit, int line);

// Where reports go; nullptr restores standard error.
using AssertionReporter = void (*)(const std::string &message);
void SetAssertionReporter(AssertionReporter reporter);

#define ZELKOR_CHECK(condition) ((condition) ? true : AssertionFailed(#condition, __FILE__, __LINE__))

// The same check reported under the expression the program's messages have
// always named, where the code tests it through a helper of another spelling.
#define ZELKOR_CHECK_AS(condition, expression) ((condition) ? true : AssertionFailed(expression, __FILE__, __LINE__))

#endif
