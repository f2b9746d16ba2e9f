/*
 * Shows one device's USB firmware transfer as a title, a status line, a progress bar and a button.
 * VsetUpgradeTarget() joins the device's listener list; from then on
 * VphysicalDeviceFirmwareStatus() pulls progress and text from the device's proxy through
 * vrefreshFromProxy() and reports the outcome in a box. The component kind indexes a fixed table
 * that gives the title and the success text. The target pointer is the shared state: it is null
 * while no device is bound, and since a question box runs the message loop, it has to be tested
 * again after the answer.
 */
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
void setUpUSBUpgradeLabel (juce::Label& label, juce::Colour colour)
{
    label.setFont (juce::Font (gUIFontHeight18));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, colour);
}

/** Title prefix and whether the component reports success with message 319 (else its
    own message), by component kind 1 to 13. */
struct USBUpgradeComponent
{
    const char* titlePrefix;
    bool biosCaption;      // the title ends with caption 975, else with caption 678 or nothing
    const char* successPrefix;
    int successMessage;
};

// The position in the table is the component kind, so rows must keep their order and a new kind
// goes at the end. Kinds 0 and 3 have an empty success prefix, so their message stands alone: kind
// 3 reports message 320 with nothing in front.
const USBUpgradeComponent usbUpgradeComponents[] = {
    /* 0 */ { "", false, "", 255 },
    /* 1 */ { "Boreline Diagnostic firmware ", false, "Boreline Diagnostic ", 319 },
    /* 2 */ { "Marwen Main Board ", true, "Marwen Main Board ", 319 },
    /* 3 */ { "Marwen CPU Board ", false, "", 320 },
    /* 4 */ { "Marwen I/O Board ", true, "Marwen I/O Board ", 319 },
    /* 5 */ { "Marwen TZ Front Panel ", true, "Marwen TZ Front Panel ", 319 },
    /* 6 */ { "Booting recovery mode", false, "Recovery boot ", 332 },
    /* 7 */ { "Booting (Quick Test) diagnostic mode", false, "Quick Diagnostic boot ", 334 },
    /* 8 */ { "Booting (Full Test) diagnostic mode", false, "Full Diagnostic boot ", 334 },
    /* 9 */ { "Dorin ", true, "Dorin ", 319 },
    /* 10 */ { "Zuv BT ", true, "Zuv BT ", 319 },
    /* 11 */ { "Zuv USB ", true, "Zuv USB ", 319 },
    /* 12 */ { "Zuv XLR ", true, "Zuv XLR ", 319 },
    /* 13 */ { "Tovil Amp ", true, "Tovil Amp ", 319 },
};

// The upper bound comes from the table's size: with 14 rows, kinds 0 to 13 find a row, while -1 or
// 14 gives null. Callers must test for null before reading.
const USBUpgradeComponent* findUSBUpgradeComponent (int32_t kind)
{
    return kind >= 0 && kind < (int32_t) std::size (usbUpgradeComponents) ? &usbUpgradeComponents[kind] : nullptr;
}
} // namespace

// The bar keeps a reference to progress and polls it on its own timer, so vrefreshFromProxy() just
// assigns the number.
VConsoleDeviceUSBUpgradeDialog::VConsoleDeviceUSBUpgradeDialog()
    : progressBar (std::make_unique<juce::ProgressBar> (progress))
{
    setUpUSBUpgradeLabel (titleLabel, juce::Colour (0xff323232));
    titleLabel.setText (VUtility::VgetCaptionText (678), juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
    setUpUSBUpgradeLabel (statusLabel, juce::Colour (0xffff0000));
    addAndMakeVisible (statusLabel);

    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff808080));
    addAndMakeVisible (*progressBar);

    vaddButton (button, 79);

    // Sizing comes last: it triggers resized(), which places the children and dereferences
    // progressBar.
    setSize (dialogWidth, dialogHeight);
}

VConsoleDeviceUSBUpgradeDialog::~VConsoleDeviceUSBUpgradeDialog()
{
    // The device must not call a listener that is gone.
    vunbind();
}

// Kind 0 is caption 678 alone, kind 3 puts its prefix before that caption, and the others end with
// caption 975 or nothing. Kind 2 gives its prefix plus caption 975; kind 6 gives its prefix alone.
juce::String VConsoleDeviceUSBUpgradeDialog::VgetComponentTitle (int32_t kind)
{
    const auto* component = findUSBUpgradeComponent (kind);
    if (component == nullptr)
        return "Unknown component";
    if (kind == 0)
        return VUtility::VgetCaptionText (678);
    if (kind == 3)
        return juce::String (component->titlePrefix) + VUtility::VgetCaptionText (678);
    return juce::String (component->titlePrefix) + (component->biosCaption ? VUtility::VgetCaptionText (975) : juce::String());
}

