#pragma once

#include <cstdint>

/**
    A control on a panel page that a device driver can be bound to: the panel
    control components implement it, and a container finds them among its children
    (`VBaseContainer::VsetGenericControlsProtocol`) when the device or driver that the
    page belongs to moves to another driver ID. Message thread only.
*/
class VDriverProtocolControl
{
public:
    virtual ~VDriverProtocolControl() = default;

    /** A control whose first parameter is a generic parameter becomes a control of the
        Lua driver with that definition ID (its parameter's protocol changes when it
        differs); any other control is left as it is. */
    virtual void VsetLuaDriverProtocol (int32_t protocolID) = 0;
};
