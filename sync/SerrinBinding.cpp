// Run-time binding of libserrin.so.
#include "sync/SerrinBinding.h"

#include <cstring>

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
    for (size_t i = 0; i < Names().size(); ++i)
        binding->entries_[i] = binding->library_->Symbol(Names()[i]);
    binding->init2_ = reinterpret_cast<decltype(&::SerrinInit2)>(binding->Entry("SerrinInit2"));
    binding->terminate2_ = reinterpret_cast<decltype(&::SerrinTerminate2)>(binding->Entry("SerrinTerminate2"));
    binding->send_ = reinterpret_cast<decltype(&::ComSendData)>(binding->Entry("ComSendData"));
    if (!binding->init2_ || !binding->terminate2_ || !binding->send_) {
        error = "the serial library lacks a plain-port export";
        return nullptr;
    }
    return binding;
}

uint16_t SerrinBinding::SerrinInit2(uint16_t comPort, uint16_t highSpeed, RxProc rxProc) const
{
    return init2_(comPort, highSpeed, rxProc);
}

uint16_t SerrinBinding::SerrinTerminate2() const
{
    return terminate2_();
}

int32_t SerrinBinding::ComSendData(const void *data, int32_t length) const
{
    return send_(data, length);
}

void *SerrinBinding::Entry(const char *name) const
{
    for (size_t i = 0; i < Names().size(); ++i)
        if (std::strcmp(Names()[i], name) == 0)
            return entries_[i];
    return nullptr;
}
