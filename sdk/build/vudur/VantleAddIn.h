// The add-in object the host makes through the class factory: connection
// puts the two commands (and, the first time, their buttons) into the host;
// disconnection takes the command object and its sinks away again.
#ifndef SDK_BUILD_VUDUR_VANTLEADDIN_H
#define SDK_BUILD_VUDUR_VANTLEADDIN_H

#include "sdk/build/devhost/DevHostApi.h"
#include "sdk/build/vudur/Commands.h"
#include "sdk/build/vudur/ThisLibrary.h"

#include <memory>

class VantleAddIn final : public IDevAddIn {
public:
    VantleAddIn() = default;
    VantleAddIn(const VantleAddIn &) = delete;
    VantleAddIn &operator=(const VantleAddIn &) = delete;

    DevResult OnConnection(IDevApplication *application, bool firstTime, long cookie, bool &connected) override;
    DevResult OnDisconnection() override;
    void Release() override;

private:
    ~VantleAddIn() = default;

    long m_cookie = 0;
    std::unique_ptr<Commands> m_commands;
    LibraryUse m_use;
};

#endif
