/*
 * Runs the tabbed setup dialogs. A common base owns the pages, each a screen inside its own scroll
 * window, and links the current tab's screen to the shown device. Showing a device stores it,
 * rebuilds the tabs where they depend on the model and attaches the current tab; a tab change
 * detaches the old screen before attaching the new one. The methods share shownDevice and
 * attachedIndex, where null and -1 stand for no device and no attached tab. The with-Dante dialog
 * also owns a detail object for its four Dante screens and routes attach and detach by tab index.
 */
#include "ui/setup/VDeviceSetupDialogs.h"

#include "core/VLog.h"
#include "dante/ui/VDanteDeviceSetupScreen.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/object/VBaseObject.h"
#include "texts/VTextTables.h"
#include "ui/dante/VDanteDeviceSetupChannelScreen.h"
#include "ui/dante/VDanteDeviceSetupConfigScreen.h"
#include "ui/dante/VDanteDeviceSetupGeneralScreen.h"
#include "ui/dante/VDanteDeviceSetupNetworkScreen.h"
#include "ui/setup/VDeviceSetupBluetoothScreen.h"
#include "ui/setup/VDeviceSetupCardConfigScreen.h"
#include "ui/setup/VDeviceSetupGeneralScreen.h"
#include "ui/setup/VDeviceSetupForceDanteNetworkScreen.h"
#include "ui/setup/VDeviceSetupNetworkScreen.h"
#include "ui/setup/VDeviceSetupResourceScreen.h"
#include "ui/setup/VDeviceSetupTovilAmpScreen.h"
#include "ui/setup/VDeviceSetupUSBScreen.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
const juce::Colour deviceSetupTabColour { 0xffe4e4e4 };
const juce::Colour deviceSetupFrameColour { 0xff808080 };
constexpr int deviceSetupTabDepth = 25;
constexpr int danteDetailDeviceType = 702000;
} // namespace

//==============================================================================
VDeviceSetupTabbedDialog::VDeviceSetupTabbedDialog()
    : VDialogShell (juce::TabbedButtonBar::TabsAtTop)
{
    vaddButton (doneButton, 219);
    setTabBarDepth (deviceSetupTabDepth);
}

VDeviceSetupTabbedDialog::~VDeviceSetupTabbedDialog()
{
    vdeletePages(); // the derived dialogs have done it already; a second call finds nothing
}

void VDeviceSetupTabbedDialog::vdeletePages()
{
    // Detaches while the screens and the shown device are still in place. On the second call, from
    // the base destructor, pages is empty and the detach is skipped; the virtual tab lookup would
    // no longer reach the derived dialog there.
    if (! pages.empty())
        vdetachTab (attachedIndex);
    // clearTabs below reports a tab change; the flag makes currentTabChanged ignore it, as the
    // screen has already been detached.
    deletingPages = true;
    attachedIndex = -1;
    vsetShownDevice (nullptr);
    clearTabs();
    for (auto& page : pages)
    {
        // The screen goes before the window that views it. The window does not own it, so it is
        // deleted once.
        page.screen.reset();
        page.window.reset();
    }
    pages.clear();
}

void VDeviceSetupTabbedDialog::vkeepPage (std::unique_ptr<juce::Component> screen)
{
    auto window = std::make_unique<VScrollWindow>();
    // Passing false leaves the screen's ownership with the page. The raw pointer stays valid when
    // the unique_ptr moves into pages.
    window->setViewedComponent (screen.get(), false);
    pages.push_back ({ std::move (screen), std::move (window) });
}

void VDeviceSetupTabbedDialog::vaddTab (const juce::String& caption, juce::Component* screen)
{
    // The last argument keeps the tab from owning the window, so clearTabs drops the tab while the
    // page lives on for the next rebuild. A screen that has no page adds no tab.
    if (auto* window = VgetScrollWindowOf (screen))
        addTab (caption, deviceSetupTabColour, window, false);
}

