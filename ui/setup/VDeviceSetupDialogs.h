#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/setup/VDeviceSetupScreen.h"

#include <functional>
#include <memory>
#include <vector>

class VBaseDevice;
class VBaseObject;
class VDanteDeviceSetupScreen;
class VPhysicalDevice;
class VScrollWindow;

/**
    What the three device setup dialogs share: a tab component whose pages are the
    dialog's screens, each shown through its own scroll window, a "Done" button, the
    physical device shown and the index of the tab whose screen is attached to it.

    Only the screen of the attached index listens to the device; a tab change moves
    the binding (the old screen leaves before the new one joins) and "Done" removes
    it, forgets the device and ends the dialog with 0. Closing the window by its
    title bar or Escape keeps the binding until the next showing. The dialog watches
    the shown device for its deletion and then forgets it (the attached screen lets
    go by itself), so that no later tab change, showing or "Done" touches it.

    The dialog owns its screens and their scroll windows and deletes them in the
    order of construction; the window that shows the dialog does not own it.
    Message thread only.
*/
class VDeviceSetupTabbedDialog : public VDialogShell<juce::TabbedComponent>
{
public:
    ~VDeviceSetupTabbedDialog() override;

    /** The seven screens of the plain and with-Dante dialogs, in their order. */
    enum DeviceScreen { generalTab, networkTab, cardConfigTab, resourceTab, bluetoothTab, usbTab, amplifierTab,
                        numDeviceScreens };

    /** The fourth tab of the plain and with-Dante dialogs by the model text: its
        screen and its caption. */
    static DeviceScreen VgetFourthTabKind (const juce::String& modelName);
    static juce::String VgetFourthTabCaption (const juce::String& modelName);

    /** The setup screen of a tab, null when the tab has none (or is a Dante tab). */
    virtual VDeviceSetupScreen* VgetSetupScreen (int tabIndex) const = 0;
    /** The Dante screen of a tab; null here. */
    virtual VDanteDeviceSetupScreen* VgetDanteScreen (int tabIndex) const;

    VPhysicalDevice* VgetShownDevice() const noexcept   { return shownDevice; }
    /** What "Done" does without ending the dialog: unbinds the attached screen and
        forgets the device (the with-Dante dialog also deletes its detail device).
        The shell calls it at shut-down, before the physical devices go. */
    void VreleaseShownDevice();
    int VgetAttachedIndex() const noexcept              { return attachedIndex; }
    juce::StringArray VgetTabCaptions() const           { return getTabNames(); }
    juce::Button& VgetDoneButton() noexcept             { return doneButton; }
    /** Every screen the dialog made, in the order of construction. */
    std::vector<juce::Component*> VgetAllScreens() const;
    /** The scroll window that shows a screen, or null. */
    VScrollWindow* VgetScrollWindowOf (const juce::Component* screen) const;

    //==============================================================================
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    /** "Done". */
    void buttonClicked (juce::Button* button) override;

protected:
    VDeviceSetupTabbedDialog();

    /** Makes a screen and the scroll window that shows it; the dialog keeps both. */
    template <class Screen>
    Screen* vmakeScreen()
    {
        auto screen = std::make_unique<Screen>();
        auto* raw = screen.get();
        vkeepPage (std::move (screen));
        return raw;
    }

    /** Adds a tab showing the screen's scroll window; the dialog keeps the window. */
    void vaddTab (const juce::String& caption, juce::Component* screen);

    /** Whether a tab change may move the binding (the with-Dante dialog also needs
        its Dante detail device). */
    virtual bool vcanFollowTabs() const                 { return shownDevice != nullptr; }
    /** Binds the screen of a tab to what the dialog shows. */
    virtual void vattachTab (int tabIndex);
    /** Unbinds the screen of a tab. */
    virtual void vdetachTab (int tabIndex);
    /** "Done" after the binding was removed and the device forgotten. */
    virtual void vreleaseAfterDone() {}

    /** Stores the current tab index as the attached one and attaches its screen. */
    void vattachCurrentTab();
    /** The destructors' first step: unbinds the attached screen, removes the tabs and
        deletes every screen and then its scroll window, in the order they were made. */
    void vdeletePages();
    /** Makes the seven screens into `screens`. */
    void vmakeDeviceScreens (VDeviceSetupScreen* (&screens)[numDeviceScreens]);
    /** Removes every tab (detaching the attached screen), adds "General", "Network",
        "Device Option Configuration" and the model's fourth tab for the shown device;
        `fourth` becomes that tab's screen. */
    void vrebuildDeviceTabs (VDeviceSetupScreen* const (&screens)[numDeviceScreens], VDeviceSetupScreen*& fourth);

    /** Keeps the device shown (null: none) and watches it for its deletion. */
    void vsetShownDevice (VPhysicalDevice* device);

