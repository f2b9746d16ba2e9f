#pragma once

#include "app/panels/VBaseTitleBarPanel.h"

class VSelectableDisplay;

/**
    The child workspace panel that shows one run-time control display: a module's
    parameter panel, the mic/line preamp panel, the device resource panel and, in its
    multi-page subclass, the pages of a whole device. The display is bound to the
    panel's device and reads live values only while the panel can be seen and is
    online with a device key; the panel also shows which controls belong to the
    selected preset and which carry a third-party name.

    The display is owned while `ownsDisplay` is set (the default): replacing it or
    destroying the panel deletes it. Message thread only.
*/
class VControlPanel : public VBaseTitleBarPanel
{
public:
    /** The preset index that clears every preset mark. */
    static constexpr int noPresetIndex = 200;

    explicit VControlPanel (VBaseTitleBarPanel* parentPanel);
    ~VControlPanel() override;

    //==============================================================================
    // Panel operations

    void VshowPanel() override;
    void VhidePanel() override;
    /** Another panel becoming active empties the display's selection. */
    void VpanelActivatedHandler (VBaseTitleBarPanel* panel) override;
    /** Marks the controls holding a value in the preset; 200 (or no preset) clears them. */
    void VshowPresetMembership (int presetIndex) override;
    /** Marks the controls whose parameter has a third-party name. */
    void VupdatePresetIndicators() override;
    /** Stores the state, re-binds the display's controls to the device and reads
        live values only online with a device key. */
    void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord) override;
    /** Every element of an expandable page is marked modified, so its geometry is saved. */
    void VmarkLayoutModified() override;
    void VsetZoomFactor (float zoom) override;
    void VapplyLiveUpdateRule() override                    { VupdatePolling(); }

    /** Attaches a display (null detaches); the one held before is let go, and deleted
        when owned. */
    virtual void VsetEditor (VSelectableDisplay* display);

    //==============================================================================
    VSelectableDisplay* VgetControlDisplay() const noexcept { return controlDisplay; }
    void VsetOwnsDisplay (bool owns) noexcept               { ownsDisplay = owns; }
    bool VgetOwnsDisplay() const noexcept                   { return ownsDisplay; }

    /** Live reading becomes (showing and online). */
    void VupdatePolling();
    /** Offline, a display with stored attributes takes their zoom. */
    void VapplyStoredZoom();

protected:
    /** Detaches the display shown now (deleting it when owned). */
    void vdetachDisplay();
    /** Binds the display's controls to a device (key 0: none). */
    virtual void vremapDisplay (VSelectableDisplay& display, uint64_t deviceKey, VDeviceGenericParameterID* record);
    /** Scales a display's component to its container's size times the zoom. */
    static void vscaleDisplay (VSelectableDisplay& display, float zoom);
    /** Sets the display's live reading; false when it reads nothing live. */
    static void vsetDisplayPolling (VSelectableDisplay* display, bool showing, bool online);

    VSelectableDisplay* controlDisplay = nullptr;
    bool ownsDisplay = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPanel)
};
