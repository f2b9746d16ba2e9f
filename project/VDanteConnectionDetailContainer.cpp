/*
 * Keeps the links on the page in step with the subscription texts read from the bound units.
 * Adding a child or receiving a listener event wraps the device in a `Detail`, reads fresh
 * `Channels` for both sides, compares the texts and ends in `vlink` or `vunlink`. Nothing is
 * cached between calls: the device list is derived from the children and the texts are read again,
 * so a handler works on what the units report at that moment. A link belongs to the transmitting
 * output point; the receiving input point is only marked modified.
 */
#include "project/VDanteConnectionDetailContainer.h"

#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/system/VSystemIO.h"

/** One device of the connection view: its device face (the bound unit, the listener
    lists) and its points (the channels). */
struct VDanteConnectionDetailContainer::Detail
{
    /** The object's faces when it is a device of the connection view (a device that
        relays its unit's Dante channel events); both null for any other object. */
    explicit Detail (VBaseObject* object)
    {
        // A cast of null gives null, so a null child or an object that is no device leaves both
        // pointers null and the `Detail` tests false.
        auto* asDevice = dynamic_cast<VBaseDevice*> (object);
        if (asDevice == nullptr || ! asDevice->VhasCapability (VDeviceCapability::danteConnectionDetail))
            return;
        points = dynamic_cast<VConnectivityComponent*> (object);
        // Both pointers are set or neither is, which lets the bool test look at `device` alone and
        // still vouch for `points`.
        device = points != nullptr ? asDevice : nullptr;
    }

    // For callers that hold the device face, such as the event handlers. Both branches have the
    // type `VBaseObject*`, so this delegates to the constructor above and not to itself; a null
    // candidate ends as an empty `Detail`.
    explicit Detail (VBaseDevice* candidate)
        : Detail (candidate != nullptr && candidate->VhasCapability (VDeviceCapability::danteConnectionDetail)
                      ? dynamic_cast<VBaseObject*> (candidate)
                      : nullptr)
    {
    }

    explicit operator bool() const noexcept                   { return device != nullptr; }
    // Compares identity, not names. Two empty details would be equal, so callers test for
    // emptiness first.
    bool operator== (const Detail& other) const noexcept      { return device == other.device; }

    VBaseDevice* device = nullptr;
    VConnectivityComponent* points = nullptr;
};

/** What the container reads of one detail device, through its physical device. */
struct VDanteConnectionDetailContainer::Channels
{
    // The detail must not be empty, as its device is used untested. The result is a snapshot: it
    // does not follow later changes of the unit, and each rebuild therefore reads a new one.
    explicit Channels (const Detail& detail)
    {
        auto* physical = detail.device->VgetBoundPhysicalDevice();
        if (physical == nullptr)
            return;
        name = physical->VgetDanteDeviceName();
        // The tables hold 128 channels: a larger count from the network has nothing
        // to compare beyond them and would only cost time.
        receiveCount = juce::jlimit (0, (int) VPhysicalDeviceFace::maxDanteChannels, (int) physical->VgetDanteNumberOfInputs());
        // A reported count of 300 is read as 128 and a negative one as 0, so the loops over
        // channels stay bounded whatever the unit says.
        transmitCount = juce::jlimit (0, (int) VPhysicalDeviceFace::maxDanteChannels, (int) physical->VgetDanteNumberOfOutputs());
        transmitNames = physical->VgetDanteTransmitChannelNames();
        transmitLabels = physical->VgetDanteTransmitChannelLabels();
        // Entry n is the subscription of receive channel n. The string array answers an index
        // outside it with an empty text, so a channel beyond the count reads as not subscribed.
        for (int32_t channel = 0; channel < receiveCount; ++channel)
            receiveConnections.add (physical->VgetDanteReceiveConnectionName (channel));
    }

