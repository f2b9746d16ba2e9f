/*
 * Builds the tab from the attached device in one pass: VrefreshCardConfig decides which sections
 * exist, stacks them from top to bottom, fills the fields and the rate list and sets the height.
 * The layout and paint code then read the positions it left in the members. An attach, a change
 * message and a change of online state all end in that same refresh. A rate chosen by the user
 * travels the other way, through comboBoxChanged to the device, and a choice that is refused,
 * cancelled or cannot start puts the device's own rate back into the list.
 */
#include "ui/setup/VDeviceSetupCardConfigScreen.h"

#include "devices/physical/VPhysicalDevice.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour cardTabEditableColour (juce::Colours::white);
const juce::Colour cardTabReadOnlyColour (0xffd8d8d8);
const juce::Colour cardTabFrameColour (juce::Colours::darkgrey);
const juce::Colour cardTabWarningColour (juce::Colours::red);
// Rate codes 0 to 2 correspond to item IDs 1 to 3, because a JUCE combo box keeps ID 0 for
// "nothing selected". The constructor has to add exactly this many items.
constexpr int cardTabNumRates = 3;

juce::String cardTabCaption (int number) { return VUtility::VgetCaptionText (number); }

/** The name of the I/O board with that type ID; empty for 0 or an unknown board. */
juce::String cardTabBoardName (int32_t typeID)
{
    if (typeID <= 0)
        return {};
    // The cast also filters by kind: an ID that belongs to a definition other than an I/O board
    // gives null and is treated like an unknown one.
    auto board = std::dynamic_pointer_cast<const VIOBoardDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ((int) typeID));
    return board != nullptr ? board->VgetName() : juce::String();
}

// Takes the child out of the tab instead of merely hiding it. Each refresh may repeat either
// branch, since adding a present child or removing an absent one changes nothing in the child
// list.
void cardTabShow (juce::Component& parent, juce::Component& child, bool shown)
{
    if (shown)
    {
        parent.addAndMakeVisible (child);
    }
    else
    {
        parent.removeChildComponent (&child);
        child.setVisible (false);
    }
}

/** A disabled field showing a board (read-only colour) or "Empty Slot". */
void cardTabFill (juce::TextEditor& field, const juce::String& name)
{
    // Passing false keeps the field from announcing this text as a change.
    field.setText (name.isNotEmpty() ? name : cardTabCaption (676), false);
    field.setColour (juce::TextEditor::backgroundColourId, name.isNotEmpty() ? cardTabReadOnlyColour : cardTabEditableColour);
    field.setEnabled (false);
}
} // namespace

VDeviceSetupCardConfigScreen::VDeviceSetupCardConfigScreen()
{
    const juce::Font font (15.0f);
    for (auto& field : cardFields)
    {
        field.setReadOnly (true);
        field.setFont (font);
    }
    danteField.setReadOnly (true);
    danteField.setFont (font);

    rateList.addItem ("48KHz", 1);
    rateList.addItem ("96KHz", 2);
    rateList.addItem ("192KHz", 3);
    rateList.addListener (this);
}

VDeviceSetupCardConfigScreen::~VDeviceSetupCardConfigScreen()
{
    rateList.removeListener (this);
    // Lets go of the device while this object is still whole. The qualified name binds the call
    // statically; a virtual call from a destructor could not reach a further derived class anyway.
    VDeviceSetupCardConfigScreen::VclearPhysicalDevice();
}

juce::TextEditor& VDeviceSetupCardConfigScreen::VgetCardField (int slot) noexcept
{
    // Clamping guarantees a valid reference for any argument: -1 gives field 0 and 30 gives field
    // 23.
    return cardFields[juce::jlimit (0, numSlots - 1, slot)];
}

VPhysicalDevice* VDeviceSetupCardConfigScreen::vfirstLineDevice() const
{
    auto* device = VgetPhysicalDevice();
    return device != nullptr && device->VhasCapability (VDeviceCapability::firstLineProtocol) ? device : nullptr;
}

