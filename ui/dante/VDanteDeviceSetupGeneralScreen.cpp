/*
 * Shows the Dante side of the device handed to VsetDevice and turns clicks and typed names into
 * requests to it. VsetDevice derives the flags that paint and buttonClicked go by from the
 * stand-alone argument and the device's capability mask. The editing flag decides who owns the
 * text in the name editor: the user while it is set, the device's reports otherwise. A rename
 * starts from the Modify button or the Return key and runs through vapplyNewName, and an attempt
 * that sends nothing ends in vendEditing. Question boxes can outlast the device, so its pointer is
 * fetched again after them.
 */
#include "ui/dante/VDanteDeviceSetupGeneralScreen.h"

#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour generalBackgroundColour { 0xffbfc6cd };
const juce::Colour generalPanelColour { 0xffdddddd };
const juce::Colour generalTitleColour { 0xff5d5d5d };
const juce::Colour generalLabelColour { 0xff323232 };
const juce::Colour generalOpenEditorColour { 0xffededed };
const juce::Colour generalLockedEditorColour { 0xffaaaaaa };
// Used purely as a set through containsChar, so the order of the characters has no effect.
const juce::String danteNameCharacters { "ABCDEFGHIJKLMONPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-0123456789" };
constexpr int generalValueX = 195;

juce::String quotedName (const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

VDanteDeviceSetupGeneralScreen::VDanteDeviceSetupGeneralScreen()
{
    nameEditor.setFont (juce::Font (15.0f));
    nameEditor.setEnabled (false);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, generalLockedEditorColour);
    identifyButton.setButtonText ("Identify Physical Device");
    modifyButton.setButtonText (VUtility::VgetCaptionText (220));
    cancelButton.setButtonText (VUtility::VgetCaptionText (80));
    softResetButton.setButtonText ("Soft Reset Dante Device");
    for (auto* button : { &identifyButton, &modifyButton, &cancelButton, &softResetButton })
        button->addListener (this);
    setSize (480, 10);
}

VDanteDeviceSetupGeneralScreen::~VDanteDeviceSetupGeneralScreen()
{
    // Done first, while the editor and the other members still exist. In a destructor the call
    // reaches this class's own VreleaseDevice.
    VreleaseDevice();
    nameEditor.removeListener (this);
    for (auto* button : { &identifyButton, &modifyButton, &cancelButton, &softResetButton })
        button->removeListener (this);
}

//==============================================================================
juce::String VDanteDeviceSetupGeneralScreen::VgetInvalidNameCharacters (const juce::String& name)
{
    // Walks the name by character rather than by byte, so a multi-byte character is tested and
    // reported whole. "Amp_1 L" gives "_ " (underscore and space); an empty result is what
    // vapplyNewName takes as a pass.
    juce::String invalid;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! danteNameCharacters.containsChar (*p))
            invalid += juce::String::charToString (*p);
    return invalid;
}

// Asks the bound physical device afresh on each call and keeps no copy, so callers see a rename as
// soon as the device object reports it. Without a device or a bound physical device the name is
// empty.
juce::String VDanteDeviceSetupGeneralScreen::vgetCurrentName() const
{
    auto* device = VgetDevice();
    auto* physical = device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
    return physical != nullptr ? physical->VgetDanteDeviceName() : juce::String();
}

// nameShown is tested as well because nameChangeable is also false when no device is set, and the
// note must not appear then.
juce::String VDanteDeviceSetupGeneralScreen::VgetFixedNameText() const
{
    return nameShown && ! nameChangeable ? juce::String ("Fixed Dante Name.") : juce::String();
}

// Empty when the soft reset button stands in the section instead. Otherwise the capability bit
// picks the wording: set, it sends the user to the host's reset; clear, it says just that a reboot
// is not supported.
juce::String VDanteDeviceSetupGeneralScreen::VgetResetSectionText() const
{
    if (! resetShown || softResetAvailable)
        return {};
    auto* device = VgetDevice();
    auto* physical = device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
    // A host device's Dante interface that could reboot is reset with its host.
    if (physical != nullptr && (physical->VgetDanteCapabilityMask() & softResetCapability) != 0)
        return "Dante Module Reboot not supported. Need to reset the whole device in General Tab.";
    return "Dante Module Reboot not supported.";
}

