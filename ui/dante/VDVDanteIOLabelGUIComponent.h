#pragma once

#include "ui/dante/VDanteViewItem.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"

#include <memory>

class VRotatableLabel;
class VRotatableLabelList;

/**
    The common part of a device's block in the Dante header row and receiver
    column: a name caption and a list with one row per channel, both made on the
    first refresh and passing the mouse on, so that only the channel points take
    clicks. The editors decide the block's size. Message thread only.
*/
class VDVDanteIOLabelGUIComponent : public VDanteViewItem,
                                    public VDanteDetailArrangementFace
{
public:
    static constexpr int rowPitch = 13;

    explicit VDVDanteIOLabelGUIComponent (VComponent* model);
    ~VDVDanteIOLabelGUIComponent() override;

    void VobjectInitialize() override;
    /** Removes and deletes the caption and the list, then the base. */
    void VdetachFromDisplay() override;
    /** Blocks are placed by the editors, never dragged. */
    void mouseDrag (const juce::MouseEvent&) override {}
    /** The outline, nothing else. */
    void paint (juce::Graphics& g) override;

    VRotatableLabel* VgetNameCaption() const noexcept       { return nameCaption.get(); }
    VRotatableLabelList* VgetChannelList() const noexcept   { return channelList.get(); }

protected:
    /** Creates the caption and list once with these settings. */
    void vmakeLabels (int captionRotation, int listRotation, int listJustification, juce::uint32 listBackground);

    std::unique_ptr<VRotatableLabel> nameCaption;
    std::unique_ptr<VRotatableLabelList> channelList;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDVDanteIOLabelGUIComponent)
};

/** The device's block in the header row (type 420002): name and transmit channels
    (each row its label, or its name without one) read sideways over the device's
    transmit points. */
class VDVDanteHorTransmitterGUIComponent : public VDVDanteIOLabelGUIComponent
{
public:
    static constexpr int32_t objectTypeID = 420002;

    explicit VDVDanteHorTransmitterGUIComponent (VComponent* model);

    int VgetDanteArrangementKind() const override           { return headerRow; }
    void VrefreshFromDataModel() override;
    void VobtainDataFromModel() override;
    void resized() override;

private:
    void vreadChannelTexts();
};

/** The device's block in the receiver column (type 420003): the name read upwards
    and one row per receive channel beside the device's receive points. */
class VDVDanteVerReceiverGUIComponent : public VDVDanteIOLabelGUIComponent
{
public:
    static constexpr int32_t objectTypeID = 420003;

    explicit VDVDanteVerReceiverGUIComponent (VComponent* model);

    int VgetDanteArrangementKind() const override           { return receiverColumn; }
    void VrefreshFromDataModel() override;
    void VobtainDataFromModel() override;
    void resized() override;

private:
    void vreadChannelTexts();
};

/**
    The device's layer over the crossing matrix (type 420001): its transmit points
    are 12-pixel columns from the matrix origin x, its receive points 12-pixel rows
    from the origin y, 13 pixels apart; the detail editor sets the origin and gives
    every layer the whole matrix. Its hidden label ("Cannot connect to same
    device.") keeps to the device's own crossing block. The layer itself takes no clicks, its points do.
*/
class VDVDanteDetailGUIComponent : public VDanteViewItem,
                                   public VDanteDetailArrangementFace
{
public:
    static constexpr int32_t objectTypeID = 420001;

    explicit VDVDanteDetailGUIComponent (VComponent* model);
    ~VDVDanteDetailGUIComponent() override;

    int VgetDanteArrangementKind() const override           { return matrix; }
    void VobjectInitialize() override;
    void VrefreshFromDataModel() override;
    void VdetachFromDisplay() override;
    void mouseDrag (const juce::MouseEvent&) override {}
    /** Draws nothing: the points are the matrix. */
    void paint (juce::Graphics& g) override;
    /** The points, then the label on the device's own crossing block. */
    void resized() override;

    /** Where the device's first column and first row start (layer coordinates). */
    void VsetMatrixOrigin (int x, int y);
    juce::Point<int> VgetMatrixOrigin() const noexcept      { return { VgetIOInset(), VgetIOStart() }; }
    /** The transmit point whose column lies under x, or none. */
    VGUIIO* VgetTransmitPointUnder (int xPosition) const;
    /** The receive point whose row lies under y, or none. */
    VGUIIO* VgetReceivePointUnder (int yPosition) const;
    juce::Label* VgetSameDeviceLabel() const noexcept       { return sameDeviceLabel.get(); }

private:
    void vplaceSameDeviceLabel();

    std::unique_ptr<juce::Label> sameDeviceLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDVDanteDetailGUIComponent)
};

VBaseObject* VcreateDVDanteDetailGUIComponentObject (void* context);
VBaseObject* VcreateDVDanteHorTransmitterGUIComponentObject (void* context);
VBaseObject* VcreateDVDanteVerReceiverGUIComponentObject (void* context);
