// Run-time binding of the suite's own shared libraries (the old LoadLibrary /
// GetProcAddress / FreeLibrary): lib<name>.so is loaded from the folder of the
// running executable only, never from the data folder or the current folder.
#ifndef PLATFORM_SUITELIBRARY_H
#define PLATFORM_SUITELIBRARY_H

#include <filesystem>
#include <string>

// The folder of the running executable (/proc/self/exe); empty if unknown.
std::filesystem::path ExecutableFolder();

class SuiteLibrary {
public:
    // Loads lib<name>.so; on failure Loaded() is false and Error() says why.
    explicit SuiteLibrary(const std::string &name);
    ~SuiteLibrary();
    SuiteLibrary(const SuiteLibrary &) = delete;
    SuiteLibrary &operator=(const SuiteLibrary &) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    const std::string &Error() const { return m_error; }

    // The address of an export, nullptr (and Error() set) when it is missing.
    void *Symbol(const char *symbol);
    template <typename FunctionPointer>
    FunctionPointer Export(const char *symbol)
    {
        return reinterpret_cast<FunctionPointer>(Symbol(symbol));
    }

private:
    void *m_handle = nullptr;
    std::string m_error;
};

#endif
