#pragma once

#include "ui/views/core/VGUIConnectivityComponent.h"

/**
    The view of a device that takes option cards in numbered slots (1 to 24): beside
    the IO points of each card it shows a small blue label "S" + slot number whose
    tooltip names the card, with thin separator lines around the groups, and it lets
    the property display change the card of a slot only when the model agrees.

    The IO points carry their card's slot number (`VIO::VgetReservedValue`, -1 for
    points of no option card). Consecutive points with the same slot number form one
    group and get one label, placed at x = W/2 - 29 (inputs) or W/2 + 1 (outputs),
    y = IO start + 10 x (index of the group's first point), 28 wide and 10 x (points in
    the group) - 1 high. A model without option cards (`VCardConnectivityComponent::
    VhasOptionCards`) gets no labels.

    Properties 114 to 137 choose the card of slot index ID - 114; the model's
    `VcanInsertOptionCard` is asked first, and a refusal shows its message in the
    warning box and answers false without touching the model.

    The base of the device blocks; it has no GUI object type ID of its own. The
    labels are owned, children of this view, and rebuilt whenever the model's points
    change. Message thread only.
*/
class VGUICardConnectivityComponent : public VGUIConnectivityComponent
{
public:
    static constexpr int firstCardProperty = 114;
    static constexpr int lastCardProperty = 137;

    explicit VGUICardConnectivityComponent (VComponent* model);
    /** The labels go before the connectivity part. */
    ~VGUICardConnectivityComponent() override;

    /** The connectivity initialisation; the label colour becomes black. */
    void VobjectInitialize() override;
    /** 114 to 137: the card of a slot, offered to the model first (see the class
        comment); other IDs go to the model (false without one). */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** Rebuilds the slot labels, then the connectivity behaviour. */
    void VrefreshFromDataModel() override;
    /** Takes the slot labels off the view, then the connectivity behaviour. */
    void VdetachFromDisplay() override;
    /** The connectivity behaviour, then the slot labels are hidden. */
    void VbeginSizePositionChange() override;
    /** The connectivity behaviour, then the slot labels are shown. */
    void VmarkModelChangedIfMoved() override;
    /** The connectivity rebuild; a successful rebuild that changed the points also
        rebuilds the slot labels. */
    bool vreConstructIOPoints (int behaviour, int count, juce::Array<VGUIIO*>& points,
                               juce::Array<VGUIIO*>& kept, bool& changed) override;

    /** Deletes the labels, then (with option cards) makes one per group of inputs and
        of outputs. */
    void VbuildSlotLabels();
    /** Takes every label off the view and deletes it. */
    void VdeleteSlotLabels();

    const juce::OwnedArray<juce::Label>& VgetInputSlotLabels() const noexcept  { return inputSlotLabels; }
    const juce::OwnedArray<juce::Label>& VgetOutputSlotLabels() const noexcept { return outputSlotLabels; }
    /** The tooltip shown at a point of the view: a slot label's, else the view's own. */
    juce::String VgetTooltipAt (juce::Point<int> position);

    /** The connectivity paint, then (not while moving) the separator lines. */
    void paint (juce::Graphics& g) override;
    /** The connectivity layout, then the labels of a left input and a right output side. */
    void resized() override;
    /** Over a slot label its card's tooltip (the labels let the mouse through to the
        view, so the view answers for them), else the view's own. */
    juce::String getTooltip() override;

private:
    /** One label per run of points with the same slot number (-1: none). */
    void vbuildLabelsFor (bool outputs);
    void vdrawSeparators (juce::Graphics& g, const juce::OwnedArray<juce::Label>& labels, int fromX, int toX) const;
    void vshowSlotLabels (bool show);

    juce::OwnedArray<juce::Label> inputSlotLabels;
    juce::OwnedArray<juce::Label> outputSlotLabels;

    /** The tooltip of the label at a point of the view; empty when there is none. */
    juce::String vslotTooltipAt (juce::Point<int> position) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICardConnectivityComponent)
};
