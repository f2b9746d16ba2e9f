/*
 * Adds option card slot labels to a connectivity view and keeps them in step with the model's IO
 * points. VbuildSlotLabels walks the inputs and then the outputs, turns each run of equal slot
 * numbers into one label and stores it in one of two owned arrays. Those arrays are the shared
 * state: paint derives the separator lines from the label bounds, and the tooltip lookup tests the
 * mouse position against the same labels. After the points change the labels must be rebuilt, or
 * lines and tooltips go on describing the old groups.
 */
#include "ui/views/core/VGUICardConnectivityComponent.h"

#include "model/cards/VCardConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/core/VViewMath.h"

#include <limits>

namespace
{
const juce::Colour slotBlue (0xff0000ffu);

juce::Colour slotTint()
{
    return VViewMath::VwithAlpha (slotBlue, 0.3f);
}
} // namespace

VGUICardConnectivityComponent::VGUICardConnectivityComponent (VComponent* model) : VGUIConnectivityComponent (model)
{
}

VGUICardConnectivityComponent::~VGUICardConnectivityComponent()
{
    VdeleteSlotLabels();
}

void VGUICardConnectivityComponent::VobjectInitialize()
{
    VGUIConnectivityComponent::VobjectInitialize();
    VsetLabelColour (juce::Colour (0xff000000u));
}

bool VGUICardConnectivityComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The ID becomes a zero-based slot index: 114 gives 0, the slot labelled S1, and 137 gives 23,
    // labelled S24. A model of another class skips the check and the value goes straight to the
    // base.
    if (propertyNumber >= firstCardProperty && propertyNumber <= lastCardProperty)
        if (auto* cards = dynamic_cast<VCardConnectivityComponent*> (VgetModelObject()))
        {
            juce::String message;
            if (! cards->VcanInsertOptionCard (propertyNumber - firstCardProperty, value.toString(), message))
            {
                VshowWarningOkCancelBox (message);
                return false;
            }
        }
    return VGUIConnectivityComponent::VupdateObjectProperty (propertyNumber, value);
}

void VGUICardConnectivityComponent::VrefreshFromDataModel()
{
    VbuildSlotLabels();
    VGUIConnectivityComponent::VrefreshFromDataModel();
}

void VGUICardConnectivityComponent::VdetachFromDisplay()
{
    // The labels leave the view but stay in their arrays, so they are still owned here until the
    // next build or the destructor deletes them. The parent test skips a label that was already
    // taken off.
    for (auto* list : { &inputSlotLabels, &outputSlotLabels })
        for (auto* label : *list)
            if (label->getParentComponent() == this)
                removeChildComponent (label);
    VGUIConnectivityComponent::VdetachFromDisplay();
}

void VGUICardConnectivityComponent::VbeginSizePositionChange()
{
    VGUIConnectivityComponent::VbeginSizePositionChange();
    vshowSlotLabels (false);
}

void VGUICardConnectivityComponent::VmarkModelChangedIfMoved()
{
    VGUIConnectivityComponent::VmarkModelChangedIfMoved();
    vshowSlotLabels (true);
}

bool VGUICardConnectivityComponent::vreConstructIOPoints (int behaviour, int count, juce::Array<VGUIIO*>& points,
                                                          juce::Array<VGUIIO*>& kept, bool& changed)
{
    const bool rebuilt = VGUIConnectivityComponent::vreConstructIOPoints (behaviour, count, points, kept, changed);
    // Label positions and heights come from the runs of points, so a rebuild that left the points
    // as they were needs no new labels.
    if (rebuilt && changed)
        VbuildSlotLabels();
    return rebuilt;
}

//==============================================================================
void VGUICardConnectivityComponent::VdeleteSlotLabels()
{
    for (auto* list : { &inputSlotLabels, &outputSlotLabels })
    {
        for (auto* label : *list)
            if (label->getParentComponent() == this)
                removeChildComponent (label);
        list->clear();
    }
}

void VGUICardConnectivityComponent::VbuildSlotLabels()
{
    // Deleting first keeps a second build from doubling the labels, and leaves none behind when
    // the model no longer has option cards.
    VdeleteSlotLabels();
    auto* cards = dynamic_cast<VCardConnectivityComponent*> (VgetModelObject());
    if (cards == nullptr || ! cards->VhasOptionCards())
        return;
    vbuildLabelsFor (false);
    vbuildLabelsFor (true);
}