// Looks the device up on each call instead of keeping a pointer, which comboBoxChanged relies on
// after its modal question.
VPhysicalDevice* VDeviceSetupCardConfigScreen::vprocessor() const
{
    auto* device = VgetPhysicalDevice();
    return device != nullptr && device->VhasCapability (VDeviceCapability::firstLineDSP) ? device : nullptr;
}

//==============================================================================
void VDeviceSetupCardConfigScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    // The base has to take the device first, because the refresh asks it for the device.
    VDeviceSetupScreen::VsetPhysicalDevice (device);
    VrefreshCardConfig();
}

void VDeviceSetupCardConfigScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    VrefreshCardConfig();
}

void VDeviceSetupCardConfigScreen::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool)
{
    // The rate list is usable only while the device is online.
    VrefreshCardConfig();
}

void VDeviceSetupCardConfigScreen::VrefreshCardConfig()
{
    // Starts from nothing shown, so that no section of a previously attached device survives.
    showRate = showCards = showDante = false;
    slotCount = 0;
    rateTop = cardTop = cardHeight = danteTop = 0;

    auto* first = vfirstLineDevice();
    auto* dsp = vprocessor();

    // y is the top of the next free section. With a processor, four slots and a Dante option, the
    // rate section starts at 10, the cards at 75 with a height of 4 * 25 + 50 = 150, and Dante at
    // 75 + 150 + 10 = 235; y ends at 300, which becomes the tab's height.
    int y = 10;
    if (dsp != nullptr)
    {
        showRate = true;
        rateTop = 10;
        y = 75;
    }

    if (first != nullptr)
    {
        if (first->VgetDeviceCardConfigFlag() != 0)
        {
            // The clamp keeps every slot index below slotCount inside cardFields, here and in
            // paint.
            slotCount = juce::jlimit (0, numSlots, (int) first->VgetCardSlotCount());
            if (slotCount > 0)
            {
                showCards = true;
                cardTop = y;
                cardHeight = slotCount * 25 + 50;
                y += cardHeight + 10;
            }
        }
        if (first->VisDanteOptionAvailable())
        {
            showDante = true;
            danteTop = y;
            y += 65;
        }
    }

    // Visits all the fields, including those past slotCount, so that slots left over from a device
    // with more of them are emptied and removed.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& field = cardFields[slot];
        juce::String text;
        if (first != nullptr && slot < slotCount)
        {
            text = cardTabBoardName (first->VgetCardType (slot));
            // The version is added only to a known board name; without a name the field keeps the
            // empty-slot caption.
            const auto version = first->VgetCardVersion (slot);
            if (text.isNotEmpty() && version.isNotEmpty())
                text << " ( Version: " << version << ")";
        }
        cardTabFill (field, text);
        cardTabShow (*this, field, slot < slotCount);
    }

    // showDante is set only when first is not null, so the dereference is valid.
    cardTabFill (danteField, showDante ? cardTabBoardName (first->VgetMasterCardID()) : juce::String());
    cardTabShow (*this, danteField, showDante);

    cardTabShow (*this, rateList, showRate);
    if (showRate)
    {
        // Switches every item off before enabling the supported ones, or rates of an earlier
        // device would stay selectable. Code 2 enables item 3, 192KHz; codes outside 0 to 2 are
        // skipped.
        for (int id = 1; id <= cardTabNumRates; ++id)
            rateList.setItemEnabled (id, false);
        for (auto rate : dsp->VgetSupportedSamplingRates())
            if (rate >= 0 && rate < cardTabNumRates)
                rateList.setItemEnabled (rate + 1, true);
        vshowDeviceRate();
        rateList.setEnabled (dsp->VisDeviceOnline());
    }

    setSize (getWidth(), showRate || showCards || showDante ? y : 45);
    // setSize calls resized only if the size changes, yet sections can move while the height stays
    // the same, so the layout is run directly as well.
    resized();
    repaint();
}

void VDeviceSetupCardConfigScreen::vshowDeviceRate()
{
    // Both branches below select silently, otherwise comboBoxChanged would take the device's own
    // rate for a choice by the user.
    auto* dsp = vprocessor();
    const int current = dsp != nullptr ? (int) dsp->VgetDeviceSamplingRate() : 0;
    // A rate outside the list leaves it without a selection.
    if (current >= 0 && current < cardTabNumRates)
        rateList.setSelectedId (current + 1, juce::dontSendNotification);
    else
        rateList.setSelectedId (0, juce::dontSendNotification);
}

