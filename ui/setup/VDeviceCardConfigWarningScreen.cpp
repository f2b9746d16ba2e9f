#include "ui/setup/VDeviceCardConfigWarningScreen.h"

#include "devices/physical/VPhysicalDevice.h"
#include "model/cards/VCardConnectivityComponent.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "texts/VTextTables.h"

namespace
{
const juce::Colour cardWarningReadOnlyColour (0xffd8d8d8);
const juce::Colour cardWarningFrameColour (juce::Colours::darkgrey);
const juce::Colour cardWarningTextColour (juce::Colours::black);
const juce::Colour cardWarningAlertColour (juce::Colours::red);

juce::String cardWarningCaption (int number) { return VUtility::VgetCaptionText (number); }

std::shared_ptr<const VIOBoardDefinition> cardWarningBoard (int32_t typeID)
{
    if (typeID <= 0)
        return {};
    return std::dynamic_pointer_cast<const VIOBoardDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ((int) typeID));
}

/** Both cards are the same, or the fitted card declares the design's as compatible. */
bool cardWarningMatches (int32_t physicalType, int32_t designType)
{
    return VPhysicalDevice::VcardsMatch (physicalType, designType);
}

/** A design slot's card type: 0 for an empty slot (the card component's own answer
    for no card is a marker that names no board). */
int32_t cardWarningDesignType (const VDeviceIOCard* card)
{
    return card != nullptr ? VCardConnectivityComponent::VgetCardTypeID (card) : 0;
}

void cardWarningShow (juce::Component& parent, juce::Component& child, bool shown)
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
} // namespace

VDeviceCardConfigWarningScreen::VDeviceCardConfigWarningScreen()
{
    const juce::Font font (15.0f);
    for (auto* field : { &physicalDanteField, &designDanteField })
    {
        field->setReadOnly (true);
        field->setFont (font);
    }
    for (int slot = 0; slot < numSlots; ++slot)
        for (auto* field : { &physicalFields[slot], &designFields[slot] })
        {
            field->setReadOnly (true);
            field->setFont (font);
        }
    std::fill (std::begin (matches), std::end (matches), true);
}

VDeviceCardConfigWarningScreen::~VDeviceCardConfigWarningScreen() = default;

juce::TextEditor& VDeviceCardConfigWarningScreen::VgetPhysicalField (int slot) noexcept
{
    return physicalFields[juce::jlimit (0, numSlots - 1, slot)];
}

juce::TextEditor& VDeviceCardConfigWarningScreen::VgetDesignField (int slot) noexcept
{
    return designFields[juce::jlimit (0, numSlots - 1, slot)];
}

juce::Colour VDeviceCardConfigWarningScreen::VgetRowLabelColour (int row) const noexcept
{
    return VisRowMatching (row) ? cardWarningTextColour : cardWarningAlertColour;
}

//==============================================================================
void VDeviceCardConfigWarningScreen::VsetDevices (VCardConnectivityComponent* design, VPhysicalDevice* physical)
{
    designDevice = design;
    physicalDevice = physical;
    slotCount = 0;
    showCards = showDante = false;
    cardTop = cardHeight = danteTop = 0;

    int y = 10;
    if (design != nullptr && physical != nullptr)
    {
        if (physical->VgetDeviceCardConfigFlag() != 0)
        {
            slotCount = juce::jlimit (0, numSlots, (int) physical->VgetCardSlotCount());
            if (slotCount >= 1)
            {
                showCards = true;
                cardTop = 10;
                cardHeight = slotCount * 25 + 75;
                y = cardHeight + 20;
            }
        }
        if (physical->VisDanteOptionAvailable())
        {
            showDante = true;
            danteTop = y;
            y += 110;
        }
    }

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const int32_t p = physical != nullptr ? physical->VgetCardType (slot) : 0;
        const int32_t d = design != nullptr ? cardWarningDesignType (design->VgetOptionCard (slot)) : 0;
        matches[slot] = slot >= slotCount || cardWarningMatches (p, d);
        vfillRow (physicalFields[slot], designFields[slot], p, d, matches[slot], slot < slotCount);
    }

    const int32_t p = physical != nullptr ? physical->VgetMasterCardID() : 0;
    const int32_t d = design != nullptr ? cardWarningDesignType (design->VgetDanteOptionCard()) : 0;
    matches[numSlots] = cardWarningMatches (p, d);
    vfillRow (physicalDanteField, designDanteField, p, d, matches[numSlots], showDante);

    setSize (getWidth(), showCards || showDante ? y : 45);
    resized();
    repaint();
}