// Hiding also takes the component out of the child list, so a later show has to add it again. That
// is why showing goes through addAndMakeVisible and not through setVisible alone.
void VDanteDeviceSetupGeneralScreen::vshow (juce::Component& component, bool show)
{
    if (show)
    {
        addAndMakeVisible (component);
        return;
    }
    component.setVisible (false);
    removeChildComponent (&component);
}

//==============================================================================
void VDanteDeviceSetupGeneralScreen::VsetDevice (VBaseDevice* device, bool standAlone)
{
    // Listening to the previous device ends before the base class takes the new pointer, and
    // listening to the new one starts as the very last step, once flags, texts and buttons all
    // belong to it.
    vstopListening();
    VDanteDetailSetupScreen::VsetDevice (device, standAlone);

    const bool shown = device != nullptr;
    nameShown = identityShown = resetShown = shown;
    nameChangeable = standAlone && shown;
    auto* physical = shown ? device->VgetBoundPhysicalDevice() : nullptr;
    // Three conditions in this order: the null test has to come before the mask is read. A mask of
    // 0x06 gives 0x06 & 0x02 = 0x02 and passes; 0x04 gives 0 and fails.
    softResetAvailable = standAlone && physical != nullptr
                         && (physical->VgetDanteCapabilityMask() & softResetCapability) != 0;
    // An edit left open on the previous device is dropped here, along with the editor's key
    // listener, and its text is never sent.
    editing = false;
    nameEditor.removeListener (this);

    if (! shown)
    {
        for (juce::Component* c : { (juce::Component*) &nameEditor, (juce::Component*) &identifyButton,
                                    (juce::Component*) &modifyButton, (juce::Component*) &cancelButton,
                                    (juce::Component*) &softResetButton })
            vshow (*c, false);
        setSize (getWidth(), 10);
        return;
    }

    // The tops follow from the heights used in paint, with gaps of 10: the name panel covers 10 to
    // 65, identity 75 to 305 and reset 315 to 370, which makes the total height 380. Change a
    // panel height and the later tops and the setSize below must follow.
    nameTop = 10;
    identityTop = 75;
    resetTop = 315;
    nameEditor.setText (vgetCurrentName(), juce::dontSendNotification);
    vlockEditor();
    vshow (nameEditor, true);
    // The caption may still be the one vstartEditing set for the previous device.
    modifyButton.setButtonText (VUtility::VgetCaptionText (220));
    vshow (modifyButton, nameChangeable);
    vshow (cancelButton, false);
    vshow (identifyButton, true);
    vshow (softResetButton, softResetAvailable);
    setSize (getWidth(), 380);
    // setSize calls resized only when the size really changes. Going from one device to another
    // keeps the height at 380, so the layout is asked for explicitly.
    resized();

    vlistenToDevice (device);
}

void VDanteDeviceSetupGeneralScreen::VreleaseDevice()
{
    vstopListening();
    editing = false;
    nameEditor.removeListener (this);
    VDanteDetailSetupScreen::VreleaseDevice();
}

void VDanteDeviceSetupGeneralScreen::vfollowDeviceName()
{
    // Outside editing the editor shows what the device reports, so a rename the
    // device did not take does not stay on screen as if it had.
    if (! editing && nameShown && VgetDevice() != nullptr && ! VisDeviceGoing())
        nameEditor.setText (vgetCurrentName(), juce::dontSendNotification);
    // Repaints even while editing, since paint reads the identity values straight from the device.
    repaint();
}

void VDanteDeviceSetupGeneralScreen::VdanteDetailModifiedHandler()
{
    vfollowDeviceName();
}

void VDanteDeviceSetupGeneralScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    vfollowDeviceName();
}

//==============================================================================
void VDanteDeviceSetupGeneralScreen::vlockEditor()
{
    nameEditor.setEnabled (false);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, generalLockedEditorColour);
}

