/*
 * Builds the three blocks of a Dante routing view: a transmitter header with its channel list, a
 * receiver column with its list, and the matrix block between a device's channels. Child labels do
 * not exist until the first VrefreshFromDataModel() creates them; VobtainDataFromModel() then
 * renews the texts, and resized() places the labels. VdetachFromDisplay() drops them, and a later
 * refresh builds them again, so code that uses a label tests it for null first. The matrix block
 * also converts pixel positions into transmit and receive points.
 */
#include "ui/dante/VDVDanteIOLabelGUIComponent.h"

#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VRotatableLabel.h"

// The context must have been a VComponent pointer when it became void*, because static_cast from
// void* neither checks the type nor adjusts the address. The same holds for the two factories
// below.
VBaseObject* VcreateDVDanteDetailGUIComponentObject (void* context)
{
    return new VDVDanteDetailGUIComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateDVDanteHorTransmitterGUIComponentObject (void* context)
{
    return new VDVDanteHorTransmitterGUIComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateDVDanteVerReceiverGUIComponentObject (void* context)
{
    return new VDVDanteVerReceiverGUIComponent (static_cast<VComponent*> (context));
}

namespace
{
constexpr int sameDeviceCaption = 183;

/** Exactly `count` entries of a device's table: missing ones empty. */
juce::StringArray takeRows (const juce::StringArray& table, int count)
{
    juce::StringArray rows;
    // juce::StringArray gives an empty string for an index past its end, so no length test is
    // needed: with count 4 and two names, the last two rows are blank. Surplus names are dropped.
    for (int i = 0; i < count; ++i)
        rows.add (table[i]);
    return rows;
}

void setBlockLimits (VGUISizableComponent& view, int maxWidth, int maxHeight)
{
    view.VsetMinimumSize (50, 50);
    view.VsetMaximumSize (maxWidth, maxHeight);
}
} // namespace

//==============================================================================
VDVDanteIOLabelGUIComponent::VDVDanteIOLabelGUIComponent (VComponent* model) : VDanteViewItem (model)
{
    // The block itself takes no clicks and its labels refuse them too, so clicks reach whatever
    // lies behind.
    setInterceptsMouseClicks (false, true);
    baseMinimumWidth = baseMinimumHeight = 50;
    setBlockLimits (*this, 600, 600);
}

VDVDanteIOLabelGUIComponent::~VDVDanteIOLabelGUIComponent() = default;

void VDVDanteIOLabelGUIComponent::VobjectInitialize()
{
    VDanteViewItem::VobjectInitialize();
    // Set after the base call, so that these limits are the ones in place when the block is sized
    // below.
    maximumWidth = maximumHeight = 600;
    // Blocks start at the size their channels need, so that the header row and the
    // receiver column line up with the matrix blocks.
    VsetComponentSize (minimumWidth, minimumHeight);
}

void VDVDanteIOLabelGUIComponent::VdetachFromDisplay()
{
    // The casts give both pointers one type, which the braced list needs. Both labels leave the
    // parent before they are deleted, and the null pointers make the next refresh create them and
    // read the channel texts again.
    for (juce::Component* label : { static_cast<juce::Component*> (nameCaption.get()),
                                    static_cast<juce::Component*> (channelList.get()) })
        if (label != nullptr)
            removeChildComponent (label);
    nameCaption.reset();
    channelList.reset();
    VDanteViewItem::VdetachFromDisplay();
}

void VDVDanteIOLabelGUIComponent::paint (juce::Graphics& g)
{
    // Skips the border for fully transparent black and fully transparent white.
    const auto argb = borderColour.getARGB();
    if (argb == 0u || argb == 0x00ffffffu)
        return;
    g.setColour (borderColour);
    g.drawRoundedRectangle (1.0f, 1.0f, (float) (getWidth() - 1), (float) (getHeight() - 1), 5.0f, 1.0f);
}

// Creates only the labels that are missing, so the arguments have no effect on existing ones. The
// caption gets its text here, but the channel list starts empty and the caller must fill it.
void VDVDanteIOLabelGUIComponent::vmakeLabels (int captionRotation, int listRotation, int listJustification,
                                               juce::uint32 listBackground)
{
    if (nameCaption == nullptr)
    {
        nameCaption = std::make_unique<VRotatableLabel> (juce::Colour (0xff606060u), juce::Colours::white);
        nameCaption->VsetRotation (captionRotation, 0);
        nameCaption->VsetText (VgetDisplayText());
        nameCaption->VsetRowHeight (30);
        nameCaption->VsetFontHeight (12.0f);
        nameCaption->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*nameCaption);
    }
    if (channelList == nullptr)
    {
        channelList = std::make_unique<VRotatableLabelList> (juce::Colour (listBackground), juce::Colours::white);
        channelList->VsetRotation (listRotation, listJustification);
        channelList->VsetRowHeight (rowPitch);
        channelList->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*channelList);
    }
}

