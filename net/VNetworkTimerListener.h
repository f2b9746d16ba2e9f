#pragma once

/**
    Something the network layer ticks once a second: servers retire idle processors,
    clients close idle connections, proxies count down.

    Ticks arrive on the message thread through `VNetworkTimerManager`, under its
    listener lock. A listener removes itself from the manager before it is deleted.
*/
class VNetworkTimerListener
{
public:
    virtual ~VNetworkTimerListener() = default;

    /** Called once per tick on the message thread. */
    virtual void VnetworkTimerCallback() = 0;
};
