#pragma once

#include <cstdint>

/** The product families the program speaks to. Each has one row in the family table
    (`devices/frame/VDeviceFamilies.h`); device proxies and physical devices name their
    family so that callers ask it instead of testing classes. */
enum class VDeviceFamily : uint8_t
{
    none,           // the PC's own identity, a bare proxy
    firstLine,
    secondLine,
    platform,       // the processor platform
    serialBridge,   // serial over IP
    dante
};

/** What a kind of device can do or speaks, as bits of a kind's capability word. A
    kind's word holds every bit of the kinds it extends: a wall-panel I/O device is
    also a first-line DSP and a first-line device. */
namespace VDeviceCapability
{
enum : uint32_t
{
    lineProtocol      = 1u << 0,   // the second-line message protocol (both lines' devices)
    firstLineProtocol = 1u << 1,   // the first-line exchange on top of it
    firstLineDSP      = 1u << 2,   // a first-line processor with cards and designs
    secondLineDSP     = 1u << 3,   // a second-line processor
    wallPanelIO       = 1u << 4,   // the first-line wall panel with I/O
    platformDSP       = 1u << 5,   // a processor of the platform
    danteInterface    = 1u << 6,   // a waiting Dante interface may belong to it
    danteDevice       = 1u << 7,   // a stand-alone Dante device
    serialBridge      = 1u << 8,   // a serial-over-IP adapter
    siteManager       = 1u << 9,   // the second line's site manager
    panel             = 1u << 10,  // a second-line mini, touch or PC panel
    controlDevice     = 1u << 11,  // the first line's control device
    controller        = 1u << 12,  // a first-line wall controller (Quenby, Pendrel, QDP Dorin)
    wan               = 1u << 13,  // a first-line device reached over the WAN
    danteConnectionDetail = 1u << 14 // a device of the Dante connection view, relaying its unit's channel events
};
}

/** What a proxy or physical-device class is, named once in the class's constructor
    instead of in an override per question: the object type of a proxy's kind (0 keeps
    the one of the class it extends), its family (`none` keeps the extended class's)
    and the capability bits it adds to those of the class it extends. */
struct VClassKind
{
    int32_t typeID = 0;
    VDeviceFamily family = VDeviceFamily::none;
    uint32_t capabilities = 0;

    void Vextend (int32_t newTypeID, VDeviceFamily newFamily, uint32_t addedCapabilities) noexcept
    {
        if (newTypeID != 0)
            typeID = newTypeID;
        if (newFamily != VDeviceFamily::none)
            family = newFamily;
        capabilities |= addedCapabilities;
    }
};