void VDanteDeviceSetupGeneralScreen::vstartEditing()
{
    editing = true;
    modifyButton.setButtonText (VUtility::VgetCaptionText (225));
    nameEditor.setEnabled (true);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, generalOpenEditorColour);
    // The key listener is attached just for the time of the edit. Every path out of editing
    // removes it, so Return and Escape have no effect on a locked editor.
    nameEditor.addListener (this);
    vshow (cancelButton, true);
}

// Leaves editing before any box opens, and on false relies on the caller to run vendEditing, which
// locks the editor and restores the device's name. On true it has done the locking itself.
bool VDanteDeviceSetupGeneralScreen::vapplyNewName()
{
    editing = false;
    nameEditor.removeListener (this);

    // Both names are copied before the question. With editing already false, a device message
    // arriving meanwhile may put the reported name back into the editor, and the copy in wanted
    // still holds what the user typed.
    const auto current = vgetCurrentName();
    const auto wanted = nameEditor.getText();
    if (wanted == current)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (101));
        return false;
    }
    const auto invalid = VgetInvalidNameCharacters (wanted);
    if (invalid.isNotEmpty())
    {
        VshowWarningOkCancelBox ("Name contains the following invalid characters: " + invalid);
        return false;
    }
    const auto question = "Renaming a Dante device breaks existing audio routes from this device to other devices\n"
                          "Are you sure you want to proceed rename device " + quotedName (current) + " to "
                          + quotedName (wanted) + VUtility::VgetMessageText (36);
    if (! VshowYesNoQuestionBox (question))
        return false;

    // The device may have gone while the question was up.
    auto* device = VgetDevice();
    if (device == nullptr)
        return false;
    vlockEditor();
    modifyButton.setButtonText (VUtility::VgetCaptionText (220));
    vshow (cancelButton, false);
    // The editor keeps showing the wanted name for now; the next device message makes
    // vfollowDeviceName replace it with whatever the device then reports.
    device->VconfigSetDanteDeviceName (wanted);
    return true;
}

// Shared end of Cancel, Escape and a rename that was not sent. The typed text is thrown away in
// favour of the device's current name.
void VDanteDeviceSetupGeneralScreen::vendEditing()
{
    editing = false;
    nameEditor.removeListener (this);
    vlockEditor();
    nameEditor.setText (vgetCurrentName(), juce::dontSendNotification);
    modifyButton.setButtonText (VUtility::VgetCaptionText (220));
    vshow (cancelButton, false);
}

void VDanteDeviceSetupGeneralScreen::buttonClicked (juce::Button* button)
{
    // A device that is on its way out still has a pointer here, so VisDeviceGoing is asked too
    // before anything is sent.
    auto* device = VgetDevice();
    if (device == nullptr || button == nullptr || VisDeviceGoing())
        return;

    if (button == &modifyButton)
    {
        if (! nameChangeable)
            return;
        if (! editing)
            vstartEditing();
        else if (! vapplyNewName())
            vendEditing();
    }
    else if (button == &cancelButton)
    {
        vendEditing();
    }
    else if (button == &identifyButton)
    {
        device->VsendDeviceIdentify();
        VshowInformationMessageBox ("Identify request has been sent to Dante device. You can check the identify "
                                    "notification on the physical device.\n\nThe actual identify behaviour of the "
                                    "device will depends on specific manufacturer implementation. You can consult "
                                    "manufacturer's documentation for details.");
    }
    else if (button == &softResetButton)
    {
        if (! softResetAvailable)
            return;
        // The pointer taken at the top is not used after the question, because the device may have
        // been released while the box was open.
        if (VshowYesNoQuestionBox ("Do you want to soft reset Dante Device :" + quotedName (vgetCurrentName())))
            if (auto* shown = VgetDevice())
                shown->VsendDeviceSoftReset();
    }
    repaint();
}

// Same path as a click on Modify during editing, so both ways of applying get the same checks and
// the same question.
void VDanteDeviceSetupGeneralScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor != &nameEditor || ! editing || VgetDevice() == nullptr)
        return;
    if (! vapplyNewName())
        vendEditing();
}

void VDanteDeviceSetupGeneralScreen::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor != &nameEditor || VgetDevice() == nullptr)
        return;
    vendEditing();
}