    VPhysicalDevice* shownDevice = nullptr;
    int attachedIndex = -1;

private:
    /** Hears only of the shown device's deletion: the Dante tabs listen to the Dante
        detail device, not to the physical device, so the attached screen alone
        cannot always tell the dialog. */
    struct DeletionWatch : VPhysicalDeviceStatusListener
    {
        explicit DeletionWatch (VDeviceSetupTabbedDialog& d) : owner (d) {}
        void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override;
        VDeviceSetupTabbedDialog& owner;
    };

    struct Page
    {
        std::unique_ptr<juce::Component> screen;
        std::unique_ptr<VScrollWindow> window;
    };

    void vkeepPage (std::unique_ptr<juce::Component> screen);
    std::vector<Page> pages;
    DeletionWatch deletionWatch { *this };
    juce::TextButton doneButton;
    bool deletingPages = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupTabbedDialog)
};

//==============================================================================
/**
    The setup dialog of an ordinary device: "General", "Network", "Device Option
    Configuration" and a fourth tab chosen by the device's model (Bluetooth, USB,
    amplifier, else "Resource Usage"). Every showing rebuilds the tabs and opens on
    "General". One instance.
*/
class VDeviceSetupDialog : public VDeviceSetupTabbedDialog,
                           public VDialogInstance<VDeviceSetupDialog, VDialogSlot::deviceSetup>
{
public:
    VDeviceSetupDialog();
    ~VDeviceSetupDialog() override;

    /** Rebuilds the tabs for the device and attaches the first tab's screen; a null
        device is only stored. */
    void VshowForDevice (VPhysicalDevice* device);

    VDeviceSetupScreen* VgetSetupScreen (int tabIndex) const override;
    VDeviceSetupScreen* VgetFourthTabScreen() const noexcept  { return fourthTabScreen; }

private:
    VDeviceSetupScreen* screens[numDeviceScreens] {};
    VDeviceSetupScreen* fourthTabScreen = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupDialog)
};

//==============================================================================
/**
    The setup dialog of a device whose Dante part is a Dante device of its own: the
    four tabs of the plain dialog, then "Dante", "Dante Network Setup", "Dante Config"
    and "Dante Channel Setup". Each showing makes a new Dante connection detail device
    (object type 702000) for the physical device, owned by the dialog until the next
    showing, "Done" or the dialog's end; the Dante tabs attach to it. When none can be
    made, the previous showing's tabs stay and nothing is attached anew. One instance.
*/
class VDeviceWithDanteSetupDialog : public VDeviceSetupTabbedDialog,
                                    public VDialogInstance<VDeviceWithDanteSetupDialog, VDialogSlot::deviceWithDanteSetup>
{
public:
    /** Makes the Dante detail device for a physical device (null when it cannot). */
    using DetailDeviceCreator = std::function<std::unique_ptr<VBaseObject> (VPhysicalDevice*)>;

    VDeviceWithDanteSetupDialog();
    ~VDeviceWithDanteSetupDialog() override;

    void VshowForDevice (VPhysicalDevice* device);

    VDeviceSetupScreen* VgetSetupScreen (int tabIndex) const override;
    VDanteDeviceSetupScreen* VgetDanteScreen (int tabIndex) const override;
    VBaseObject* VgetDetailDevice() const noexcept       { return detailDevice.get(); }

    /** Replaces the object factory's creation (tests); an empty function restores it. */
    void VsetDetailDeviceCreator (DetailDeviceCreator creator);

protected:
    bool vcanFollowTabs() const override;
    void vattachTab (int tabIndex) override;
    void vdetachTab (int tabIndex) override;
    void vreleaseAfterDone() override;

private:
    VDeviceSetupScreen* screens[numDeviceScreens] {};
    VDeviceSetupScreen* fourthTabScreen = nullptr;
    VDanteDeviceSetupScreen* danteScreens[4] {};
    std::unique_ptr<VBaseObject> detailDevice;
    DetailDeviceCreator detailDeviceCreator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceWithDanteSetupDialog)
};

//==============================================================================
/**
    The setup dialog of a device whose Dante interface is configured through the
    device itself: five fixed tabs ("General", "Network", "Device Option
    Configuration", "Resource Usage", "Dante Network Setup") added once. It opens on
    the tab it was left on. One instance.
*/
class VDeviceForceDanteSetupDialog : public VDeviceSetupTabbedDialog,
                                     public VDialogInstance<VDeviceForceDanteSetupDialog, VDialogSlot::forcedDanteDeviceSetup>
{
public:
    VDeviceForceDanteSetupDialog();
    ~VDeviceForceDanteSetupDialog() override;

    /** Keeps the tabs and attaches the current tab's screen to the device (leaving
        the previous device); a null device is only stored. */
    void VsetPhysicalDevice (VPhysicalDevice* device);

    VDeviceSetupScreen* VgetSetupScreen (int tabIndex) const override;

private:
    VDeviceSetupScreen* screens[5] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceForceDanteSetupDialog)
};