std::vector<juce::Component*> VDeviceSetupTabbedDialog::VgetAllScreens() const
{
    std::vector<juce::Component*> all;
    for (auto& page : pages)
        all.push_back (page.screen.get());
    return all;
}

VScrollWindow* VDeviceSetupTabbedDialog::VgetScrollWindowOf (const juce::Component* screen) const
{
    for (auto& page : pages)
        if (page.screen.get() == screen)
            return page.window.get();
    return nullptr;
}

VDanteDeviceSetupScreen* VDeviceSetupTabbedDialog::VgetDanteScreen (int) const
{
    return nullptr;
}

void VDeviceSetupTabbedDialog::vsetShownDevice (VPhysicalDevice* device)
{
    // Returning for the same device prevents a second registration of deletionWatch. Otherwise the
    // old device loses the watch before the new one gets it, so the watch follows shownDevice.
    if (device == shownDevice)
        return;
    if (shownDevice != nullptr)
        shownDevice->VremoveDeviceStatusListener (&deletionWatch);
    shownDevice = device;
    if (shownDevice != nullptr)
        shownDevice->VaddDeviceStatusListener (&deletionWatch);
}

void VDeviceSetupTabbedDialog::DeletionWatch::VphysicalDeviceDeleted (VPhysicalDeviceFace* device)
{
    // The attached screen (when it listens to this device) has let go by itself; the
    // dialog forgets the device so that no tab change or "Done" reaches it.
    if (owner.shownDevice != nullptr && static_cast<VPhysicalDeviceFace*> (owner.shownDevice) == device)
    {
        device->VremoveDeviceStatusListener (this);
        // With null here, vsetShownDevice will not call the deleted device again, and with -1 a
        // later vdetachTab finds no screen.
        owner.shownDevice = nullptr;
        owner.attachedIndex = -1;
    }
}

//==============================================================================
void VDeviceSetupTabbedDialog::vattachTab (int tabIndex)
{
    // An index without a setup screen, such as -1, is passed over.
    if (auto* screen = VgetSetupScreen (tabIndex))
        screen->VsetPhysicalDevice (shownDevice);
}

void VDeviceSetupTabbedDialog::vdetachTab (int tabIndex)
{
    if (auto* screen = VgetSetupScreen (tabIndex))
        screen->VclearPhysicalDevice();
}

void VDeviceSetupTabbedDialog::vattachCurrentTab()
{
    // After a rebuild this is tab 0, since JUCE selects the first tab added to an empty bar.
    attachedIndex = getCurrentTabIndex();
    vattachTab (attachedIndex);
}

void VDeviceSetupTabbedDialog::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    // JUCE calls this for clicks, but also when tabs are cleared (index -1) and when the first one
    // is added. vcanFollowTabs lets a dialog ignore such changes while it lacks what its screens
    // need.
    if (deletingPages || ! vcanFollowTabs())
        return;

    // The callback brings only the new index, so the screen to let go is found through
    // attachedIndex, which must not be overwritten before this.
    vdetachTab (attachedIndex);
    attachedIndex = newCurrentTabIndex;
    vattachTab (attachedIndex);
}

//==============================================================================
VDeviceSetupTabbedDialog::DeviceScreen VDeviceSetupTabbedDialog::VgetFourthTabKind (const juce::String& modelName)
{
    // The comparison is exact and case-sensitive. "QDP-IO-USB" gives the USB tab; any unlisted
    // name, an empty one included, gives the resource tab.
    if (modelName == "QDP-IO-BT")
        return bluetoothTab;
    if (modelName == "QDP-IO-USB")
        return usbTab;
    if (modelName == "TOVIL-AMP")
        return amplifierTab;
    return resourceTab;
}

