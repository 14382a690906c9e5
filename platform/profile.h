// The INI profile of a program: the plain INI file a dialog tool keeps its
// settings in, named after the program (`Profile("Korrel")` is Korrel.INI)
// in $XDG_CONFIG_HOME/zelkor/.
//
// - Strings and integers are read and written by section and key. Names are
//   matched without regard to ASCII case, as INI files always were; a
//   section name is written exactly as given, blanks and all ("[GY SECTION]").
// - A missing file, section or key reads as the caller's default; so does an
//   integer whose text is not a whole decimal number in the range of int.
// - Each write reaches the file at once: the whole file is rewritten into a
//   temporary file that is renamed over the old one, so the file on disk is
//   always either the old or the new one. Lines the write does not touch
//   (other sections and keys, comments) are kept.
// - A value with blanks at either end, or one that is itself enclosed in
//   double quotes, is stored between double quotes, which a read strips, so
//   every string without line breaks reads back exactly as written.
// - Every call reads the file again, so a change made by another process is
//   seen at the next read. Values are bytes; callers decide their encoding.
// Not for concurrent writers of one file: the last whole-file write wins.
#ifndef PLATFORM_PROFILE_H
#define PLATFORM_PROFILE_H

#include <filesystem>
#include <string>
#include <string_view>

class Profile {
public:
    explicit Profile(std::string program);

    // <config>/zelkor/<program>.INI; the file need not exist yet.
    std::filesystem::path FilePath() const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view byDefault = {}) const;
    int ReadInt(std::string_view section, std::string_view key, int byDefault) const;

    // False, with the file left as it was, when the file cannot be read or
    // replaced, or when a name or value cannot be stored in an INI file: an
    // empty section or key, a section holding ']', a key holding '=' or with
    // blanks at either end or starting with '[' or ';', or a line break or
    // NUL anywhere.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
    bool WriteInt(std::string_view section, std::string_view key, int value) const;

private:
    std::string m_program;
};

#endif
