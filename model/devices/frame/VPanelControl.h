#pragma once

#include <cstdint>
#include <map>

class VDSPParameterID;

/**
    What the project asks of one control component on a control panel page: its
    control kind, the first parameter it is bound to, a read of the parameter's
    value from the device, and the re-binding of a generic parameter whose device
    moved to another Lua driver. The control component classes implement it beside
    their component class; the project finds them among a page's children.

    Control kinds: 1 DSP parameter, 2 third-party control parameter, 3 generic
    protocol parameter, 4 Lua driver parameter. Message thread only.
*/
class VPanelControl
{
public:
    static constexpr int32_t thirdPartyControl = 2;
    static constexpr int32_t genericProtocolControl = 3;

    virtual ~VPanelControl() = default;

    virtual int32_t VgetControlKind() const = 0;
    /** The first parameter the control is bound to; null without one. */
    virtual VDSPParameterID* VgetFirstParameterID() const = 0;
    /** Starts reading the parameter's value from the device. */
    virtual void VstartValueRead() = 0;
    /** A generic parameter whose device (by its permanent ID) is a key of the map
        takes the mapped driver definition ID as its protocol. */
    virtual void VremapGenericParameterDevice (const std::map<uint16_t, int32_t>& driverIDs) = 0;
};