juce::String VDeviceSetupTabbedDialog::VgetFourthTabCaption (const juce::String& modelName)
{
    switch (VgetFourthTabKind (modelName))
    {
        case bluetoothTab: return VUtility::VgetCaptionText (962);
        case usbTab:       return "USB Config";
        case amplifierTab: return "Amp Config";
        default:           return VUtility::VgetCaptionText (102);
    }
}

// Creates every candidate for the fourth tab up front, so that a device of another model only
// exchanges tabs and needs no new screens. The array reference makes the compiler check its size.
void VDeviceSetupTabbedDialog::vmakeDeviceScreens (VDeviceSetupScreen* (&screens)[numDeviceScreens])
{
    // A tab without a screen class of its own yet is a bare setup screen.
    for (int i = 0; i < numDeviceScreens; ++i)
        screens[i] = i == generalTab      ? vmakeScreen<VDeviceSetupGeneralScreen>()
                   : i == networkTab    ? vmakeScreen<VDeviceSetupNetworkScreen>()
                   : i == cardConfigTab ? vmakeScreen<VDeviceSetupCardConfigScreen>()
                   : i == resourceTab   ? vmakeScreen<VDeviceSetupResourceScreen>()
                   : i == bluetoothTab  ? vmakeScreen<VDeviceSetupBluetoothScreen>()
                   : i == usbTab        ? vmakeScreen<VDeviceSetupUSBScreen>()
                   : i == amplifierTab  ? vmakeScreen<VDeviceSetupTovilAmpScreen>()
                                        : vmakeScreen<VDeviceSetupScreen>();
}

void VDeviceSetupTabbedDialog::vrebuildDeviceTabs (VDeviceSetupScreen* const (&screens)[numDeviceScreens],
                                                   VDeviceSetupScreen*& fourth)
{
    clearTabs(); // the current tab becomes -1, which detaches the attached screen
    vaddTab (VUtility::VgetCaptionText (214), screens[generalTab]);
    vaddTab (VUtility::VgetCaptionText (215), screens[networkTab]);
    vaddTab (VUtility::VgetCaptionText (674), screens[cardConfigTab]);

    // Cleared only after clearTabs, because detaching tab 3 there still looks up the former fourth
    // screen through this pointer.
    fourth = nullptr;
    const auto model = shownDevice != nullptr ? shownDevice->VgetDeviceModelName() : juce::String();
    vaddTab (VgetFourthTabCaption (model), screens[VgetFourthTabKind (model)]);
    fourth = screens[VgetFourthTabKind (model)];
}

//==============================================================================
void VDeviceSetupTabbedDialog::resized()
{
    juce::TabbedComponent::resized();

    const int w = getWidth();
    const int h = getHeight();
    doneButton.setBounds ((w - 74) / 2, h - 44, 70, 30);

    // At a dialog width of 600 the window is 596 wide and the screen 576. At 400 the window is 396
    // but the screen stays at 480, wider than its window.
    const int screenWidth = w - 4 < 500 ? 480 : w - 24;
    for (auto& page : pages)
    {
        page.window->setSize (w - 4, h - 79);
        // Keeps the height, which a screen may set for itself, as the card configuration tab does
        // on each refresh.
        page.screen->setSize (screenWidth, page.screen->getHeight());
    }
}

void VDeviceSetupTabbedDialog::paint (juce::Graphics& g)
{
    juce::TabbedComponent::paint (g);
    g.setColour (deviceSetupFrameColour);
    g.drawRect (getLocalBounds(), 1);
}

void VDeviceSetupTabbedDialog::buttonClicked (juce::Button* button)
{
    if (button != &doneButton)
        return;

    // The dialog object can be shown again later, so it lets go of the device before it closes.
    VreleaseShownDevice();
    VendDialog (*this, 0);
}

void VDeviceSetupTabbedDialog::VreleaseShownDevice()
{
    // The order counts: the screen detaches while the device is still known, and vreleaseAfterDone
    // comes last, when no screen is attached to what it frees.
    vdetachTab (attachedIndex);
    attachedIndex = -1;
    vsetShownDevice (nullptr);
    vreleaseAfterDone();
}

