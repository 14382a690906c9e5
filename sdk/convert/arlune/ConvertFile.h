// One binary file appended to a text file as a C array declaration, in
// elements of 1, 2 or 4 bytes (the bytes of an element in file order, so it
// reads big-endian), for compiling into a handheld program. Lines end in
// CR LF.
#ifndef SDK_CONVERT_ARLUNE_CONVERTFILE_H
#define SDK_CONVERT_ARLUNE_CONVERTFILE_H

#include <string>

struct ArrayOptions {
    int elementSize = 1; // 1 BYTE, 2 WORD, 4 DWORD
    bool counter = true; // offsets at line ends, the total at the end
    bool constant = true; // "const " before the declaration
    bool comment = true; // the source path as a comment line first
    bool autoName = true; // name the array after the source file, else "XX"
};

enum ConvertResult {
    CONVERT_OK = 1,
    CONVERT_SOURCE_ERROR = -1, // the source cannot be opened or read
    CONVERT_MEMORY_ERROR = -2,
    CONVERT_DESTINATION_ERROR = -3, // the destination cannot be opened or created
    CONVERT_FILE_ERROR = -4, // writing the destination failed
};

// The array name for a source: its file name up to the first character that
// is not an ASCII letter or digit ("logo_1.bmp" gives "logo").
std::string ArrayName(const std::string &sourcePath);

// Appends the array of source to destination, creating it when missing.
// When a write fails, the destination is cut back to what it held before.
ConvertResult ConvertFile(const std::string &sourcePath, const std::string &destinationPath,
                          const ArrayOptions &options);

#endif
