#pragma once

#include "ui/views/system/VGUISystemLink.h"

class VSystemDanteConnectionDetailLink;

/**
    The view of one Dante subscription (type 501212, model
    `VSystemDanteConnectionDetailLink`): a 12 x 12 rounded square on the matrix
    crossing of its transmit column and receive row, green while subscribed and
    translucent red once the user asked to unsubscribe, until the model link goes.

    Releasing the left button on it asks the receiving device to unsubscribe at once;
    hovering lights both channels. When it connects it removes the receive point's
    pending marker. It has no bends, thumbs or popup. Message thread only.
*/
class VGUISystemDanteConnectionDetailLink : public VGUISystemLink
{
public:
    static constexpr juce::uint32 subscribedColour = 0xff00ff00u;
    static constexpr juce::uint32 removalColour = 0x66ff0000u;
    static constexpr juce::uint32 selectedStrokeColour = 0xffffa500u;
    static constexpr juce::uint32 strokeColour = 0xff202020u;
    static constexpr int squareSize = 12;
    static constexpr int danteRouteShape = 5;

    explicit VGUISystemDanteConnectionDetailLink (VComponent* model);

    VSystemDanteConnectionDetailLink* VgetDanteLinkModel() const;

    void VobjectInitialize() override;
    void VupdateBounds() override;
    void vsetThumbVisible (bool visible) override;
    bool VreConnectGUILinks() override;
    void VupdatePathPosition() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    juce::Rectangle<float> getDrawableBounds() const override;

private:
    void vapplyFill();
    void vhighlightEnds (bool on);

    bool shownRemovalPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUISystemDanteConnectionDetailLink)
};
