#pragma once

#include "model/object/VComponentDestroyedListener.h"
#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <array>
#include <functional>
#include <memory>

class VBaseDevice;
class VBaseObject;
class VComponent;
class VDanteDeviceSetupScreen;
class VPhysicalDevice;
class VScrollWindow;

/**
    The Dante device setup dialog: one Dante device in four tabs ("Dante", "Dante
    Network Setup", "Dante Config", "Dante Channel Setup"), each screen inside its own
    scroll window, and a "Done" button.

    Opened on a physical device (`VsetDevice`) it makes a Dante connection detail
    device (object type 702000) for it and owns that object until the next opening,
    "Done" or its own end. Opened from the Dante overview (`VattachDeviceObject`) it
    shows that view's device object and never deletes it; it watches it and forgets
    it when it is destroyed. Only the screen of the visible tab is attached, stand-
    alone; a tab change moves the binding, "Done" removes it and ends the dialog with
    result 0.

    One instance (the dialog registry's slot), reused for every device.
    Message thread only.
*/
class VDanteDeviceSetupDialog : public VDialogShell<juce::TabbedComponent>,
                                public VComponentDestroyedListener,
                                public VDialogInstance<VDanteDeviceSetupDialog, VDialogSlot::danteDeviceSetup>
{
public:
    static constexpr int numTabs = 4;
    static constexpr int detailDeviceType = 702000;

    /** Makes the device object for a physical device (null when it cannot); tests
        hand in their own. The default asks the object factory for type 702000. */
    using DetailDeviceCreator = std::function<std::unique_ptr<VBaseObject> (VPhysicalDevice*)>;

    VDanteDeviceSetupDialog();
    ~VDanteDeviceSetupDialog() override;

    void VsetDetailDeviceCreator (DetailDeviceCreator creator);

    /** Opens on a physical device: a new device object replaces the one made before. */
    void VsetDevice (VPhysicalDevice* device);
    /** Opens on a device object of the Dante connection view (not owned). */
    void VattachDeviceObject (VBaseDevice* device);
    /** Detaches the attached screen and forgets every device, as "Done" without closing. */
    void VreleaseDevice();

    /** The screen of a tab (0 general, 1 network, 2 config, 3 channel), or null. */
    VDanteDeviceSetupScreen* VgetScreen (int tabIndex) const;
    int VgetAttachedIndex() const noexcept                  { return attachedIndex; }
    VBaseObject* VgetCreatedDeviceObject() const noexcept   { return createdDevice.get(); }
    VBaseDevice* VgetDirectDeviceObject() const noexcept    { return directDevice; }
    VPhysicalDevice* VgetPhysicalDevice() const noexcept    { return physicalDevice; }
    juce::Button& VgetDoneButton() noexcept                 { return doneButton; }
    /** Why the last setting or query sent to the shown device did not take (the local
        Dante service's refusal, noted since the device was shown); empty otherwise. */
    juce::String VgetFailureText() const                    { return failureLabel.getText(); }
    /** Looks for a new refusal (the dialog's timer does this every 250 ms). */
    void VcheckControlFailure();

    //==============================================================================
    void VcomponentDestroyed (VComponent* component) override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    /** "Done". */
    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    VBaseDevice* vgetShownDevice() const;
    void vattachCurrentTab();
    void vdetachAttachedTab();
    void vsetDirectDevice (VBaseDevice* device);
    juce::String vgetShownDanteName() const;
    /** Starts the failure watch afresh for the device now shown. */
    void vresetFailure();

    std::array<std::unique_ptr<VDanteDeviceSetupScreen>, numTabs> screens;
    std::array<std::unique_ptr<VScrollWindow>, numTabs> windows;
    juce::TextButton doneButton;
    juce::Label failureLabel;
    struct FailureWatch : juce::Timer
    {
        std::function<void()> check;
        void timerCallback() override { check(); }
    } failureWatch;
    int failureSeen = 0;
    VPhysicalDevice* physicalDevice = nullptr;      // not owned, never dereferenced
    std::unique_ptr<VBaseObject> createdDevice;
    VBaseDevice* directDevice = nullptr;            // not owned
    VComponent* directComponent = nullptr;          // the same object, watched for its end
    DetailDeviceCreator detailDeviceCreator;
    int attachedIndex = -1;
    bool constructing = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceSetupDialog)
};

/** Opens the dialog on a Dante device of its own: `VsetDevice`, then the launcher
    with the title "Dante Device Setup". */
void VopenDanteDeviceSetupDialog (VPhysicalDevice& device);

/** Opens the dialog on a device object of the Dante connection view. */
void VopenDanteDeviceSetupDialogOnObject (VBaseDevice& device);

/** Detaches the dialog's screen and deletes its device object, when the dialog
    exists; called at shut-down before the devices go. */
void VreleaseDanteDeviceSetupDialog();