    /** The device and channel parts of receive channel `channel`'s subscription. */
    void VgetSubscription (int32_t channel, juce::String& device, juce::String& transmitChannel) const
    {
        // Callers reuse the same two strings from channel to channel. Clearing them first keeps
        // the parts of the previous channel from surviving where the split sets nothing.
        device = {};
        transmitChannel = {};
        VUtility::VsplitChannelAndDevice (receiveConnections[channel], device, transmitChannel);
    }

    /** Whether a subscription to (device, channel) names transmit channel `channel` of this device. */
    bool VisSubscribedTo (const juce::String& device, const juce::String& transmitChannel, int32_t channel) const
    {
        // The emptiness tests matter: a device without a unit has an empty name and a missing
        // channel name reads as empty, so two empty texts would otherwise match. With the parts
        // "Amp" and "Mic 1", a channel named "01" and labelled "Mic 1" on the device "Amp" matches
        // by its label.
        return device.isNotEmpty() && transmitChannel.isNotEmpty() && device == name
            && (transmitNames[channel] == transmitChannel || transmitLabels[channel] == transmitChannel);
    }

    juce::String name;
    int32_t receiveCount = 0, transmitCount = 0;
    juce::StringArray transmitNames, transmitLabels, receiveConnections;
};

//==============================================================================
VDanteConnectionDetailContainer::VDanteConnectionDetailContainer()
{
    VsetNonEditable (true);
}

VDanteConnectionDetailContainer::~VDanteConnectionDetailContainer()
{
    // The base class is destroyed after this body, so the children can still be walked here.
    // Without this a device that outlives the container would keep a listener that is gone.
    for (auto& detail : vgetDetailDevices())
        detail.device->VremoveDanteConnectionListener (this);
}

std::vector<VDanteConnectionDetailContainer::Detail> VDanteConnectionDetailContainer::vgetDetailDevices() const
{
    std::vector<Detail> devices;
    // Children that are not devices of this view give an empty detail and are left out; the rest
    // keep their child order.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (Detail detail (VgetChild (i)); detail)
            devices.push_back (detail);
    return devices;
}

//==============================================================================
void VDanteConnectionDetailContainer::VaddChild (VBaseObject* child)
{
    // The base takes the child first, whatever its kind. The device is therefore among the
    // children when the links are built below, and the rebuild has to skip it when it walks the
    // others.
    VNamedContainer::VaddChild (child);
    const Detail detail (child);
    if (! detail)
        return;

    // The links find their devices through the container the device sits in, also
    // when the view built the device without a parent.
    if (detail.points->VgetParent() == nullptr)
        detail.points->VsetParent (this);
    // Set even when the device came with a parent of its own, unlike the parent above.
    detail.points->VsetParentComponent (this);

    // Registered before the unit is read, so that a change reported from here on reaches the
    // handlers.
    detail.device->VaddDanteConnectionListener (this);
    const Channels channels (detail);
    VUtility::VlogMessageString (1, "Adding Device :" + channels.name + " numIn:" + juce::String (channels.receiveCount)
                                        + " numOut:" + juce::String (channels.transmitCount));
    VreConstructDanteIOConnection (detail.device);
}

void VDanteConnectionDetailContainer::VremoveChild (VBaseObject* child)
{
    // This comes before the base removal because the child is still whole here; afterwards it is
    // not touched again.
    if (const Detail detail (child); detail)
        detail.device->VremoveDanteConnectionListener (this);
    VNamedContainer::VremoveChild (child);
}

//==============================================================================
void VDanteConnectionDetailContainer::VdanteConnectionInputModifiedHandler (int32_t eventCode, VBaseDevice* device,
                                                                            int32_t channel)
{
    if (eventCode < firstInputEvent || eventCode > lastInputEvent)
    {
        VUtility::VlogMessageString (1, "VDanteConnectionDetailContainer::VdanteConnectionInputModifiedHandler: Invalid event type:"
                                            + juce::String (eventCode));
        return;
    }
    // Both events take the same path. The rebuild compares the links with the present
    // subscription, so running it twice for one change does no harm.
    if (eventCode == receiveConnectionChanged || eventCode == receiveConnectionConfirmed)
        vreConstructDanteInputConnection (Detail (device), channel);
}

