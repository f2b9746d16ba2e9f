/*
 * Turns the callbacks of a Dante device into events for two separate listener lists. A channel
 * callback picks an event code, then goes through vinputEvent on the receive side or voutputEvent
 * on the transmit side to the connection listeners; a refresh goes to the detail listeners
 * instead. Some callbacks also send the device's change message, after the listeners have been
 * called. The new values themselves are not passed on: a listener gets the event code, the device
 * and the channel.
 */
#include "model/devices/dante/VDanteConnectionDetailDevice.h"

#include "core/VLog.h"
#include "model/object/VCloneTarget.h"
#include "net/VListenerCalls.h"

namespace
{
// The type slot of the Dante-detail points of the custom master card.
constexpr int danteDetailSlot = 10;

using DetailEvent = VDanteConnectionListener;

// Any nonzero flag selects the confirmed code, not just 1; zero selects the reported one. With
// flag 0 a transmit mute becomes transmitMuteChanged, with flag 1 or -1 transmitMuteConfirmed.
int32_t detailEventFor (int32_t flag, int32_t reported, int32_t confirmed)
{
    return flag != 0 ? confirmed : reported;
}
} // namespace

VDanteConnectionDetailDevice::VDanteConnectionDetailDevice (VPhysicalDeviceFace* physicalDevice)
    : VDanteDevice (physicalDevice)
{
}

VDanteConnectionDetailDevice::~VDanteConnectionDetailDevice() = default;

//==============================================================================
void VDanteConnectionDetailDevice::VobjectInitialize()
{
    danteDeviceName = {};
    VDanteDevice::VobjectInitialize();
    // Comes after the base initialisation so that nothing done there can override it.
    VsetNonEditable (true);
}

// The base part is cloned first, whatever the target is; the Dante name follows only if the target
// passes the check as this class. The listeners are not copied here, so a clone does not report to
// this device's listeners through this method.
void VDanteConnectionDetailDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VDanteDevice::VobjectClone (target, deep);
    if (auto* other = VcheckCloneTarget (dynamic_cast<VDanteConnectionDetailDevice*> (target),
                                         "VDanteConnectionDetailDevice"))
        other->danteDeviceName = danteDeviceName;
}

// Receive channels count as inputs and transmit channels as outputs, both in the Dante-detail
// slot, while the other slots stay at zero. Counts of 4 receive and 2 transmit give inputs[10] = 4
// and outputs[10] = 2. The first argument is ignored, and the result is that of vsetMasterCounts.
bool VDanteConnectionDetailDevice::VsetDanteIOConfiguration (int32_t, int32_t receiveCount, int32_t transmitCount)
{
    VDeviceIOCard::Counts inputs {}, outputs {};
    inputs[(size_t) danteDetailSlot] = receiveCount;
    outputs[(size_t) danteDetailSlot] = transmitCount;
    return vsetMasterCounts (inputs, outputs);
}

//==============================================================================
void VDanteConnectionDetailDevice::VaddDanteConnectionListener (VDanteConnectionListener* listener)
{
    // Null is ignored, and adding a listener twice keeps one entry, so it gets each event once and
    // a single removal is enough.
    if (listener != nullptr)
        connectionListeners.addIfNotAlreadyThere (listener);
}

void VDanteConnectionDetailDevice::VremoveDanteConnectionListener (VDanteConnectionListener* listener)
{
    VUtility::VremoveListener (connectionListeners, listener);
}

void VDanteConnectionDetailDevice::VaddDanteDetailListener (VDanteDetailListener* listener)
{
    if (listener != nullptr)
        detailListeners.addIfNotAlreadyThere (listener);
}

void VDanteConnectionDetailDevice::VremoveDanteDetailListener (VDanteDetailListener* listener)
{
    VUtility::VremoveListener (detailListeners, listener);
}

// Passes this device along with the code, so a listener registered with several devices can tell
// which one the channel belongs to.
void VDanteConnectionDetailDevice::vinputEvent (int32_t eventCode, int32_t channel)
{
    VUtility::VcallListenersNewestFirst (connectionListeners, [&] (VDanteConnectionListener& listener)
                                         { listener.VdanteConnectionInputModifiedHandler (eventCode, this, channel); });
}

