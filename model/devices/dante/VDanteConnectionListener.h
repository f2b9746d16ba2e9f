#pragma once

#include <cstdint>

class VBaseDevice;

/**
    Told by a Dante connection detail device what changed on one channel of the Dante
    device it stands for. The device argument is the detail device's `VBaseDevice`
    face; the channel is the Dante channel index (from 0).

    Receive-side events go to the input handler with codes 0 to 6, transmit-side
    events to the output handler with codes 7 to 15 (the enum below); any other code
    is the sender's error. "Confirmed" codes follow a change this application asked
    for, the others a value the device reported by itself.

    Called on the message thread, the most recently added listener first; a listener
    may remove itself during the call. Listeners are not owned and must remove
    themselves before they are destroyed.
*/
class VDanteConnectionListener
{
public:
    enum EventCode
    {
        receiveNameChanged = 0,
        receiveMuteChanged = 1,
        receiveSampleRateChanged = 2,
        receiveConnectionChanged = 3,
        receiveNameConfirmed = 4,
        receiveMuteConfirmed = 5,
        receiveConnectionConfirmed = 6,
        transmitNameChanged = 7,
        transmitLabelChanged = 8,
        transmitMuteChanged = 9,
        transmitSampleRateChanged = 10,
        transmitEnableChanged = 11,
        transmitNameConfirmed = 12,
        transmitLabelConfirmed = 13,
        transmitMuteConfirmed = 14,
        transmitEnableConfirmed = 15
    };

    static constexpr int32_t firstInputEvent = receiveNameChanged;
    static constexpr int32_t lastInputEvent = receiveConnectionConfirmed;
    static constexpr int32_t firstOutputEvent = transmitNameChanged;
    static constexpr int32_t lastOutputEvent = transmitEnableConfirmed;

    virtual ~VDanteConnectionListener() = default;

    /** A receive-side event (codes 0 to 6). */
    virtual void VdanteConnectionInputModifiedHandler (int32_t eventCode, VBaseDevice* device, int32_t channel) = 0;
    /** A transmit-side event (codes 7 to 15). */
    virtual void VdanteConnectionOutputModifiedHandler (int32_t eventCode, VBaseDevice* device, int32_t channel) = 0;
};

/**
    Told by a Dante connection detail device that the details of its Dante device
    (addresses, clocking, settings) were refreshed. Same threading and ownership rules
    as `VDanteConnectionListener`.
*/
class VDanteDetailListener
{
public:
    virtual ~VDanteDetailListener() = default;

    virtual void VdanteDetailModifiedHandler() = 0;
};
