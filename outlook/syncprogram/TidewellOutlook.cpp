// TidewellOutlook: the cable sync program whose records go to Outlook.
#include "outlook/syncprogram/Startup.h"

int main(int argc, char **argv)
{
    return RunTidewellOutlook(argc, argv);
}