void VDeviceCardConfigWarningScreen::vfillRow (juce::TextEditor& physical, juce::TextEditor& design, int32_t physicalType,
                                               int32_t designType, bool match, bool shown)
{
    for (auto* field : { &physical, &design })
    {
        field->setText (cardWarningCaption (676), false);
        field->setEnabled (false);
        field->setColour (juce::TextEditor::backgroundColourId, cardWarningReadOnlyColour);
    }

    if (shown)
    {
        if (auto board = cardWarningBoard (physicalType))
            physical.setText (board->VgetName(), false);
        if (auto board = cardWarningBoard (designType))
            design.setText (board->VgetName(), false);
        const auto colour = match ? cardWarningReadOnlyColour : juce::Colour (mismatchColour);
        physical.setColour (juce::TextEditor::backgroundColourId, colour);
        design.setColour (juce::TextEditor::backgroundColourId, colour);
    }

    cardWarningShow (*this, physical, shown);
    cardWarningShow (*this, design, shown);
}

//==============================================================================
void VDeviceCardConfigWarningScreen::resized()
{
    const int a = juce::jmax (0, (getWidth() - 265) / 2);
    for (int slot = 0; slot < numSlots; ++slot)
    {
        physicalFields[slot].setBounds (195, cardTop + 50 + 25 * slot, a, 20);
        designFields[slot].setBounds (a + 205, cardTop + 50 + 25 * slot, a, 20);
    }
    physicalDanteField.setBounds (195, danteTop + 50, a, 20);
    designDanteField.setBounds (a + 205, danteTop + 50, a, 20);
}

void VDeviceCardConfigWarningScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int a = juce::jmax (0, (w - 265) / 2);
    g.fillAll (juce::Colours::white);

    if (! (showCards || showDante))
    {
        g.setColour (cardWarningAlertColour);
        g.setFont (juce::Font (14.0f));
        g.drawText (cardWarningCaption (677), 55, 22, 400, 15, juce::Justification::centredLeft);
        return;
    }

    struct Section { bool shown; int top, height, heading; };
    const Section sections[] = { { showCards, cardTop, cardHeight, 337 }, { showDante, danteTop, 100, 657 } };
    for (auto& s : sections)
    {
        if (! s.shown)
            continue;
        g.setColour (cardWarningFrameColour);
        g.drawRoundedRectangle (50.0f, (float) s.top, (float) (w - 100), (float) s.height, 5.0f, 1.0f);
        g.setColour (cardWarningTextColour);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (cardWarningCaption (s.heading), 55, s.top + 2, 400, 15, juce::Justification::centredLeft);
        g.setFont (juce::Font (14.0f));
        g.drawText (cardWarningCaption (698), 195, s.top + 25, a, 20, juce::Justification::centredLeft);
        g.drawText (cardWarningCaption (699), a + 205, s.top + 25, a, 20, juce::Justification::centredLeft);
    }

    g.setFont (juce::Font (14.0f));
    if (showCards)
        for (int slot = 0; slot < slotCount; ++slot)
        {
            g.setColour (VgetRowLabelColour (slot));
            g.drawText (cardWarningCaption (338) + juce::String (slot + 1), 75, cardTop + 50 + 25 * slot, 120, 20,
                        juce::Justification::centredLeft);
        }
    if (showDante)
    {
        g.setColour (VgetRowLabelColour (numSlots));
        g.drawText (cardWarningCaption (657), 75, danteTop + 50, 120, 20, juce::Justification::centredLeft);
    }
}