void VDanteConnectionDetailContainer::VdanteConnectionOutputModifiedHandler (int32_t eventCode, VBaseDevice* device,
                                                                             int32_t channel)
{
    if (eventCode < firstOutputEvent || eventCode > lastOutputEvent)
    {
        VUtility::VlogMessageString (1, "VDanteConnectionDetailContainer::VdanteConnectionOutputModifiedHandler: Invalid event type:"
                                            + juce::String (eventCode));
        return;
    }
    if (eventCode == transmitNameChanged)
        vreConstructDanteOutputConnection (Detail (device), channel);
}

//==============================================================================
void VDanteConnectionDetailContainer::vlink (const Detail& source, int32_t transmit, const Detail& destination,
                                             int32_t receive)
{
    // May be called for a link that exists already: the check returns before a second one is made.
    // Both details must be non-empty, while a channel without a point on either side is skipped.
    auto* output = source.points->VgetOutputPoint (transmit);
    auto* input = destination.points->VgetInputPoint (receive);
    const auto sourceID = source.points->VgetObjectID(), destinationID = destination.points->VgetObjectID();
    if (output == nullptr || input == nullptr || output->VcheckLinkAlreadyExists (sourceID, transmit, destinationID, receive))
        return;
    // When no link comes back the points keep their modified flags as they were.
    if (output->VcreateNewOutputLink (sourceID, transmit, destinationID, receive) == nullptr)
        return;
    output->VsetModifiedFlag (true);
    input->VsetModifiedFlag (true);
}

void VDanteConnectionDetailContainer::vunlink (const Detail& source, int32_t transmit, VBaseObject* link,
                                               const Detail& destination, int32_t receive)
{
    // The link has to be one found on this same output point, since it is deleted there. The input
    // point is looked up only to be marked.
    auto* output = source.points->VgetOutputPoint (transmit);
    auto* input = destination.points->VgetInputPoint (receive);
    if (output == nullptr || input == nullptr)
        return;
    output->VdeleteOutputLink (dynamic_cast<VComponent*> (link));
    output->VsetModifiedFlag (true);
    input->VsetModifiedFlag (true);
}

void VDanteConnectionDetailContainer::VreConstructDanteIOConnection (VBaseDevice* newDevice)
{
    // Only adds links. It runs when a device joins, and leaves the removal of outdated ones to the
    // input rebuild.
    const Detail device (newDevice);
    if (! device)
    {
        VUtility::VlogMessage (1, "VDanteConnectionDetailContainer::VreConstructDanteIOConnection: Invalid object type passed in!");
        return;
    }

    const Channels own (device);
    for (int32_t k = 0; k < own.receiveCount; ++k)
        if (auto* point = dynamic_cast<VSystemDanteConnectionDetailIO*> (device.points->VgetInputPoint (k)))
            point->VshowInformationText (own.receiveConnections[k]);

    // Each other device is read once and compared in both directions, because either side may hold
    // the subscription.
    for (auto& other : vgetDetailDevices())
    {
        if (other == device)
            continue;
        const Channels theirs (other);
        juce::String name, channel;

        // Their receive channels subscribed to our transmit channels (every match).
        for (int32_t j = 0; j < theirs.receiveCount; ++j)
        {
            theirs.VgetSubscription (j, name, channel);
            // The loop goes on after a match: if channels 2 and 5 both carry the label "Mix", a
            // subscription to "Mix" is linked to both.
            for (int32_t k = 0; k < own.transmitCount; ++k)
                if (own.VisSubscribedTo (name, channel, k))
                    vlink (device, k, other, j);
        }

        // Our receive channels subscribed to their transmit channels.
        for (int32_t k = 0; k < own.receiveCount; ++k)
        {
            own.VgetSubscription (k, name, channel);
            for (int32_t l = 0; l < theirs.transmitCount; ++l)
                if (theirs.VisSubscribedTo (name, channel, l))
                    vlink (other, l, device, k);
        }
    }
}

