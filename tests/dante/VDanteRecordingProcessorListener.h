/*
 * Turns the callbacks of a processor listener into an ordered list of text lines that a test can
 * compare as a whole or select by prefix. Each override formats its line on the calling thread and
 * hands it to one private append function. The list is the only state, and a single mutex guards
 * appending, copying and clearing, so a test can read it while callbacks are still arriving.
 */
#pragma once

#include "dante/VDanteListeners.h"
#include "dante/VDanteProcessDevice.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

/**
    A processor listener for tests that writes every call it gets as one line of
    text, with the process device's values that the call stands for read at the
    moment of the call (what the base object would forward):

        "io rx=2 tx=3", "txName 0 Ch1/Vox", "txInfo 0 48000 1 0", "rxName 1 In2",
        "rxConn 0 Ch1@StageA", "rxInfo 1 48000 1", "unicast 2 16 0", "timeOut 7",
        "ping 1", "capabilities 1"; the other operations write their own name.

    Calls may come from any thread.
*/
class VDanteRecordingProcessorListener : public VDanteProcessorListener
{
public:
    /* Returns a copy made under the lock, so the caller can walk through it while other threads
       append. */
    std::vector<juce::String> VgetCalls() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

    /** The calls whose text starts with the prefix. */
    std::vector<juce::String> VgetCalls (const juce::String& prefix) const
    {
        /* Works on the copy from the other overload and must not hold the lock itself, as
           std::mutex cannot be locked twice by one thread. A prefix is plain text: "txName 12"
           also selects "txName 127 ...", so end it with a space to pick one channel. */
        std::vector<juce::String> chosen;
        for (const auto& call : VgetCalls())
            if (call.startsWith (prefix))
                chosen.push_back (call);
        return chosen;
    }

    void Vclear()
    {
        std::lock_guard<std::mutex> guard (lock);
        calls.clear();
    }