//==============================================================================
VDVDanteHorTransmitterGUIComponent::VDVDanteHorTransmitterGUIComponent (VComponent* model)
    : VDVDanteIOLabelGUIComponent (model)
{
    VsetIOSides (noSide, bottomSide);
    VsetIOMargins (10, 3);
    VsetIOSizeMode (1);
}

void VDVDanteHorTransmitterGUIComponent::vreadChannelTexts()
{
    if (channelList == nullptr)
        return;
    const int count = VgetDanteNumberOfTransmitChannels();
    auto* physical = VgetPhysicalDevice();
    // Without a physical device the list still gets one blank row for each channel, so its layout
    // stays the same.
    const juce::StringArray names = physical != nullptr ? physical->VgetDanteTransmitChannelNames() : juce::StringArray();
    channelList->VsetTexts (takeRows (names, count));
    // Alternative texts are set only when the list holds exactly one row per channel, so that each
    // label belongs to the name in the same row.
    if (physical != nullptr && count == channelList->VgetRowCount())
        channelList->VsetAlternativeTexts (takeRows (physical->VgetDanteTransmitChannelLabels(), count));
    channelList->repaint();
}

void VDVDanteHorTransmitterGUIComponent::VrefreshFromDataModel()
{
    // Must be noted before vmakeLabels(), which fills channelList. Later refreshes leave the texts
    // alone; VobtainDataFromModel() renews them.
    const bool first = channelList == nullptr;
    vmakeLabels (0, 1, 1, 0xff999999u);
    if (first)
        vreadChannelTexts();
    VDVDanteIOLabelGUIComponent::VrefreshFromDataModel();
}

void VDVDanteHorTransmitterGUIComponent::VobtainDataFromModel()
{
    if (nameCaption != nullptr)
    {
        nameCaption->VsetText (VgetDisplayText());
        nameCaption->repaint();
    }
    vreadChannelTexts();
    VDVDanteIOLabelGUIComponent::VobtainDataFromModel();
}

void VDVDanteHorTransmitterGUIComponent::resized()
{
    VDVDanteIOLabelGUIComponent::resized();
    const int w = getWidth(), h = getHeight();
    if (nameCaption != nullptr)
        nameCaption->setBounds (1, 1, w - 2, 29);
    // The list is turned, so its width comes from the block's height: h = 200 gives 147. At the
    // minimum height of 50 the result would be -3, which jmax raises to 0.
    if (channelList != nullptr)
        channelList->setBounds (-30, 10, juce::jmax (0, h - 53), rowPitch * VgetDanteNumberOfTransmitChannels());
}

//==============================================================================
VDVDanteVerReceiverGUIComponent::VDVDanteVerReceiverGUIComponent (VComponent* model)
    : VDVDanteIOLabelGUIComponent (model)
{
    VsetIOSides (rightSide, noSide);
    VsetIOMargins (3, 10);
    VsetIOSizeMode (2);
}

void VDVDanteVerReceiverGUIComponent::vreadChannelTexts()
{
    if (channelList == nullptr)
        return;
    auto* physical = VgetPhysicalDevice();
    const juce::StringArray names = physical != nullptr ? physical->VgetDanteReceiveChannelNames() : juce::StringArray();
    channelList->VsetTexts (takeRows (names, VgetDanteNumberOfReceiveChannels()));
    channelList->repaint();
}

void VDVDanteVerReceiverGUIComponent::VrefreshFromDataModel()
{
    // As in the transmitter block, this has to be read before vmakeLabels() creates the list.
    const bool first = channelList == nullptr;
    vmakeLabels (1, 0, 2, 0xff999999u);
    if (first)
        vreadChannelTexts();
    VDVDanteIOLabelGUIComponent::VrefreshFromDataModel();
}

void VDVDanteVerReceiverGUIComponent::VobtainDataFromModel()
{
    if (nameCaption != nullptr)
    {
        nameCaption->VsetText (VgetDisplayText());
        nameCaption->repaint();
    }
    vreadChannelTexts();
    VDVDanteIOLabelGUIComponent::VobtainDataFromModel();
}

