/*
 * Shows one device at a time through four tabbed screens, of which only the current tab's is
 * attached. The device is either an object created and owned here or one borrowed from a caller,
 * and vgetShownDevice hides that difference from the rest of the code. Every switch of device
 * detaches the screen first, then replaces the object, resets the failure mark and attaches the
 * current tab again. attachedIndex records which screen holds the device, with -1 for none. A
 * timer polls the conmon processor for refused settings and shows the newest text beside the
 * button.
 */
#include "ui/dante/VDanteDeviceSetupDialog.h"

#include "dante/VDanteConmonProcessor.h"
#include "dante/ui/VDanteDeviceSetupScreen.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/object/VBaseObject.h"
#include "model/object/VComponent.h"
#include "texts/VTextTables.h"
#include "ui/dante/VDanteDeviceSetupChannelScreen.h"
#include "ui/dante/VDanteDeviceSetupConfigScreen.h"
#include "ui/dante/VDanteDeviceSetupGeneralScreen.h"
#include "ui/dante/VDanteDeviceSetupNetworkScreen.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
const juce::Colour danteSetupTabColour { 0xffe4e4e4 };
const juce::Colour danteSetupFrameColour { 0xff808080 };
constexpr int danteSetupTabDepth = 25;
constexpr int danteSetupDialogID = 0;
} // namespace

VDanteDeviceSetupDialog::VDanteDeviceSetupDialog()
    : VDialogShell (juce::TabbedButtonBar::TabsAtTop)
{
    screens[0] = std::make_unique<VDanteDeviceSetupGeneralScreen>();
    screens[1] = std::make_unique<VDanteDeviceSetupNetworkScreen>();
    screens[2] = std::make_unique<VDanteDeviceSetupConfigScreen>();
    screens[3] = std::make_unique<VDanteDeviceSetupChannelScreen>();

    const int captions[numTabs] = { 186, 187, 354, 190 };
    setTabBarDepth (danteSetupTabDepth);
    for (int i = 0; i < numTabs; ++i)
    {
        auto& window = windows[(size_t) i];
        window = std::make_unique<VScrollWindow>();
        // The false here and in addTab keeps ownership with the two arrays: neither the scroll
        // window nor the tab component deletes what it shows.
        window->setViewedComponent (screens[(size_t) i].get(), false);
        addTab (VUtility::VgetCaptionText (captions[i]), danteSetupTabColour, window.get(), false);
    }

    vaddButton (doneButton, 219);
    failureLabel.setFont (juce::Font (12.0f));
    failureLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb00000));
    failureLabel.setJustificationType (juce::Justification::centredLeft);
    failureLabel.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (failureLabel);
    // Set before the timer starts, because timerCallback calls it without testing for an empty
    // function.
    failureWatch.check = [this] { VcheckControlFailure(); };
    failureWatch.startTimer (250);
    constructing = false;
    setSize (600, 460);
}

VDanteDeviceSetupDialog::~VDanteDeviceSetupDialog()
{
    constructing = true; // no tab change attaches anything from here on
    failureWatch.stopTimer();
    VreleaseDevice();
    // The tabs go before the windows they point to, and each screen goes before the window that
    // shows it.
    clearTabs();
    for (int i = 0; i < numTabs; ++i)
    {
        screens[(size_t) i].reset();
        windows[(size_t) i].reset();
    }
}

void VDanteDeviceSetupDialog::VsetDetailDeviceCreator (DetailDeviceCreator creator)
{
    detailDeviceCreator = std::move (creator);
}

//==============================================================================
VDanteDeviceSetupScreen* VDanteDeviceSetupDialog::VgetScreen (int tabIndex) const
{
    return tabIndex >= 0 && tabIndex < numTabs ? screens[(size_t) tabIndex].get() : nullptr;
}

// A borrowed device takes precedence over the created one. If the created object is missing or is
// not a VBaseDevice, the cast gives null and the dialog counts as showing nothing.
VBaseDevice* VDanteDeviceSetupDialog::vgetShownDevice() const
{
    if (directDevice != nullptr)
        return directDevice;
    return dynamic_cast<VBaseDevice*> (createdDevice.get());
}

juce::String VDanteDeviceSetupDialog::vgetShownDanteName() const
{
    auto* device = vgetShownDevice();
    auto* physical = device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
    return physical != nullptr ? physical->VgetDanteDeviceName() : juce::String();
}

// Must run after the shown device has changed, since it looks up the new device's name. Storing
// the latest sequence hides older refusals: if it is 7 now, only 8 or higher is reported. Without
// a name or a processor the mark is 0.
void VDanteDeviceSetupDialog::vresetFailure()
{
    failureLabel.setText ({}, juce::dontSendNotification);
    const auto name = vgetShownDanteName();
    auto* processor = VDanteConmonProcessor::VfindInstance();
    failureSeen = name.isEmpty() || processor == nullptr ? 0 : processor->VgetControlFailure (name).sequence;
}

void VDanteDeviceSetupDialog::VcheckControlFailure()
{
    auto* processor = VDanteConmonProcessor::VfindInstance();
    // A missing processor also leaves the name empty, so the test below covers both cases before
    // the processor is used.
    const auto name = processor != nullptr ? vgetShownDanteName() : juce::String();
    if (name.isEmpty())
        return;
    const auto failure = processor->VgetControlFailure (name);
    if (failure.sequence <= failureSeen)
        return;
    failureSeen = failure.sequence;
    failureLabel.setText (failure.text, juce::dontSendNotification);
}

