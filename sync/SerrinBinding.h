// The serial link library as the sync program binds it at run time:
// libserrin.so beside the program, its twelve entry points looked up once,
// when a port is first opened. The library counts as loadable only when the
// three plain-port exports are all there; the others are looked up for the
// download and may be missing, and a missing one is never called.
// Main thread only. Once bound the library stays loaded until the process
// ends: its threads (the port's reader, a transfer's worker) must never
// outlive its code, and unloading it earlier gains nothing.
#ifndef SYNC_SERRINBINDING_H
#define SYNC_SERRINBINDING_H

#include "platform/suitelibrary.h"
#include "serial/serrin.h"

#include <array>
#include <memory>
#include <string>

class SerrinBinding {
public:
    // The names the program looks up: every export of the library but the
    // two it never uses (SerrinInitRecv, MonitorComPort).
    static const std::array<const char *, 12> &Names();

    // The process's binding, loaded and looked up at the first call that
    // finds a usable library; nullptr when it cannot be loaded or lacks a
    // plain-port export (error says why), and the next call tries again.
    static const SerrinBinding *Bind(std::string &error);

    // The plain port (serial/serrin.h), always present.
    uint16_t SerrinInit2(uint16_t comPort, uint16_t highSpeed, RxProc rxProc) const;
    uint16_t SerrinTerminate2() const;
    int32_t ComSendData(const void *data, int32_t length) const;

    // The XMODEM object (serial/serrin.h), for the download: present only
    // when CanDownload.
    bool CanDownload() const { return m_xmodemInit && m_xmodemTerminate && m_monitorChar; }
    uint16_t SerrinInit(uint16_t comPort, uint16_t highSpeed) const;
    uint16_t SerrinTerminate() const;
    uint16_t MonitorChar(uint8_t ch, const uint8_t *block0, const uint8_t *data, int32_t length,
                         CallBackFun cb) const;

    // The address of one of the twelve names; nullptr when the library
    // lacks it.
    void *Entry(const char *name) const;

private:
    explicit SerrinBinding(std::unique_ptr<SuiteLibrary> library) : m_library(std::move(library)) {}
    static std::unique_ptr<SerrinBinding> Load(std::string &error);

    std::unique_ptr<SuiteLibrary> m_library;
    std::array<void *, 12> m_entries{};
    decltype(&::SerrinInit2) m_init2 = nullptr;
    decltype(&::SerrinTerminate2) m_terminate2 = nullptr;
    decltype(&::ComSendData) m_send = nullptr;
    decltype(&::SerrinInit) m_xmodemInit = nullptr;
    decltype(&::SerrinTerminate) m_xmodemTerminate = nullptr;
    decltype(&::MonitorChar) m_monitorChar = nullptr;
};

#endif
