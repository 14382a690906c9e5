// Tidewell: the cable sync program.
#include "sync/Startup.h"

int main(int argc, char **argv)
{
    return RunTidewell(argc, argv);
}
