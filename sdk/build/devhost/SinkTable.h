// The event sinks of one kind the host holds, each under the cookie it was
// advised with. Window thread only.
#ifndef SDK_BUILD_DEVHOST_SINKTABLE_H
#define SDK_BUILD_DEVHOST_SINKTABLE_H

#include "sdk/build/devhost/DevHostApi.h"

#include <map>
#include <vector>

template <class Sink>
class SinkTable {
public:
    DevResult Advise(Sink *sink, long &cookie)
    {
        if (!sink)
            return kDevPointer;
        cookie = nextCookie_++;
        sinks_[cookie] = sink;
        return kDevOk;
    }

    DevResult Unadvise(long cookie) { return sinks_.erase(cookie) ? kDevOk : kDevInvalidArg; }

    std::size_t Size() const { return sinks_.size(); }

    // Sends the event to every sink. A sink may take itself or another off
    // while it is called: each is looked up again before its turn.
    void Fire(DevResult (Sink::*event)())
    {
        std::vector<long> cookies;
        for (const auto &entry : sinks_)
            cookies.push_back(entry.first);
        for (long cookie : cookies)
            if (auto sink = sinks_.find(cookie); sink != sinks_.end())
                (sink->second->*event)();
    }

private:
    std::map<long, Sink *> sinks_;
    long nextCookie_ = 1;
};

#endif
