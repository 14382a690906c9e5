// The Output window's lines of a build.
#include "sdk/build/vudur/BuildOutput.h"

// Makes the text of the Output window's lines: fixed messages, some with an application's name set
// in, and tool lines with their source position rewritten. The functions only build and return
// strings; BuildRunner and the build command do the printing and decide the order.
std::string SaveLine()
{
    return "Save WorkSpace and Files";
}

std::string CleanLine()
{
    return "============================= Clean ==============================";
}

std::string DeletingLine(const std::string &name)
{
    return "Deleting intermediate files and output files for " + name;
}

std::string BuildLine(const std::string &name)
{
    return "==========================Build " + name + "==========================";
}

std::string SuccessedLine(const std::string &name)
{
    return "Build " + name + " Successed";
}

std::string FailedLine(const std::string &name)
{
    return "Build " + name + " Failed";
}

std::string CannotStartLine(const std::string &name)
{
    return "Cannot start outcap for " + name;
}

std::string BatchCompleteLine()
{
    return "Batch Build Complete";
}

std::string StopBuildLine()
{
    return "Stop Build";
}

// With the folder "/p/app", "main.c:12: error" becomes "/p/app/main.c(12): error". Only the first
// colon is tested, and a line without a digit right after it comes back unchanged.
std::string RewriteCapturedLine(std::string line, std::string directory)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 1 >= line.size() || line[colon + 1] < '0' || line[colon + 1] > '9')
        return line;
    std::size_t end = line.find(':', colon + 1);
    // A position may end in a comma instead, as in "from main.c:3,", which gives "main.c(3),".
    if (end == std::string::npos)
        end = line.find(',', colon + 1);
    if (end == std::string::npos)
        return line;
    // The later position is changed first; inserting at the colon's side before it would shift the
    // index still needed.
    line.insert(end, 1, ')');
    line[colon] = '(';

    // The file is the last word before the position.
    const std::size_t blank = line.rfind(' ', colon);
    const std::size_t file = blank == std::string::npos ? 0 : blank + 1;
    if (line[file] == '/')
        return line;
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    line.insert(file, directory);
    return line;
}
