#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VBorelineDeviceID;

/**
    The PC's own identity on the network, kept in "SystemDevice.xml" of the data
    folder. One record per process, held here from `VloadSystemDevice` until
    `VreleaseSystemDevice`. Message thread only.
*/
namespace VSystemDevice
{
    /** Takes the record and fills it from "SystemDevice.xml" (element `DEVICE`, or
        `DEVICE_BORELINE` of older files). Without a readable file the record gets the
        first MAC (else the default address text) as MAC and ID, the computer's name,
        the version text and the first local address, and the file is written; a file
        that exists but cannot be read is first kept as "SystemDevice.xml.bad". A
        stored MAC that is no longer among `macAddresses` is replaced by the first.
        Password attributes are never kept for the PC's own record. Returns true when
        the file was read. */
    bool VloadSystemDevice (std::unique_ptr<VBorelineDeviceID> record, const juce::String& defaultAddressText,
                            const juce::String& firstMAC, const juce::StringArray& macAddresses);

    /** Writes the record to "SystemDevice.xml" as a `DEVICE` element (no password
        attributes) through a temporary file, owner-only since the record is a device
        identity; false without a record or on failure. */
    bool VsaveSystemDevice();

    /** The PC's own identity, null before `VloadSystemDevice`. Held here. */
    VBorelineDeviceID* VgetSystemDevice() noexcept;

    /** Lets the PC's own identity go (at exit, and between tests): `VgetSystemDevice`
        answers null, and the record itself stays alive until the process ends. */
    void VreleaseSystemDevice();
}
