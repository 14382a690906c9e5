// Run-time binding of libserrin.so.
#include "sync/SerrinBinding.h"

#include <cstring>

// The position of a name here is also its index in m_entries, which Load fills in this order and
// Entry searches.
const std::array<const char *, 12> &SerrinBinding::Names()
{
    static const std::array<const char *, 12> names = {
        "SerrinInit",   "SerrinTerminate", "MonitorChar",   "XmodemOpen",
        "XmodemClose",  "ComGetData",      "ComSendData",   "StopMonitor",
        "FreeXModemBuf", "sendOutHwUpg",   "SerrinInit2",   "SerrinTerminate2",
    };
    return names;
}

const SerrinBinding *SerrinBinding::Bind(std::string &error)
{
    // Never freed: see the header.
    static SerrinBinding *bound = nullptr;
    // Only a successful load is kept. After a failure the pointer stays null, so the next call
    // tries again and fills in error afresh; after a success, error is left untouched.
    if (!bound)
        bound = Load(error).release();
    return bound;
}

std::unique_ptr<SerrinBinding> SerrinBinding::Load(std::string &error)
{
    auto library = std::make_unique<SuiteLibrary>("serrin");
    if (!library->Loaded()) {
        error = library->Error();
        return nullptr;
    }
    std::unique_ptr<SerrinBinding> binding(new SerrinBinding(std::move(library)));
    // The binding already owns the library at this point, so the addresses stay valid for as long
    // as the binding exists.
    for (size_t i = 0; i < Names().size(); ++i)
        binding->m_entries[i] = binding->m_library->Symbol(Names()[i]);
    // Taking each pointer type from the declared function keeps the signatures in step with the
    // library's header; the cast itself checks nothing.
    binding->m_init2 = reinterpret_cast<decltype(&::SerrinInit2)>(binding->Entry("SerrinInit2"));
    binding->m_terminate2 = reinterpret_cast<decltype(&::SerrinTerminate2)>(binding->Entry("SerrinTerminate2"));
    binding->m_send = reinterpret_cast<decltype(&::ComSendData)>(binding->Entry("ComSendData"));
    binding->m_xmodemInit = reinterpret_cast<decltype(&::SerrinInit)>(binding->Entry("SerrinInit"));
    binding->m_xmodemTerminate = reinterpret_cast<decltype(&::SerrinTerminate)>(binding->Entry("SerrinTerminate"));
    binding->m_monitorChar = reinterpret_cast<decltype(&::MonitorChar)>(binding->Entry("MonitorChar"));
    // Only these three entries decide whether the binding succeeds. Returning null destroys the
    // half-filled binding, and its library object with it.
    if (!binding->m_init2 || !binding->m_terminate2 || !binding->m_send) {
        error = "the serial library lacks a plain-port export";
        return nullptr;
    }
    return binding;
}

// Load has already refused a library without this entry, so the pointer needs no test here; the
// same holds for SerrinTerminate2 and ComSendData.
uint16_t SerrinBinding::SerrinInit2(uint16_t comPort, uint16_t highSpeed, RxProc rxProc) const
{
    return m_init2(comPort, highSpeed, rxProc);
}

uint16_t SerrinBinding::SerrinTerminate2() const
{
    return m_terminate2();
}

int32_t SerrinBinding::ComSendData(const void *data, int32_t length) const
{
    return m_send(data, length);
}

uint16_t SerrinBinding::SerrinInit(uint16_t comPort, uint16_t highSpeed) const
{
    return m_xmodemInit(comPort, highSpeed);
}

uint16_t SerrinBinding::SerrinTerminate() const
{
    return m_xmodemTerminate();
}

uint16_t SerrinBinding::MonitorChar(uint8_t ch, const uint8_t *block0, const uint8_t *data, int32_t length,
                                    CallBackFun cb) const
{
    return m_monitorChar(ch, block0, data, length, cb);
}

// Compares the text, not the pointers, and returns the address at the same index: "ComSendData" is
// names[6], so m_entries[6]. A name outside the table gives null, just as a symbol the library did
// not supply would.
void *SerrinBinding::Entry(const char *name) const
{
    for (size_t i = 0; i < Names().size(); ++i)
        if (std::strcmp(Names()[i], name) == 0)
            return m_entries[i];
    return nullptr;
}