//==============================================================================
void VDeviceSetupCardConfigScreen::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &rateList)
        return;

    auto* dsp = vprocessor();
    if (dsp == nullptr || ! dsp->VisDeviceOnline())
    {
        vshowDeviceRate();
        return;
    }

    // ID 0 means no selection. Choosing the present rate ends here without a question: with code 1
    // (96KHz) current, item 2 equals 1 + 1.
    const int chosen = rateList.getSelectedId();
    const int current = (int) dsp->VgetDeviceSamplingRate();
    if (chosen < 1 || chosen > cardTabNumRates || chosen == current + 1)
        return;

    // Item 3 is 192KHz, which is refused while the device reports a Dante card. The box only
    // informs; its answer is not used.
    if (chosen == 3 && dsp->VgetDanteCardCode() != 0)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (400));
        vshowDeviceRate();
        return;
    }

    const bool confirmed = VshowYesCancelQuestionBox (VUtility::VgetMessageText (371));

    // The question runs a modal loop: the device may have gone meanwhile.
    dsp = vprocessor();
    if (! confirmed || dsp == nullptr)
    {
        vshowDeviceRate();
        return;
    }

    // The tab learns the new rate from the device's next report; a command that
    // could not start changes nothing, so the device's rate shows again.
    if (! dsp->VsetDeviceSamplingRate (chosen - 1))
        vshowDeviceRate();
}

//==============================================================================
void VDeviceSetupCardConfigScreen::resized()
{
    // 265 is the left edge of 195 plus 70 on the right, which ends the field 20 pixels inside the
    // frame. The lower limit avoids a negative width before the tab has a size.
    const int fieldWidth = juce::jmax (0, getWidth() - 265);
    rateList.setBounds (195, rateTop + 25, fieldWidth, 20);
    for (int slot = 0; slot < numSlots; ++slot)
        cardFields[slot].setBounds (195, cardTop + 45 + 25 * slot, fieldWidth, 20);
    danteField.setBounds (195, danteTop + 25, fieldWidth, 20);
}

void VDeviceSetupCardConfigScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (juce::Colours::white);

    if (! (showRate || showCards || showDante))
    {
        g.setColour (cardTabWarningColour);
        g.setFont (juce::Font (14.0f));
        g.drawText (cardTabCaption (677), 55, 22, 400, 15, juce::Justification::centredLeft);
        return;
    }

    struct Section { bool shown; int top, height, heading; };
    // The fixed height of 55 plus a gap of 10 is the 65 by which the refresh moves on after a rate
    // or Dante section.
    const Section sections[] = { { showRate, rateTop, 55, 816 },
                                 { showCards, cardTop, cardHeight, 337 },
                                 { showDante, danteTop, 55, 657 } };
    for (auto& s : sections)
    {
        if (! s.shown)
            continue;
        g.setColour (cardTabFrameColour);
        g.drawRoundedRectangle (50.0f, (float) s.top, (float) (w - 100), (float) s.height, 5.0f, 1.0f);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (cardTabCaption (s.heading), 55, s.top + 2, 400, 15, juce::Justification::centredLeft);
    }

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (14.0f));
    if (showRate)
        g.drawText (cardTabCaption (200), 75, rateTop + 25, 120, 20, juce::Justification::centredLeft);
    // The row formula must match the one in resized, or labels and fields drift apart: slot 2 lies
    // at cardTop + 95 and is numbered 3.
    if (showCards)
        for (int slot = 0; slot < slotCount; ++slot)
            g.drawText (cardTabCaption (338) + juce::String (slot + 1), 75, cardTop + 45 + 25 * slot, 120, 20,
                        juce::Justification::centredLeft);
    if (showDante)
        g.drawText (cardTabCaption (657), 75, danteTop + 25, 120, 20, juce::Justification::centredLeft);
}