// An unknown kind still yields a text, so the caller can show the result without a check.
juce::String VConsoleDeviceUSBUpgradeDialog::VgetSuccessMessage (int32_t kind)
{
    const auto* component = findUSBUpgradeComponent (kind);
    if (component == nullptr)
        return "Unknown Component " + VUtility::VgetMessageText (334);
    return juce::String (component->successPrefix) + VUtility::VgetMessageText (component->successMessage);
}

//==============================================================================
void VConsoleDeviceUSBUpgradeDialog::VsetUpgradeTarget (VPhysicalDevice* device, int32_t kind)
{
    // Leaving the old device first keeps the dialog in at most one listener list, and binding the
    // same device again does not register it twice.
    vunbind();
    target = device;
    componentKind = kind;
    // With a null device the progress, status line and button keep what they showed; just the
    // title follows the new kind.
    if (target != nullptr)
    {
        target->VaddDeviceStatusListener (this);
        vrefreshFromProxy();
        button.setButtonText (VUtility::VgetCaptionText (80));
    }
    titleLabel.setText (VgetComponentTitle (kind), juce::dontSendNotification);
}

// Does nothing when unbound, so the destructor may call it after the button or a device deletion
// has already let go.
void VConsoleDeviceUSBUpgradeDialog::vunbind()
{
    if (target != nullptr)
        target->VremoveDeviceStatusListener (this);
    target = nullptr;
}

void VConsoleDeviceUSBUpgradeDialog::vrefreshFromProxy()
{
    auto* proxy = target != nullptr ? target->VgetDeviceProxy() : nullptr;
    progress = proxy != nullptr ? proxy->VgetUSBProgress() : 0.0;
    statusLabel.setText (proxy != nullptr ? proxy->VgetUSBStatusText() : juce::String(), juce::dontSendNotification);
}

void VConsoleDeviceUSBUpgradeDialog::VphysicalDeviceFirmwareStatus (VPhysicalDeviceFace* device, bool finished, bool failed)
{
    // Only the bound device's transfer is shown.
    if (target == nullptr || device != static_cast<VPhysicalDeviceFace*> (target))
        return;
    vrefreshFromProxy();
    // Line, bar and button are brought up to date before a box opens, so the final state stands
    // behind it. If both flags are set, finished wins and the success text is shown.
    button.setButtonText (VUtility::VgetCaptionText (finished || failed ? 79 : 80));
    if (finished)
        VshowInformationMessageBox (VgetSuccessMessage (componentKind));
    else if (failed)
        VshowInformationMessageBox (VUtility::VgetMessageText (256));
}

// Clearing the pointer here keeps later calls, the destructor's vunbind() among them, from
// reaching a deleted device.
void VConsoleDeviceUSBUpgradeDialog::VphysicalDeviceDeleted (VPhysicalDeviceFace* device)
{
    if (target != nullptr && device == static_cast<VPhysicalDeviceFace*> (target))
    {
        target->VremoveDeviceStatusListener (this);
        target = nullptr;
    }
}

//==============================================================================
void VConsoleDeviceUSBUpgradeDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At 500 by 250 the labels and the bar span x 70 to 426, and the button sits at x 213, y 206.
    titleLabel.setBounds (70, 20, w - 144, 20);
    statusLabel.setBounds (70, 70, w - 144, 20);
    progressBar->setBounds (70, 95, w - 144, 20);
    button.setBounds ((w - 74) / 2, h - 44, 70, 30);
}

void VConsoleDeviceUSBUpgradeDialog::buttonClicked (juce::Button* clicked)
{
    if (clicked != &button)
        return;
    auto* proxy = target != nullptr ? target->VgetDeviceProxy() : nullptr;
    if (proxy != nullptr && proxy->VisUSBLoading())
    {
        // The dialog stays: the device reports the end of the aborted load, after
        // which the button closes it. The box runs the message loop, so the device
        // may have gone by the answer: it is looked up again.
        if (VshowOkCancelQuestionBox (VUtility::VgetMessageText (246)))
            if (target != nullptr)
                target->VabortFirmwareLoading();
        return;
    }
    if (target != nullptr)
        target->VabortFirmwareLoading();
    // Unbinding before VendDialog() means that a later device notification can neither update the
    // ended dialog nor open a box from it.
    vunbind();
    VendDialog (*this, 0);
}
