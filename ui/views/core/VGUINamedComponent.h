#pragma once

#include "ui/views/core/VGUISizableComponent.h"

/**
    A sizable view of a named model (`VNamedComponent`) that also draws an icon and a
    name bar.

    After the sizable painting it draws, without a `VNamedComponent` model nothing
    more: a small icon (at most 15 high) at the top, the name bar (at the top, along
    the left or the right edge, or none), and a taller icon below the name. An icon
    that does not fit the width is scaled to width - 2 at x = 1. While the view is
    moving no icon is drawn. The paint cursor tells subclasses where to go on.

    The tiles of the network view and the Dante views derive from it with both bound
    flags cleared. Message thread only.
*/
class VGUINamedComponent : public VGUISizableComponent
{
public:
    /** Where the name is drawn. */
    enum NamePosition
    {
        noNameBar = 0,
        nameBarTop = 1,
        nameBarLeft = 2,
        nameBarRight = 3
    };

    explicit VGUINamedComponent (VComponent* model);
    ~VGUINamedComponent() override;

    /** The model's name; without a named model logs and answers an empty text. */
    juce::String VgetComponentName();

    int VgetNamePosition() const noexcept               { return namePosition; }
    void VsetNamePosition (int position) noexcept       { namePosition = position; }

    void paint (juce::Graphics& g) override;

protected:
    /** Draws the icon at y with the fitting rule (own size centred, or scaled to
        width - 2 at x = 1). */
    void vdrawIcon (juce::Graphics& g, int top, int viewWidth) const;

private:
    int namePosition = nameBarTop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUINamedComponent)
};