void VDanteDeviceSetupDialog::vattachCurrentTab()
{
    attachedIndex = getCurrentTabIndex();
    if (auto* screen = VgetScreen (attachedIndex))
        screen->VsetDevice (vgetShownDevice(), true);
}

void VDanteDeviceSetupDialog::vdetachAttachedTab()
{
    if (auto* screen = VgetScreen (attachedIndex))
        screen->VreleaseDevice();
    attachedIndex = -1;
}

// Moves the destruction watch along with the pointer: the old component's listener is removed
// before the new one is registered. Null just ends the watch.
void VDanteDeviceSetupDialog::vsetDirectDevice (VBaseDevice* device)
{
    if (directComponent != nullptr)
        directComponent->VremoveDestroyedListener (this);
    directDevice = device;
    directComponent = dynamic_cast<VComponent*> (device);
    if (directComponent != nullptr)
        directComponent->VaddDestroyedListener (this);
}

void VDanteDeviceSetupDialog::VsetDevice (VPhysicalDevice* device)
{
    vsetDirectDevice (nullptr);
    physicalDevice = device;

    std::unique_ptr<VBaseObject> created;
    // A creator that has been set is called even for a null device; the default factory is asked
    // only when there is one.
    if (detailDeviceCreator)
        created = detailDeviceCreator (device);
    else if (device != nullptr)
        created.reset (VBaseObject::VcreateObject (detailDeviceType, nullptr, static_cast<VPhysicalDeviceFace*> (device)));
    // The attached screen lets go of the previous object while it is whole, so that
    // what it set on the device (the statistics polling) is undone before it goes.
    vdetachAttachedTab();
    createdDevice = std::move (created);
    vresetFailure();
    if (createdDevice == nullptr)
    {
        attachedIndex = -1;
        return;
    }
    vattachCurrentTab();
}

void VDanteDeviceSetupDialog::VattachDeviceObject (VBaseDevice* device)
{
    // Detached first, because the screen may still be bound to the created object that is deleted
    // below.
    vdetachAttachedTab();
    vsetDirectDevice (device);
    physicalDevice = nullptr;
    createdDevice.reset();
    vresetFailure();
    if (device != nullptr)
        vattachCurrentTab();
}

void VDanteDeviceSetupDialog::VreleaseDevice()
{
    vdetachAttachedTab();
    physicalDevice = nullptr;
    vsetDirectDevice (nullptr);
    createdDevice.reset();
    failureLabel.setText ({}, juce::dontSendNotification);
}

void VDanteDeviceSetupDialog::VcomponentDestroyed (VComponent* component)
{
    // The overview's object went: its screen has let go by itself.
    if (component != nullptr && component == directComponent)
    {
        // The fields are cleared directly, as vsetDirectDevice would call back into the object
        // being destroyed. The index of -1 keeps a later detach from releasing the screen again.
        directComponent = nullptr;
        directDevice = nullptr;
        attachedIndex = -1;
    }
}

//==============================================================================
void VDanteDeviceSetupDialog::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    // Without a device there is nothing to move; vattachCurrentTab reads the current tab itself
    // when a device arrives.
    if (constructing || vgetShownDevice() == nullptr)
        return;
    if (auto* screen = VgetScreen (attachedIndex))
        screen->VreleaseDevice();
    attachedIndex = newCurrentTabIndex;
    if (auto* screen = VgetScreen (attachedIndex))
        screen->VsetDevice (vgetShownDevice(), true);
}

void VDanteDeviceSetupDialog::buttonClicked (juce::Button* button)
{
    if (button != &doneButton)
        return;
    // The dialog object is reused, so the device is let go here and does not stay bound while the
    // dialog is closed.
    VreleaseDevice();
    VendDialog (*this, 0);
}

void VDanteDeviceSetupDialog::resized()
{
    juce::TabbedComponent::resized();

    const int w = getWidth();
    const int h = getHeight();
    doneButton.setBounds ((w - 70) / 2, h - 44, 70, 30);
    failureLabel.setBounds (6, h - 46, (w - 70) / 2 - 12, 34);

    // Below a width of 504 the screens stay 480 wide and the window scrolls; at 600 they are 576,
    // 20 less than their window. Heights are kept, because a screen can set its own on attaching,
    // as the config screen does.
    const int screenWidth = w - 4 < 500 ? 480 : w - 24;
    for (int i = 0; i < numTabs; ++i)
    {
        // setTabBarDepth can trigger a layout from the constructor before the windows exist.
        if (windows[(size_t) i] == nullptr || screens[(size_t) i] == nullptr)
            continue;
        windows[(size_t) i]->setSize (w - 4, h - 79);
        screens[(size_t) i]->setSize (screenWidth, screens[(size_t) i]->getHeight());
    }
}

void VDanteDeviceSetupDialog::paint (juce::Graphics& g)
{
    juce::TabbedComponent::paint (g);
    // Drawn after the base class so that its background does not cover the frame.
    g.setColour (danteSetupFrameColour);
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
void VopenDanteDeviceSetupDialog (VPhysicalDevice& device)
{
    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    dialog->VsetDevice (&device);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (185), true, true, danteSetupDialogID);
}

void VopenDanteDeviceSetupDialogOnObject (VBaseDevice& device)
{
    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    dialog->VattachDeviceObject (&device);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (185), true, true, danteSetupDialogID);
}

void VreleaseDanteDeviceSetupDialog()
{
    // Asks for an existing instance only, so that shutting down does not create a dialog just to
    // release it.
    if (auto* dialog = VDanteDeviceSetupDialog::VgetExistingInstance())
        dialog->VreleaseDevice();
}
