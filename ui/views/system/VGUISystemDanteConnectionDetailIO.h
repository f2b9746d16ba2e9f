#pragma once

#include "ui/views/system/VGUISystemIO.h"
#include "ui/widgets/VMouseMoveEventFilter.h"

#include <memory>

class VBaseDevice;
class VSystemDanteConnectionDetailIO;

/**
    What a view of the Dante connection view tells its channel points about where
    they stand: 1 the transmitter header row, 2 the receiver column, 3 the crossing
    matrix. A point whose owner answers nothing behaves as in the header row.
*/
class VDanteDetailArrangementFace
{
public:
    enum Kind
    {
        headerRow = 1,
        receiverColumn = 2,
        matrix = 3
    };

    virtual ~VDanteDetailArrangementFace() = default;
    virtual int VgetDanteArrangementKind() const = 0;
};

/**
    The view of one channel point of a Dante device in the Dante connection view
    (type 501112, model `VSystemDanteConnectionDetailIO`): transmit points (direction
    1) and receive points (direction 0).

    In the header row and the receiver column the point is a pentagon that can be
    selected and dragged onto a point of the other direction, which asks the
    receiving device to subscribe; a receive point that is subscribed already (a
    link or a subscription text) refuses such a drop. In the matrix the point is a
    translucent 12-pixel strip: a press asks for the subscription at the crossing
    under the pointer (the partner is found through the owner's query slot), a
    requested subscription shows a translucent red marker on the receive strip until
    its link view connects, and hovering lights the channel and its partner in the
    other rows. Devices whose sample rates are both known and differ are never
    subscribed: the user is warned instead.

    The link views of the matrix belong to its points; the header row and receiver
    column make none of their own. Message thread only.
*/
class VGUISystemDanteConnectionDetailIO : public VGUISystemIO,
                                          public VMouseFilterEventListener,
                                          public juce::TooltipClient
{
public:
    static constexpr juce::uint32 matrixColour = 0x6684a0e8u;
    static constexpr juce::uint32 dropColour = 0xff1187d4u;
    static constexpr juce::uint32 highlightColour = 0xffff0000u;
    static constexpr juce::uint32 selectedColour = 0xff1187d4u;
    static constexpr juce::uint32 connectedColour = 0xff4ab436u;
    static constexpr juce::uint32 idleColour = 0x66ffa500u;
    static constexpr juce::uint32 subscribedMarkColour = 0xffd3d3d3u;
    static constexpr juce::uint32 pendingColour = 0x66ff0000u;
    static constexpr int markerSize = 12;

    explicit VGUISystemDanteConnectionDetailIO (VComponent* model);
    ~VGUISystemDanteConnectionDetailIO() override;

    /** The owner's arrangement kind (header row when it gives none). */
    int VgetArrangementKind() const;
    VSystemDanteConnectionDetailIO* VgetDanteModel() const;
    /** The connection-view device a channel point belongs to; null for none or for a
        point whose parent is no such device. */
    static VBaseDevice* VgetDetailDeviceOf (const VSystemDanteConnectionDetailIO* io);

    void VsetPendingConnection (int x);
    void VclearPendingConnection();
    void VsetModelHighlight (bool on);

    const juce::String& VgetSubscriptionText() const noexcept     { return subscriptionText; }
    juce::DrawablePath* VgetPendingMarker() const noexcept        { return pendingMarker.get(); }
    VGUISystemDanteConnectionDetailIO* VgetPartner() const noexcept { return partner.getComponent(); }

    //==============================================================================
    /** A matrix receive point shows, moves or removes its pending marker; every point
        re-reads its direction. */
    void VobtainDataFromModel() override;
    bool VisCompatibleIO (const VIOTypeDescriptor& other) override;
    /** Asks the receiving device of this pair to subscribe (see the class comment). */
    void VhandleDropItem (VGUIIO* other) override;

    void VIONewInputAndOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID, int32_t sourceIndex,
                                                       uint16_t destinationID, int32_t destinationIndex) override;
    void VIONewOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID, int32_t sourceIndex,
                                               uint16_t destinationID, int32_t destinationIndex) override;
    void VIOInputAndOutputSourceLinkDeletedHandler (VLink* link) override;
    void VIOOutputSourceLinkDeletedHandler (VLink* link) override;
    /** The subscription text empties. */
    void VIOInformationClearedHandler() override;
    /** The text becomes one more line of the subscription text. */
    void VIOInformationTextHandler (const juce::String& text) override;

    /** The coalesced pointer position (display coordinates) over the matrix. */
    void VmouseFilterEventHandler (int kind, int x, int y, int c, int d) override;
    /** The subscription text in the receiver column; empty elsewhere. */
    juce::String getTooltip() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void paint (juce::Graphics& g) override;

    /** The point of another layer under a display position, or none. */
    VGUISystemDanteConnectionDetailIO* VlocatePartner (int x, int y);

private:
    void vsetPartner (VGUISystemDanteConnectionDetailIO* found);
    void vleaveMouseFilter();

    juce::String subscriptionText;
    std::unique_ptr<juce::DrawablePath> pendingMarker;
    juce::Component::SafePointer<VGUISystemDanteConnectionDetailIO> partner;
    bool filterListening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUISystemDanteConnectionDetailIO)
};
