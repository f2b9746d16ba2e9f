#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    The face of a device whose control is done by a Lua device driver: its object
    type is the driver's definition ID (4000000 to 5999999; custom drivers from
    4500000 on). The project checks the drivers of such devices before a project is
    opened and re-binds them after it was loaded.

    The device class implements it beside its component class. Moving the device to
    another driver is its `VsetObjectTypeID`: it takes the definition of the new ID,
    rebuilds its IO points and re-binds the controls of its own panels.
    Message thread only.
*/
class VLuaDrivenDevice
{
public:
    static constexpr int32_t firstDriverID = 4000000;
    static constexpr int32_t lastDriverID = 5999999;

    virtual ~VLuaDrivenDevice() = default;

    /** Whether the device's driver is available. `driverID` becomes the ID under
        which a custom driver is installed (0 when not found) and `changed` whether
        that differs from the device's type ID; a missing driver fills `message`
        with the text that names it and answers false. */
    virtual bool VcheckValidCustomLuaDriver (int32_t& driverID, bool& changed, juce::String& message) = 0;

    static bool VisDriverTypeID (int32_t typeID) noexcept { return typeID >= firstDriverID && typeID <= lastDriverID; }
};