    void VdanteConMonInitConnectionFailedHandler (const juce::String& text) override { add ("conMonFailed " + text); }
    /* The device pointer is not read here or in the other overrides that leave it unnamed, so
       their lines do not tell which device was meant. */
    void VdanteConMonKeepAliveRegistrationStatusHandler (VDanteProcessDevice*, bool ok) override { add ("keepAlive " + flag (ok)); }
    void VdanteDeviceNodeChangedHandler (const juce::String& name, int change) override { add ("node " + name + " " + juce::String (change)); }
    /* The prefix "keepAlive" selects these lines too; "keepAlive " with a space gives only the
       registration status. */
    void VdanteDeviceKeepAliveMessageDetectedHandler (VDanteProcessDevice*, uint16_t status) override { add ("keepAliveMessage " + juce::String (status)); }
    /* Written as "capabilities" and not as "ping", so that selecting "ping" gives the results of
       the next handler only. */
    void VdanteDevicePingRequestHandler (VDanteProcessDevice*, bool ok) override { add ("capabilities " + flag (ok)); }
    void VdanteDevicePingResultHandler (VDanteProcessDevice*, bool ok) override  { add ("ping " + flag (ok)); }
    void VdanteDeviceRequestTimeOutHandler (VDanteProcessDevice*, int kind) override { add ("timeOut " + juce::String (kind)); }
    void VdanteReceiveChannelChangedHandler (VDanteProcessDevice*) override  { add ("receiveChannelChanged"); }
    void VdanteReceiveFlowChangedHandler (VDanteProcessDevice*) override     { add ("receiveFlowChanged"); }
    void VdanteTransmitChannelChangedHandler (VDanteProcessDevice*) override { add ("transmitChannelChanged"); }
    void VdanteTransmitLabelChangedHandler (VDanteProcessDevice*) override   { add ("transmitLabelChanged"); }
    void VdantePropertyChangedHandler (VDanteProcessDevice*) override        { add ("propertyChanged"); }
    void VdanteDeviceInfoUpdateHandler (VDanteProcessDevice*) override       { add ("deviceInfo"); }
    void VdeviceInterfaceUpdateHandler (VDanteProcessDevice*, int i) override { add ("interface " + juce::String (i)); }
    /* Only the interface index is kept; the two values after it are dropped. */
    void VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice*, int i, uint8_t, uint32_t) override { add ("interfaceOnline " + juce::String (i)); }
    void VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice*, int i) override { add ("interfaceDetail " + juce::String (i)); }
    void VdeviceVersionsUpdateHandler (VDanteProcessDevice*) override        { add ("versions"); }
    void VdeviceSampleRateUpdateHandler (VDanteProcessDevice*) override      { add ("sampleRate"); }
    void VdeviceEncodingUpdateHandler (VDanteProcessDevice*) override        { add ("encoding"); }
    void VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice*) override  { add ("clockSync"); }
    void VdeviceClockingStateUpdateHandler (VDanteProcessDevice*, int i) override { add ("clocking " + juce::String (i)); }
    void VdeviceIfstatUpdateHandler (VDanteProcessDevice*, int i) override   { add ("ifstat " + juce::String (i)); }

    void VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice* d) override
    {
        /* The callback carries no values, so they come from the device, which must not be null.
           The order is unicast latency, frames per packet, network latency. */
        add ("unicast " + juce::String (d->unicastLatency) + " " + juce::String (d->unicastFramesPerPacket) + " "
             + juce::String (d->networkLatency));
    }

    void VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice*, int rx, int tx) override
    {
        /* Uses the counts passed in, not the device's own fields, and puts receive before
           transmit. */
        add ("io rx=" + juce::String (rx) + " tx=" + juce::String (tx));
    }

    void VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice* d, int i) override
    {
        /* The index goes into the device's arrays unchecked, here and in the other channel
           overrides, so it must be a stored channel counted from 0. Without a label the line ends
           in the slash, as in "txName 0 Ch1/". */
        add ("txName " + juce::String (i) + " " + d->transmitName[(size_t) i] + "/" + d->transmitLabel[(size_t) i]);
    }

    void VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice* d, int i) override
    {
        const auto c = (size_t) i;
        /* The order is sample rate, enabled, muted: an enabled and muted second channel at 48000
           gives "txInfo 1 48000 1 1". */
        add ("txInfo " + juce::String (i) + " " + juce::String (d->transmitSampleRate[c]) + " "
             + juce::String (d->transmitEnabled[c]) + " " + juce::String (d->transmitMuted[c]));
    }

    void VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice* d, int i) override
    {
        add ("rxName " + juce::String (i) + " " + d->receiveName[(size_t) i]);
    }

    void VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice* d, int i) override
    {
        /* A channel without a subscription has an empty connection, which leaves a trailing space:
           "rxConn 1 ". */
        add ("rxConn " + juce::String (i) + " " + d->receiveConnection[(size_t) i]);
    }

    void VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice* d, int i) override
    {
        const auto c = (size_t) i;
        /* Has one number fewer than "txInfo", as no enabled value is written for receive channels. */
        add ("rxInfo " + juce::String (i) + " " + juce::String (d->receiveSampleRate[c]) + " "
             + juce::String (d->receiveMuted[c]));
    }

    void VdanteCMMActiveInterfaceChangedHandler (const juce::String& name) override { add ("cmmActive " + name); }
    void VdanteCMMInterfaceListChangedHandler (const juce::StringArray& names) override { add ("cmmList " + names.joinIntoString (",")); }

private:
    /* Mutable because the const getters have to lock it as well. */
    mutable std::mutex lock;
    std::vector<juce::String> calls;

    static juce::String flag (bool value) { return value ? "1" : "0"; }

    /* The text is complete before this is called, so the lock is held only for the append and not
       while device values are read. */
    void add (const juce::String& call)
    {
        std::lock_guard<std::mutex> guard (lock);
        calls.push_back (call);
    }
};
