#pragma once

#include "ui/dante/VDanteConnectionPanelListener.h"
#include "ui/editors/VBaseEditor.h"

#include <memory>
#include <vector>

class VDanteViewItem;
class VDVDanteDetailGUIComponent;
class VDVDanteOverviewGUIComponent;
class VGUIIO;
class VGUISystemDanteConnectionDetailIO;

/**
    The four editors of the Dante connection view share one device container (one
    `VDanteConnectionDetailDevice` per Dante device) and each makes its own view of
    every device object: the overview tiles, the header row of transmit channels,
    the receiver column and the layers of the crossing matrix. The user edits
    nothing here: views are neither moved, added nor deleted by editing.

    Each walks its views in display order and stops at the first gap; the panel
    renumbers the container after every change, so a gap lasts only until then.
    Message thread only.
*/
namespace VDanteEditorSupport
{
    /** The view of the given type for a device object; null for any other child. */
    VGUIComponent* VcreateDanteView (int32_t viewType, VComponent* parent, VComponent* model);
    /** A block size of the matrix: 13 per channel and 23 more, at least 50. */
    int VmatrixBlockSize (int channels);
}

/** An editor whose device views it places itself, and that finds a view by the
    Dante name of its device. */
class VDanteDevicePositionEditor : public VBaseEditor
{
public:
    explicit VDanteDevicePositionEditor (VBaseContainer* container);

    virtual void VarrangeDeviceItems() = 0;
    /** The first child view whose device's physical device carries this Dante name. */
    virtual VDanteViewItem* VgetDeviceItemByDanteName (const juce::String& name);

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDevicePositionEditor)
};

/**
    The overview: device tiles stacked 20 pixels apart in a 320-pixel-wide column.
    One tile at a time is the current one (framed in red); its connections, in
    either direction, are drawn as green brackets on the tiles' right edges to every
    partner tile, whose arrow lights up. After a reorder the panel listeners are
    told, so that the matrix follows.
*/
class VDanteOverviewEditor : public VDanteDevicePositionEditor
{
public:
    static constexpr int32_t viewTypeID = 420000;
    static constexpr int editorWidth = 320;
    static constexpr juce::uint32 lineColour = 0xff008000u;

    explicit VDanteOverviewEditor (VBaseContainer* container);
    ~VDanteOverviewEditor() override;

    void VarrangeDeviceItems() override;
    /** Redraws the brackets of the current tile. */
    void VshowSelectedDeviceConnections();
    /** Removes and deletes every bracket. */
    void VclearItems();

    void VaddDanteConnectionPanelListener (VDanteConnectionPanelListener* listener);
    void VremoveDanteConnectionPanelListener (VDanteConnectionPanelListener* listener);

    VDVDanteOverviewGUIComponent* VgetCurrentItem() const noexcept { return currentItem; }
    const std::vector<std::unique_ptr<juce::DrawablePath>>& VgetConnectionLines() const noexcept { return lines; }
    void VsetMinimumHeight (int height) noexcept                  { minimumHeight = height; }

    bool VinstantiateContainerGUIComponent() override;
    void VchildAdded (VBaseObject* child) override;
    void VchildRemoved (VBaseObject* child) override;
    void VguiComponentDeSelectRequestHandler (VGUIComponent* view) override;
    void VguiComponentSelectRequestHandler (VGUIComponent* view) override;
    /** One device at a time: ignored. */
    void VguiComponentMultipleSelectRequestHandler (VGUIComponent* view) override;
    void VguiComponentToggleSelectRequestHandler (VGUIComponent* view) override;
    /** Lays the tiles out, repaints and tells the panel listeners. */
    void VrepaintRequestHandler() override;
    void mouseUp (const juce::MouseEvent& event) override;

protected:
    VGUIComponent* vcreateViewOf (VComponent* model) override;

private:
    /** Hides the current tile's frame and arrow and forgets it. */
    void vdropCurrentItem();

    VDVDanteOverviewGUIComponent* currentItem = nullptr;
    std::vector<std::unique_ptr<juce::DrawablePath>> lines;
    int minimumHeight = 0;
    juce::Array<VDanteConnectionPanelListener*> panelListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteOverviewEditor)
};

/** The header row: each device's transmit block side by side, all as high as the
    editor (50 to 600 pixels). */
class VDanteHorTransmitterEditor : public VBaseEditor
{
public:
    static constexpr int32_t viewTypeID = 420002;

    explicit VDanteHorTransmitterEditor (VBaseContainer* container);

    void VarrangeTransmitterItems();
    bool VinstantiateContainerGUIComponent() override;
    void VchildAdded (VBaseObject* child) override;
    void VrepaintRequestHandler() override;
    void resized() override;

protected:
    VGUIComponent* vcreateViewOf (VComponent* model) override;
};

/** The receiver column: each device's receive block one under the other, all as
    wide as the editor (50 to 600 pixels). */
class VDanteVerReceiverEditor : public VBaseEditor
{
public:
    static constexpr int32_t viewTypeID = 420003;

    explicit VDanteVerReceiverEditor (VBaseContainer* container);

    void VarrangeReceiverItems();
    bool VinstantiateContainerGUIComponent() override;
    void VchildAdded (VBaseObject* child) override;
    void VrepaintRequestHandler() override;
    void resized() override;

protected:
    VGUIComponent* vcreateViewOf (VComponent* model) override;
};

/**
    The crossing matrix: one full-size layer per device, each device's columns and
    rows starting where the previous device's block ends (blocks rounded up to tens).
    It answers the matrix points' two requests: which point of another device lies
    under a position, and the connection of two points.
*/
class VDanteDetailConnectionEditor : public VBaseEditor
{
public:
    static constexpr int32_t viewTypeID = 420001;

    explicit VDanteDetailConnectionEditor (VBaseContainer* container);
    ~VDanteDetailConnectionEditor() override;

    void VarrangeDetailItems();
    bool VinstantiateContainerGUIComponent() override;
    void VchildAdded (VBaseObject* child) override;
    /** Connects the point to the partner under (x, y) with a model link. */
    void VguiComponentDanteConnectionRequestHandler (VGUIComponent* view, int x, int y) override;
    /** The partner point under (x, y) in another device's layer, or null. */
    void VguiComponentDanteConnectionTargetHandler (VGUIComponent* view, int x, int y,
                                                     VGUIComponent*& target) override;
    void VrepaintRequestHandler() override;
    void resized() override;

    /** The point of another device under a display position: a transmit column
        under x for a receive point, a receive row under y for a transmit point. */
    VGUIIO* VlocatePartner (VGUIComponent* view, int x, int y, const char* invalidText);

protected:
    VGUIComponent* vcreateViewOf (VComponent* model) override;

private:
    std::vector<std::unique_ptr<juce::Drawable>> extraDrawables;
    bool arranging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDetailConnectionEditor)
};