//==============================================================================
VDeviceSetupDialog::VDeviceSetupDialog()
{
    vmakeDeviceScreens (screens);
    // Sizing comes after the screens are made, so that the resulting resized call reaches their
    // pages.
    setSize (600, 460);
}

VDeviceSetupDialog::~VDeviceSetupDialog()
{
    // Has to run in this destructor: the detach uses the virtual VgetSetupScreen, which in the
    // base destructor would no longer be this class's version.
    vdeletePages();
}

void VDeviceSetupDialog::VshowForDevice (VPhysicalDevice* device)
{
    vsetShownDevice (device);
    if (device == nullptr)
        return;

    // Needs the shown device to be set already, as its model name selects the fourth tab.
    vrebuildDeviceTabs (screens, fourthTabScreen);
    vattachCurrentTab();
}

VDeviceSetupScreen* VDeviceSetupDialog::VgetSetupScreen (int tabIndex) const
{
    // Tabs 0 to 2 map straight onto screens, while tab 3 is whichever screen the last rebuild
    // chose. Any other index gives null, which callers use for "nothing attached".
    if (tabIndex >= 0 && tabIndex < 3)
        return screens[tabIndex];
    return tabIndex == 3 ? fourthTabScreen : nullptr;
}

//==============================================================================
VDeviceWithDanteSetupDialog::VDeviceWithDanteSetupDialog()
{
    vmakeDeviceScreens (screens);
    danteScreens[0] = vmakeScreen<VDanteDeviceSetupGeneralScreen>();
    danteScreens[1] = vmakeScreen<VDanteDeviceSetupNetworkScreen>();
    danteScreens[2] = vmakeScreen<VDanteDeviceSetupConfigScreen>();
    danteScreens[3] = vmakeScreen<VDanteDeviceSetupChannelScreen>();
    setSize (600, 460);
}

VDeviceWithDanteSetupDialog::~VDeviceWithDanteSetupDialog()
{
    // The pages go first, so that an attached Dante screen has released the detail object before
    // it is destroyed.
    vdeletePages();
    detailDevice.reset();
}

void VDeviceWithDanteSetupDialog::VsetDetailDeviceCreator (DetailDeviceCreator creator)
{
    detailDeviceCreator = std::move (creator);
}

void VDeviceWithDanteSetupDialog::VshowForDevice (VPhysicalDevice* device)
{
    vsetShownDevice (device);

    std::unique_ptr<VBaseObject> created;
    // An installed creator replaces the default entirely and is called for a null device too.
    // Without a creator, a null device yields no object.
    if (detailDeviceCreator)
        created = detailDeviceCreator (device);
    else if (device != nullptr)
        created.reset (VBaseObject::VcreateObject (danteDetailDeviceType, nullptr,
                                                   static_cast<VPhysicalDeviceFace*> (device)));
    // An attached Dante screen lets go of the old object while it is whole, so that
    // what it set on the device (the statistics polling) is undone before it goes.
    if (VgetDanteScreen (attachedIndex) != nullptr)
        vdetachTab (attachedIndex);
    detailDevice = std::move (created);

    // The same two conditions as in vcanFollowTabs: the tabs are rebuilt only with both a device
    // and its detail object.
    if (device == nullptr || detailDevice == nullptr)
        return;

    vrebuildDeviceTabs (screens, fourthTabScreen);
    // These become tabs 4 to 7, behind the four from the rebuild. Their order must match
    // danteScreens, because VgetDanteScreen finds a screen by subtracting 4: tab 5 is
    // danteScreens[1], the network screen.
    vaddTab (VUtility::VgetCaptionText (186), danteScreens[0]);
    vaddTab (VUtility::VgetCaptionText (187), danteScreens[1]);
    vaddTab (VUtility::VgetCaptionText (354), danteScreens[2]);
    vaddTab (VUtility::VgetCaptionText (190), danteScreens[3]);
    vattachCurrentTab();
}

