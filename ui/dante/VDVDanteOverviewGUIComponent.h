#pragma once

#include "model/devices/dante/VDanteConnectionListener.h"
#include "ui/dante/VDanteViewItem.h"

/**
    The device tile of the Dante overview (type 420000, 270 x 120): the device's
    display text, one column per network interface (link, speed, address, clock
    state), the clock synchronisation with its status dot, the preferred-master mark
    and the arrow that lights green while the tile belongs to the current device's
    connections. The overview's current tile is framed in red.

    Dragging a tile onto another reorders the overview: dropped on the upper half it
    goes before that tile, on the lower half after it; the display orders are then
    renumbered 0..n-1 and the display is asked to lay itself out again
    (`VrepaintRequestHandler`). Its popup menu opens the Dante setup dialog.

    The tile listens to its device object's detail refreshes and leaves that list on
    its end. Message thread only.
*/
class VDVDanteOverviewGUIComponent : public VDanteViewItem,
                                     public VDanteDetailListener,
                                     public juce::DragAndDropTarget,
                                     public juce::DragAndDropContainer
{
public:
    static constexpr int32_t objectTypeID = 420000;
    static constexpr int tileWidth = 270;
    static constexpr int tileHeight = 120;
    static constexpr int setupItem = 30;
    static constexpr juce::uint32 fillColour = 0xff57578eu;
    static constexpr juce::uint32 highlightArrowColour = 0xff008000u;
    /** The clock state of an interface that is the PTP master. */
    static constexpr int clockStateMaster = 6;
    /** The clock synchronisation state "SYNC". */
    static constexpr int clockSyncLocked = 3;

    explicit VDVDanteOverviewGUIComponent (VComponent* model);
    ~VDVDanteOverviewGUIComponent() override;

    void VobjectInitialize() override;
    /** Only the setup entry (30, "Dante Device Setup"). */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;

    void VdanteDetailModifiedHandler() override;

    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    //==============================================================================
    bool VgetConnectionHighlight() const noexcept           { return connectionHighlight; }
    void VsetConnectionHighlight (bool on) noexcept         { connectionHighlight = on; }
    bool VisDropAbove() const noexcept                      { return dropAbove; }
    bool VisDropBelow() const noexcept                      { return dropBelow; }
    int VgetPaintPosition() const noexcept                  { return paintPosition; }

    /** The clock text of the tile: "SYNC" when an interface is the clock master,
        else the device's clock synchronisation state name (empty without a device). */
    juce::String VgetClockText() const;
    /** Whether the status dot is green. */
    bool VisClockLocked() const;
    /** The interface columns drawn (0 without a physical device). */
    int VgetInterfaceCount() const;
    /** The speed text of an interface: the digits and "Mbps"; empty without link. */
    juce::String VgetSpeedText (int interfaceNumber) const;

private:
    /** The tile of a drag description when it is a tile drag from another tile. */
    VDVDanteOverviewGUIComponent* vdraggedTile (const SourceDetails& details) const;
    void vclearDropMarks();

    bool connectionHighlight = false;
    bool dropAbove = false;
    bool dropBelow = false;
    int paintPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDVDanteOverviewGUIComponent)
};

VBaseObject* VcreateDVDanteOverviewGUIComponentObject (void* context);
