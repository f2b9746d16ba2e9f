#pragma once

#include "model/containers/VNamedContainer.h"
#include "model/devices/dante/VDanteConnectionListener.h"

#include <vector>

class VBaseDevice;

/**
    The model behind the detail page of the Dante connection view: one
    `VDanteConnectionDetailDevice` per Dante device on the network, with links
    between their channels that mirror the Dante subscriptions. A link runs from a
    transmit channel of one device (an output point) to a receive channel of another
    (an input point) whenever that receive channel is subscribed to that transmit
    channel: its subscription "<channel>@<device>" names the device's Dante name and
    the channel's name or label (texts compared exactly; an empty part matches
    nothing).

    The links are rebuilt when a device is added, when a receive channel's
    subscription changes (events 3 and 6) and when a transmit channel's name changes
    (event 7); other events are accepted and change nothing, codes outside a
    handler's range are logged. Each receive point handled shows its subscription as
    its information text.

    What is read of a device comes from its bound physical device; a device without
    one has no name and no channels. The view creates the container directly (not
    through the factory), so names are not made unique; it owns the container, adds
    and removes the devices, and nothing of it is saved. The container registers as
    connection listener of every device while it holds it. Message thread only.
*/
class VDanteConnectionDetailContainer : public VNamedContainer,
                                        public VDanteConnectionListener
{
public:
    VDanteConnectionDetailContainer();
    ~VDanteConnectionDetailContainer() override;

    /** The named container's addition; a detail device is then placed in the
        container (its parent when it had none), listened to, logged ("Adding
        Device :" with its name and counts) and linked to the others. */
    void VaddChild (VBaseObject* child) override;
    /** A detail device is no longer listened to; then the named container's removal
        (which deletes the device's links). */
    void VremoveChild (VBaseObject* child) override;

    void VdanteConnectionInputModifiedHandler (int32_t eventCode, VBaseDevice* device, int32_t channel) override;
    void VdanteConnectionOutputModifiedHandler (int32_t eventCode, VBaseDevice* device, int32_t channel) override;

    /** Every link between the new device and the other devices, both ways; each
        receive point of the device shows its subscription. */
    void VreConstructDanteIOConnection (VBaseDevice* device);

private:
    struct Detail;
    struct Channels;

    /** Links the receive channels subscribed to transmit channel `channel` of the
        device, where no such link exists yet. */
    void vreConstructDanteOutputConnection (const Detail& device, int32_t channel);
    /** Makes the links into receive channel `channel` of the device match its
        subscription: wrong ones deleted, missing ones created. */
    void vreConstructDanteInputConnection (const Detail& device, int32_t channel);

    std::vector<Detail> vgetDetailDevices() const;
    void vlink (const Detail& source, int32_t transmit, const Detail& destination, int32_t receive);
    void vunlink (const Detail& source, int32_t transmit, VBaseObject* link, const Detail& destination, int32_t receive);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteConnectionDetailContainer)
};
