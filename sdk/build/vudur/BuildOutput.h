// What the build writes to the host's Output window: its fixed lines, word
// for word, and the captured lines of the tools, with each compiler position
// "file:line:" rewritten as "folder/file(line):", the form the host jumps
// from. No state; any thread.
#ifndef SDK_BUILD_VUDUR_BUILDOUTPUT_H
#define SDK_BUILD_VUDUR_BUILDOUTPUT_H

#include <string>

// "Save WorkSpace and Files": the build command goes ahead.
std::string SaveLine();
// The two lines of one application's clean.
std::string CleanLine();
std::string DeletingLine(const std::string &name);
// Before the captured lines of one application.
std::string BuildLine(const std::string &name);
// After an application whose make ended with 0, or not.
std::string SuccessedLine(const std::string &name);
std::string FailedLine(const std::string &name);
// The build could not be run, or left no capture.
std::string CannotStartLine(const std::string &name);
// The end of a run, and of a stopped run or one with no application.
std::string BatchCompleteLine();
std::string StopBuildLine();

// The captured line as the Output window shows it. directory is the folder
// the tool ran in; a '/' is put after it when it has none. A position whose
// file is an absolute path keeps its file as it is.
std::string RewriteCapturedLine(std::string line, std::string directory);

#endif
