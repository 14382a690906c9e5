// The language module libLangora.so: one C export, GetString, that writes
// the interface text of a string id into the caller's buffer as code page 936,
// NUL-terminated, at most LANGORA_BUFFER_SIZE bytes with the NUL. Simplified
// Chinese where the locale (LC_ALL, else LC_MESSAGES, else LANG) starts with
// "zh", English otherwise. Programs bind it at run time (dlopen, dlsym).
#ifndef LANG_LANGORA_H
#define LANG_LANGORA_H

inline constexpr int LANGORA_BUFFER_SIZE = 250;

extern "C" {
// Returns the length of the text written (without the NUL); for an unknown id
// it writes an empty text and returns -1. A null buffer is left alone (-1).
int GetString(char *buffer, int id);
}

using GetStringFunction = int (*)(char *buffer, int id);

#endif
