// A program for the start tests: writes to the file named by its first
// argument whether it leads its own session, then its other arguments, one a line.
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n", getsid(0) == getpid() ? "own session" : "shared session");
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return 0;
}