void VDVDanteVerReceiverGUIComponent::resized()
{
    VDVDanteIOLabelGUIComponent::resized();
    const int w = getWidth(), h = getHeight();
    // Here the caption is the turned label, so its length follows the block's height, while the
    // list below follows the width.
    if (nameCaption != nullptr)
        nameCaption->setBounds (-1, 1, juce::jmax (0, h - 2), 29);
    // The list starts at 30, past the caption's depth of 29, and leaves 23 pixels free on the
    // right: 30 + 23 = 53.
    if (channelList != nullptr)
        channelList->setBounds (30, 10, juce::jmax (0, w - 53), rowPitch * VgetDanteNumberOfReceiveChannels());
}

//==============================================================================
VDVDanteDetailGUIComponent::VDVDanteDetailGUIComponent (VComponent* model) : VDanteViewItem (model)
{
    VsetIOSides (stackedSide, stackedSide);
    VsetIOMargins (10, 10);
    VsetIOSizeMode (3);
    baseMinimumWidth = baseMinimumHeight = 50;
    setBlockLimits (*this, 300, 400);
    setInterceptsMouseClicks (false, true);
}

VDVDanteDetailGUIComponent::~VDVDanteDetailGUIComponent() = default;

void VDVDanteDetailGUIComponent::VobjectInitialize()
{
    VDanteViewItem::VobjectInitialize();
    VsetBound (false);
    // Lifts the 300 by 400 limit from the constructor, as the matrix grows by 13 pixels per
    // channel: 64 channels already need 832.
    VsetMaximumSize (99999999, 99999999);
}

void VDVDanteDetailGUIComponent::VrefreshFromDataModel()
{
    if (sameDeviceLabel == nullptr)
    {
        sameDeviceLabel = std::make_unique<juce::Label> ();
        sameDeviceLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0xff555555u));
        sameDeviceLabel->setColour (juce::Label::textColourId, juce::Colour (0xff808080u));
        sameDeviceLabel->setFont (juce::Font (10.0f));
        sameDeviceLabel->setJustificationType (juce::Justification::centred);
        // The text is read once, in the caption language current when the label is created.
        sameDeviceLabel->setText (VUtility::VgetCaptionText (sameDeviceCaption), juce::dontSendNotification);
        addAndMakeVisible (*sameDeviceLabel);
    }
    VDanteViewItem::VrefreshFromDataModel();
    // addAndMakeVisible() has just shown a new label, so every refresh ends by hiding it.
    sameDeviceLabel->setVisible (false);
}

void VDVDanteDetailGUIComponent::VdetachFromDisplay()
{
    if (sameDeviceLabel != nullptr)
        removeChildComponent (sameDeviceLabel.get());
    sameDeviceLabel.reset();
    VDanteViewItem::VdetachFromDisplay();
}

// Overrides the inherited painting with nothing; the children draw themselves.
void VDVDanteDetailGUIComponent::paint (juce::Graphics&) {}

void VDVDanteDetailGUIComponent::resized()
{
    VDanteViewItem::resized();
    vplaceSameDeviceLabel();
}

void VDVDanteDetailGUIComponent::vplaceSameDeviceLabel()
{
    if (sameDeviceLabel != nullptr)
    {
        // Covers the whole matrix at 13 pixels per channel, transmitters across and receivers
        // down: 8 by 4 channels give 104 by 52 pixels.
        const auto origin = VgetMatrixOrigin();
        sameDeviceLabel->setBounds (origin.x, origin.y, 13 * VgetDanteNumberOfTransmitChannels(),
                                    13 * VgetDanteNumberOfReceiveChannels());
    }
}

void VDVDanteDetailGUIComponent::VsetMatrixOrigin (int xOrigin, int yOrigin)
{
    VsetIOMargins (xOrigin, yOrigin);
    // Needed because moving the origin does not change the block's size, so resized() may not run.
    vplaceSameDeviceLabel();
}

VGUIIO* VDVDanteDetailGUIComponent::VgetTransmitPointUnder (int xPosition) const
{
    // Each 13-pixel step is a 12-pixel cell and a 1-pixel gap: offset 27 gives index 2, while
    // offset 25 (remainder 12) hits a gap. Negative offsets must be refused first, since -5 / 13
    // is 0 in C++ and would pick the first point. The index has no upper check here.
    const int offset = xPosition - VgetIOInset();
    if (offset < 0 || offset % 13 >= 12)
        return nullptr;
    return VgetOutputPoint (offset / 13);
}

VGUIIO* VDVDanteDetailGUIComponent::VgetReceivePointUnder (int yPosition) const
{
    // Same steps measured downwards, for receivers: offset 38 is a gap and 39 gives index 3.
    const int offset = yPosition - VgetIOStart();
    if (offset < 0 || offset % 13 >= 12)
        return nullptr;
    return VgetInputPoint (offset / 13);
}
