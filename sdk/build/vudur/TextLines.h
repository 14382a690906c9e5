// Reading the text files the add-in shares with the IDE and with make: the
// project file and the makefiles, written on Windows (CR LF) or here (LF).
#ifndef SDK_BUILD_VUDUR_TEXTLINES_H
#define SDK_BUILD_VUDUR_TEXTLINES_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The file's first maxLines lines, each without its line end (a CR before
// the LF is dropped too). False when the file cannot be opened or read;
// lines is then empty.
bool ReadTextLines(const std::filesystem::path &path, std::vector<std::string> &lines,
                   std::size_t maxLines = std::size_t(-1));

// The text between the first and the last double quote of the line; empty
// when it holds fewer than two.
std::string TextBetweenQuotes(std::string_view line);

#endif
