// A language module that tries PIMSTRING's limits: a text of the greatest
// length, a text left unwritten, a text that fills the buffer without its
// NUL, and a version format holding more than one directive.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int GetString(char *buffer, int id)
{
    switch (id) {
    case 1:
        std::memset(buffer, 'a', 249);
        buffer[249] = '\0';
        return 249;
    case 3:
        std::memset(buffer, 'b', 250);
        return 250;
    case 1003:
        std::strcpy(buffer, "%s %s %d %n%%");
        return int(std::strlen(buffer));
    default:
        return -1;  // writes nothing
    }
}