void VGUICardConnectivityComponent::vbuildLabelsFor (bool outputs)
{
    auto* cards = dynamic_cast<VCardConnectivityComponent*> (VgetModelObject());
    if (cards == nullptr)
        return;

    // The walk reads at most as many points as a view shows, so a corrupt count
    // never makes more labels than there are point views.
    const int count = juce::jlimit (0, maxPointViews, (int) (outputs ? cards->VgetOutputCount() : cards->VgetInputCount()));
    // A null point counts as -1, like a point of no card, so it ends a card's run instead of being
    // dereferenced.
    auto slotOf = [cards, outputs] (int index) {
        auto* point = outputs ? cards->VgetOutputPoint (index) : cards->VgetInputPoint (index);
        return point != nullptr ? (int) point->VgetReservedValue() : -1;
    };

    auto& labels = outputs ? outputSlotLabels : inputSlotLabels;
    const int w = getWidth();
    int index = 0;
    // Slots 1, 1, 1, -1, 2, 2 give two labels: S1 at index 0 over three points and S2 at index 4
    // over two. A slot number that returns after a gap gets a second label. Since end starts at
    // index + 1, each pass moves forward.
    while (index < count)
    {
        const int slot = slotOf (index);
        int end = index + 1;
        while (end < count && slotOf (end) == slot)
            ++end;

        if (slot != -1)
        {
            // The range test protects the slot - 1 lookup. A number outside it, such as 0, still
            // gets its label, but with an empty card name.
            const auto cardName = slot >= 1 && slot <= VCardConnectivityComponent::numOptionSlots
                                      ? cards->VgetOptionCardName (slot - 1)
                                      : juce::String();
            auto* label = labels.add (new juce::Label());
            label->setText ("S" + juce::String (slot), juce::dontSendNotification);
            label->setColour (juce::Label::backgroundColourId, slotTint());
            label->setColour (juce::Label::textColourId, juce::Colour (0xffffffffu));
            label->setFont (juce::Font (18.0f, juce::Font::plain));
            label->setTooltip ("Option Card Slot " + juce::String (slot) + (outputs ? " - " : ": ") + cardName);
            // With a width of 200, inputs cover x 71 to 98 and outputs 101 to 128, leaving the
            // centre free. Three points give a height of 29; the missing pixel is added back in
            // vdrawSeparators.
            label->setBounds (outputs ? w / 2 + 1 : w / 2 - 29, VgetIOStart() + 10 * index, 28, 10 * (end - index) - 1);
            label->setInterceptsMouseClicks (false, false);
            label->setVisible (true);
            addAndMakeVisible (label);
        }
        index = end;
    }
}

void VGUICardConnectivityComponent::vshowSlotLabels (bool show)
{
    for (auto* list : { &inputSlotLabels, &outputSlotLabels })
        for (auto* label : *list)
            label->setVisible (show);
}

//==============================================================================
void VGUICardConnectivityComponent::resized()
{
    // Only x depends on the width. The y and height come from the point runs, so they are carried
    // over unchanged.
    VGUIConnectivityComponent::resized();
    const int w = getWidth();
    if (VgetInputSide() == leftSide)
        for (auto* label : inputSlotLabels)
            label->setBounds (w / 2 - 29, label->getY(), 28, label->getHeight());
    if (VgetOutputSide() == rightSide)
        for (auto* label : outputSlotLabels)
            label->setBounds (w / 2 + 1, label->getY(), 28, label->getHeight());
}

void VGUICardConnectivityComponent::paint (juce::Graphics& g)
{
    VGUIConnectivityComponent::paint (g);
    // The labels are hidden during a move, but their bounds remain, so without this return the
    // lines would be drawn around nothing.
    if (VisMoving())
        return;
    const int w = getWidth();
    g.setColour (slotTint());
    vdrawSeparators (g, inputSlotLabels, 20, w / 2);
    vdrawSeparators (g, outputSlotLabels, w / 2, w - 20);
}

void VGUICardConnectivityComponent::vdrawSeparators (juce::Graphics& g, const juce::OwnedArray<juce::Label>& labels,
                                                     int fromX, int toX) const
{
    // Touching groups share one line: the bottom of one is the top of the next.
    int previousBottom = std::numeric_limits<int>::min();
    for (auto* label : labels)
    {
        const int top = label->getY();
        if (top != previousBottom)
            g.drawLine ((float) fromX, (float) top, (float) toX, (float) top);
        // Adding 1 undoes the pixel taken off in vbuildLabelsFor. A label at y 40 with height 29
        // ends at 70, and if the next one starts at 70 its top line is skipped. This relies on the
        // labels being stored from top to bottom, as the build adds them.
        const int bottom = top + label->getHeight() + 1;
        g.drawLine ((float) fromX, (float) bottom, (float) toX, (float) bottom);
        previousBottom = bottom;
    }
}

juce::String VGUICardConnectivityComponent::vslotTooltipAt (juce::Point<int> position) const
{
    // Hidden labels are passed over, so a move in progress shows no card names.
    for (auto* list : { &inputSlotLabels, &outputSlotLabels })
        for (auto* label : *list)
            if (label->isVisible() && label->getBounds().contains (position))
                return label->getTooltip();
    return {};
}

juce::String VGUICardConnectivityComponent::VgetTooltipAt (juce::Point<int> position)
{
    const auto slot = vslotTooltipAt (position);
    // The base version is named explicitly because this class's own getTooltip calls back into
    // this method and would recurse without end.
    return slot.isNotEmpty() ? slot : VGUIConnectivityComponent::getTooltip();
}

juce::String VGUICardConnectivityComponent::getTooltip()
{
    return VgetTooltipAt (getMouseXYRelative());
}
