// Korrel's build: an OS image, an optional replacement desktop and the
// application executables into one upgrade image.
//
// The first pass opens every input and takes its length. Then every input is
// read whole and checked before anything is written: the OS image must hold
// its 1024-byte header and the ROM address 0x1C020000 at 176 (only such an
// image gets a pool); each executable its ZLKHeader, a text relocation table
// whose entries and the words they name lie inside it, and every length its
// header and its resource list give (the file's, each area's, each
// resource's) inside the file; the output must not be one of the inputs. The image
// goes to a temporary file beside the output that takes the output's place
// only when it is whole, so a failed build leaves no half image and an older
// output as it was. A finished image beyond the ROM size limit is kept; the
// result says so.
//
// No Qt. The caller shows the log lines and the progress as they come, and
// the result's text at the end. One thread; the build runs to its end in the
// call.
#ifndef SDK_UPGRADE_KORREL_IMAGEBUILD_H
#define SDK_UPGRADE_KORREL_IMAGEBUILD_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct UpgradeInputs {
    std::filesystem::path os;
    bool replaceDesktop = false;
    std::filesystem::path desktop; // read only with replaceDesktop
    std::vector<std::filesystem::path> applications;
    std::filesystem::path output;
    std::string romSize; // megabytes as typed; its leading decimal digits count
};

// Where the build reports as it goes.
class BuildView {
public:
    // One line of the log, without its line break.
    virtual void Log(const std::string &line) = 0;
    // The progress runs from 0 to maximum, one step for each application.
    virtual void SetProgressRange(int maximum) = 0;
    virtual void StepProgress() = 0;

protected:
    ~BuildView() = default;
};

enum class BuildEnd {
    NotOpened,   // an input could not be opened in the first pass; nothing written
    Failed,      // refused input or a file error; nothing written, an older output as it was
    Success,     // the image is written
    RomExceeded, // the image is written, and is as long as the ROM limit or longer
};

struct BuildResult {
    BuildEnd end = BuildEnd::Failed;
    std::string text; // what the message box says
};

BuildResult BuildUpgradeImage(const UpgradeInputs &inputs, BuildView &view);

// Logs the executable's format version and whether its first resources are
// the small and the large mono icon. Changes nothing; stops nothing.
void VerifyExecutable(const std::vector<uint8_t> &executable, BuildView &view);

// The ROM size limit in bytes: the megabytes less 128 KB, negative for 0.
int64_t RomSizeLimit(const std::string &romSize);

#endif