VDeviceSetupScreen* VDeviceWithDanteSetupDialog::VgetSetupScreen (int tabIndex) const
{
    if (tabIndex >= 0 && tabIndex < 3)
        return screens[tabIndex];
    return tabIndex == 3 ? fourthTabScreen : nullptr;
}

VDanteDeviceSetupScreen* VDeviceWithDanteSetupDialog::VgetDanteScreen (int tabIndex) const
{
    return tabIndex >= 4 && tabIndex < 8 ? danteScreens[tabIndex - 4] : nullptr;
}

bool VDeviceWithDanteSetupDialog::vcanFollowTabs() const
{
    return shownDevice != nullptr && detailDevice != nullptr;
}

void VDeviceWithDanteSetupDialog::vattachTab (int tabIndex)
{
    // Dante tabs get the detail object instead of the physical device. The dialog keeps ownership;
    // the cast gives null if the object is not a VBaseDevice.
    if (auto* danteScreen = VgetDanteScreen (tabIndex))
        danteScreen->VsetDevice (dynamic_cast<VBaseDevice*> (detailDevice.get()), false);
    else
        VDeviceSetupTabbedDialog::vattachTab (tabIndex);
}

void VDeviceWithDanteSetupDialog::vdetachTab (int tabIndex)
{
    if (auto* danteScreen = VgetDanteScreen (tabIndex))
        danteScreen->VreleaseDevice();
    else
        VDeviceSetupTabbedDialog::vdetachTab (tabIndex);
}

void VDeviceWithDanteSetupDialog::vreleaseAfterDone()
{
    // Runs after the detach in VreleaseShownDevice, when no Dante screen is attached to the object
    // any more.
    detailDevice.reset();
}

//==============================================================================
VDeviceForceDanteSetupDialog::VDeviceForceDanteSetupDialog()
{
    for (int i = 0; i < 5; ++i)
        screens[i] = i == 0   ? vmakeScreen<VDeviceSetupGeneralScreen>()
                   : i == 1 ? vmakeScreen<VDeviceSetupNetworkScreen>()
                   : i == 2 ? vmakeScreen<VDeviceSetupCardConfigScreen>()
                   : i == 3 ? vmakeScreen<VDeviceSetupResourceScreen>()
                   : i == 4 ? vmakeScreen<VDeviceSetupForceDanteNetworkScreen>()
                            : vmakeScreen<VDeviceSetupScreen>();

    // This set of tabs does not depend on the model, so it is added once here and
    // VsetPhysicalDevice needs no rebuild. The order must match the indices of screens.
    vaddTab (VUtility::VgetCaptionText (214), screens[0]);
    vaddTab (VUtility::VgetCaptionText (215), screens[1]);
    vaddTab (VUtility::VgetCaptionText (674), screens[2]);
    vaddTab (VUtility::VgetCaptionText (102), screens[3]);
    vaddTab (VUtility::VgetCaptionText (187), screens[4]);
    setSize (600, 460);
}

VDeviceForceDanteSetupDialog::~VDeviceForceDanteSetupDialog()
{
    vdeletePages();
}

void VDeviceForceDanteSetupDialog::VsetPhysicalDevice (VPhysicalDevice* device)
{
    vsetShownDevice (device);
    if (device == nullptr)
        return;
    // The two differ after "Done", for example, when attachedIndex is -1 and the detach finds
    // nothing. If they are equal, the same screen simply receives the new device through
    // vattachCurrentTab.
    if (attachedIndex != getCurrentTabIndex())
        vdetachTab (attachedIndex);
    vattachCurrentTab();
}

VDeviceSetupScreen* VDeviceForceDanteSetupDialog::VgetSetupScreen (int tabIndex) const
{
    return tabIndex >= 0 && tabIndex < 5 ? screens[tabIndex] : nullptr;
}
