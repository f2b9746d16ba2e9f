#pragma once

#include <functional>

/**
    How the project stops the third-party services when it leaves the online state:
    the generic-protocol service and the Lua driver processors live in higher layers,
    which install their stop operations here at start-up. An empty hook does nothing.
    Message thread only.
*/
struct VThirdPartyServiceHooks
{
    std::function<void()> stopGenericProtocolService;
    std::function<void()> unregisterAllLuaDriverProcessors;

    /** The process's hooks. */
    static VThirdPartyServiceHooks& get()
    {
        static VThirdPartyServiceHooks hooks;
        return hooks;
    }
};