void VDanteConnectionDetailContainer::vreConstructDanteOutputConnection (const Detail& device,
                                                                         int32_t channel)
{
    if (! device)
    {
        VUtility::VlogMessage (1, "VDanteConnectionDetailContainer::vreConstructDanteOutputConnection: Invalid object type passed in!");
        return;
    }

    // Links of the channel that no longer match go when the receiving channel's
    // subscription changes.
    const Channels own (device);
    // Without an output point no link could be made, so the other devices need not be read.
    if (device.points->VgetOutputPoint (channel) == nullptr)
        return;
    for (auto& other : vgetDetailDevices())
    {
        if (other == device)
            continue;
        const Channels theirs (other);
        juce::String name, transmitChannel;
        for (int32_t j = 0; j < theirs.receiveCount; ++j)
        {
            theirs.VgetSubscription (j, name, transmitChannel);
            if (own.VisSubscribedTo (name, transmitChannel, channel))
                vlink (device, channel, other, j);
        }
    }
}

void VDanteConnectionDetailContainer::vreConstructDanteInputConnection (const Detail& device,
                                                                        int32_t channel)
{
    if (! device)
    {
        VUtility::VlogMessage (1, "VDanteConnectionDetailContainer::vreConstructDanteInputConnection: Invalid object type passed in!");
        return;
    }

    auto* input = device.points->VgetInputPoint (channel);
    auto* detailInput = dynamic_cast<VSystemDanteConnectionDetailIO*> (input);
    // Cleared before anything else, so that a channel whose subscription has gone ends blank: the
    // return for an empty name comes before the new text is shown.
    if (detailInput != nullptr)
        detailInput->VclearInformationText();
    if (input == nullptr)
        return;

    const Channels own (device);
    juce::String name, transmitChannel;
    own.VgetSubscription (channel, name, transmitChannel);
    // One list serves both passes below. Links change in between, but no device is added or
    // removed, so its pointers hold.
    const auto detailDevices = vgetDetailDevices();

    // Every link into the channel that the subscription does not name goes (all of
    // them when the channel is not subscribed), the device's own links included; the
    // ones it names stay.
    for (auto& other : detailDevices)
    {
        const Channels theirs (other);
        // Runs over the output points and not over `transmitCount`, because links may hang on
        // points the unit no longer reports. If a source has lost its unit, its count is 0 and its
        // name empty; its points are still visited, nothing matches, and the old link goes.
        for (int i = 0; i < other.points->VgetOutputListSize(); ++i)
        {
            auto* output = other.points->VgetOutputPoint (i);
            if (output == nullptr)
                continue;
            auto* link = output->VfindOutputLinkTo (device.points->VgetObjectID(), channel);
            if (link != nullptr && (name.isEmpty() || ! theirs.VisSubscribedTo (name, transmitChannel, i)))
                vunlink (other, i, link, device, channel);
        }
    }
    // Leaves only after the pass above, so a cancelled subscription has lost its links by now.
    if (name.isEmpty())
        return;

    if (detailInput != nullptr)
        detailInput->VshowInformationText (own.receiveConnections[channel]);

    // Then every channel the subscription names feeds it, the device's own included.
    for (auto& source : detailDevices)
    {
        const Channels theirs (source);
        // A shortcut: the match below compares the name again. Two devices that carry the same
        // name both pass and may both be linked.
        if (theirs.name != name)
            continue;
        // Links the first pass kept are met again here, and `vlink` passes over them.
        for (int32_t i = 0; i < theirs.transmitCount; ++i)
            if (theirs.VisSubscribedTo (name, transmitChannel, i))
                vlink (source, i, device, channel);
    }
}