//==============================================================================
void VDanteDeviceSetupGeneralScreen::resized()
{
    const int w = getWidth();
    // The width of 370 taken off leaves room for the column at the left and the two buttons. At a
    // width of 480 the editor runs from 195 to 305, Modify from 310 to 360 and Cancel from 360 to
    // 410, inside a panel ending at 430.
    nameEditor.setBounds (generalValueX, nameTop + 20, juce::jmax (0, w - 370), 20);
    modifyButton.setBounds (w - 170, nameTop + 17, 50, 25);
    cancelButton.setBounds (w - 120, nameTop + 17, 50, 25);
    identifyButton.setBounds (generalValueX, identityTop + 170, 200, 25);
    softResetButton.setBounds ((w - 150) / 2, resetTop + 20, 150, 25);
}

void VDanteDeviceSetupGeneralScreen::paint (juce::Graphics& g)
{
    g.fillAll (generalBackgroundColour);
    if (VgetDevice() == nullptr)
        return;

    const int w = getWidth();
    const int panelWidth = juce::jmax (0, w - 100);
    // Leaves the title colour and the bold font behind, so the label colour must be set again
    // after each section; label sets its own font.
    auto section = [&] (const juce::String& title, int top, int height)
    {
        g.setColour (generalPanelColour);
        g.fillRoundedRectangle (50.0f, (float) top, (float) panelWidth, (float) height, 5.0f);
        g.setColour (generalTitleColour);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (title, 55, top, panelWidth, 18, juce::Justification::centredLeft);
    };
    auto label = [&] (const juce::String& text, int x, int y, int width)
    {
        g.setFont (14.0f);
        g.drawText (text, x, y, juce::jmax (0, width), 20, juce::Justification::centredLeft);
    };

    if (nameShown)
    {
        section (VUtility::VgetCaptionText (131), nameTop, 55);
        g.setColour (generalLabelColour);
        label ("Dante Name :", 75, nameTop + 20, 120);
        if (! nameChangeable)
        {
            g.setColour (juce::Colours::red);
            label (VgetFixedNameText(), 95, nameTop + 35, w - 150);
        }
    }
    if (identityShown)
    {
        section (VUtility::VgetCaptionText (196), identityTop, 230);
        auto* physical = VgetDevice()->VgetBoundPhysicalDevice();
        const juce::String captions[] = { "Manufacturer :", "Product Type :", "Product Version :", "Dante Model :",
                                          "Software Version :", "Firmware Version :", "Identify Device :" };
        const juce::String values[] = {
            physical != nullptr ? physical->VgetDanteVendorName() : juce::String(),
            physical != nullptr ? physical->VgetDanteProductType() : juce::String(),
            physical != nullptr ? physical->VgetDanteProductVersion() : juce::String(),
            physical != nullptr ? physical->VgetDanteModelName() : juce::String(),
            physical != nullptr ? physical->VgetDanteSoftwareVersion() : juce::String(),
            physical != nullptr ? physical->VgetDanteFirmwareVersion() : juce::String()
        };
        g.setColour (generalLabelColour);
        // Seven captions but six values: the last row has the identify button instead. Its y is
        // identityTop + 20 + 25 * 6 = identityTop + 170, the same as in resized, so a new row
        // means changing both methods.
        for (int row = 0; row < 7; ++row)
            label (captions[row], 75, identityTop + 20 + 25 * row, 120);
        for (int row = 0; row < 6; ++row)
            label (values[row], generalValueX, identityTop + 20 + 25 * row, w - 250);
        g.setFont (12.0f);
        g.drawFittedText ("Note, behavior depends on specific manufacturer implementation. Consult individual "
                          "manufacturer's documentation for information.",
                          generalValueX, identityTop + 195, juce::jmax (0, w - 250), 30, juce::Justification::topLeft, 2);
    }
    if (resetShown)
    {
        section (VUtility::VgetCaptionText (198), resetTop, 55);
        g.setColour (generalLabelColour);
        // The text shares its y of resetTop + 20 with the soft reset button, which is visible
        // exactly when this text is not drawn.
        if (! softResetAvailable)
            label (VgetResetSectionText(), 75, resetTop + 20, w - 150);
    }
}