void VDanteConnectionDetailDevice::voutputEvent (int32_t eventCode, int32_t channel)
{
    VUtility::VcallListenersNewestFirst (connectionListeners, [&] (VDanteConnectionListener& listener)
                                         { listener.VdanteConnectionOutputModifiedHandler (eventCode, this, channel); });
}

//==============================================================================
void VDanteConnectionDetailDevice::VdanteDeviceInfoChanged (const juce::String& danteName, const juce::String&,
                                                            const juce::String&)
{
    // Only the first of the three strings is used. The name is set before the message goes out, so
    // a receiver that reads it back finds the new one.
    VsetName (danteName);
    VsendChangeMessage();
}

// The handler takes no arguments, so a detail listener has to read again whatever it shows.
void VDanteConnectionDetailDevice::VdanteDeviceRefresh()
{
    VUtility::VcallListenersNewestFirst (detailListeners, [] (VDanteDetailListener& listener)
                                         { listener.VdanteDetailModifiedHandler(); });
}

void VDanteConnectionDetailDevice::VdanteTransmitChannelNameChanged (int32_t flag, int32_t channel, const juce::String&)
{
    voutputEvent (detailEventFor (flag, DetailEvent::transmitNameChanged, DetailEvent::transmitNameConfirmed), channel);
    VsendChangeMessage();
}

void VDanteConnectionDetailDevice::VdanteTransmitChannelLabelChanged (int32_t flag, int32_t channel, const juce::String&)
{
    voutputEvent (detailEventFor (flag, DetailEvent::transmitLabelChanged, DetailEvent::transmitLabelConfirmed), channel);
    VsendChangeMessage();
}

// Reaches the connection listeners only; no change message follows, unlike the name, label and
// mute callbacks of the transmit side.
void VDanteConnectionDetailDevice::VdanteTransmitChannelEnableChanged (int32_t flag, int32_t channel, bool)
{
    voutputEvent (detailEventFor (flag, DetailEvent::transmitEnableChanged, DetailEvent::transmitEnableConfirmed), channel);
}

void VDanteConnectionDetailDevice::VdanteTransmitChannelMuteChanged (int32_t flag, int32_t channel, bool)
{
    voutputEvent (detailEventFor (flag, DetailEvent::transmitMuteChanged, DetailEvent::transmitMuteConfirmed), channel);
    VsendChangeMessage();
}

// Has no flag and therefore a single event code, with no confirmed form.
void VDanteConnectionDetailDevice::VdanteTransmitChannelSampleRateChanged (int32_t channel, uint32_t)
{
    voutputEvent (DetailEvent::transmitSampleRateChanged, channel);
}

// A connection change is sent under the receiveName codes; the receiveConnection codes come from
// the subscription callback below. A listener that follows both must handle the two pairs.
void VDanteConnectionDetailDevice::VdanteReceiveChannelConnectionChanged (int32_t flag, int32_t channel,
                                                                          const juce::String&)
{
    vinputEvent (detailEventFor (flag, DetailEvent::receiveNameChanged, DetailEvent::receiveNameConfirmed), channel);
    VsendChangeMessage();
}

// Unlike its transmit counterpart, this sends no change message, so code that needs receive mutes
// has to be a connection listener.
void VDanteConnectionDetailDevice::VdanteReceiveChannelMuteChanged (int32_t flag, int32_t channel, bool)
{
    vinputEvent (detailEventFor (flag, DetailEvent::receiveMuteChanged, DetailEvent::receiveMuteConfirmed), channel);
}

void VDanteConnectionDetailDevice::VdanteReceiveChannelSubscriptionChanged (int32_t flag, int32_t channel,
                                                                            const juce::String&)
{
    vinputEvent (detailEventFor (flag, DetailEvent::receiveConnectionChanged, DetailEvent::receiveConnectionConfirmed), channel);
}

void VDanteConnectionDetailDevice::VdanteReceiveChannelSampleRateChanged (int32_t channel, uint32_t)
{
    vinputEvent (DetailEvent::receiveSampleRateChanged, channel);
}
