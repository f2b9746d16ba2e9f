#pragma once

#include <cstdint>
#include <map>

class VBaseDevice;
class VDeviceGenericParameterID;

/**
    The four device maps that the project builds from all its devices before it
    compiles or saves, each keyed by a device's object ID (`COMP_ID`):

    1. every device: its address value when it has a control map, otherwise its
       mapped device ID;
    2. the same value for the DSP devices;
    3. every device: its key-attribute list (may be null; not owned);
    4. the DSP devices: their DSP type.

    A DSP device is one that is a `VDSPBaseDevice` and answers `VisDSPDevice` true.
    Controller and panel devices hand the maps to their control panels. A plain
    value of the message thread; the key-attribute lists stay owned by their devices.
*/
struct VDeviceMaps
{
    std::map<uint16_t, uint64_t> deviceAddresses;
    std::map<uint16_t, uint64_t> dspDeviceAddresses;
    std::map<uint16_t, VDeviceGenericParameterID*> keyAttributes;
    std::map<uint16_t, int32_t> dspTypes;

    /** Enters the device into the maps that it belongs to. */
    void VaddDevice (VBaseDevice& device);
    void Vclear();
};
