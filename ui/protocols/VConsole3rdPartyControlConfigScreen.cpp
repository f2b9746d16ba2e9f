/*
 * Shows one control's third-party name in an editable box above read-only facts about its
 * parameter, and writes the name back on request. VsetControlObject loads everything, and
 * currentName then holds the last accepted name, to which a rejected edit returns. Each edit is
 * checked for characters and length; Return also checks that the name is free and then tells the
 * listeners, but only VapplyName changes the name on the control. The control is not owned, so the
 * screen listens for its destruction and drops the pointer then.
 */
#include "ui/protocols/VConsole3rdPartyControlConfigScreen.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "core/VTextUtil.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VDialogScreenListener.h"
#include "ui/protocols/V3rdPartyControlTexts.h"

#include <algorithm>

namespace
{
// Pixel layout: a label spans 70 to 170, which leaves a gap of 5 before its editor at 175.
constexpr int configLabelX = 70;
constexpr int configLabelWidth = 100;
constexpr int configEditorX = 175;
constexpr int configRowHeight = 20;
constexpr int configFrameX = 50;
constexpr int configNameFrameHeight = 55;
constexpr int configInformationFrameHeight = 230;
// Added to informationSectionTop to give the screen's height; 20 more than the information frame
// needs.
constexpr int configSectionsHeight = 250;

/** The caption of each label: the name row first, then the information rows. */
constexpr int configLabelCaptions[] = { 493, 494, 159, 474, 475, 495, 496, 497, 498 };
/** The y of each row below its section's top, in the same order. */
constexpr int configRowOffsets[] = { 20, 20, 45, 70, 95, 120, 145, 170, 195 };

// Also shown on Return when the control has no DSP module to ask.
constexpr int configMessageNameInUse = 155;
constexpr int configMessageInvalidCharacter = 154;
constexpr int configMessageNameTooLong = 280;
constexpr int configMessageSetFailed = 152;
constexpr int configMessageRemoveFailed = 153;
constexpr int configMessageLimitReached = 156;
} // namespace

VConsole3rdPartyControlConfigScreen::VConsole3rdPartyControlConfigScreen()
{
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i].setText (VUtility::VgetCaptionText (configLabelCaptions[i]), juce::dontSendNotification);
        addAndMakeVisible (labels[i]);
    }

    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    for (auto& editor : informationEditors)
    {
        // These boxes only display values; nameEditor is the one box that takes input and has this
        // screen as its listener.
        editor.setReadOnly (true);
        editor.setEnabled (false);
        addAndMakeVisible (editor);
    }

    setSize (screenWidth, screenHeight);
}

VConsole3rdPartyControlConfigScreen::~VConsole3rdPartyControlConfigScreen()
{
    nameEditor.removeListener (this);
    // Unregisters from the control, which may outlive the screen and would otherwise notify a
    // deleted object.
    vsetControl (nullptr);
    currentName.clear();
    editedName.clear();
}

void VConsole3rdPartyControlConfigScreen::vsetControl (VControlBaseComponent* newControl)
{
    // Leaving early for the same control keeps its registration as it is. Otherwise the old
    // control is released before the new one is taken, so the screen is registered with one
    // control at a time.
    if (newControl == control)
        return;
    if (control != nullptr)
        control->VremoveDestroyedListener (this);
    control = newControl;
    if (control != nullptr)
        control->VaddDestroyedListener (this);
}

void VConsole3rdPartyControlConfigScreen::VcomponentDestroyed (VComponent* component)
{
    // The pointer is cleared without unregistering, since the control is already going away.
    // Afterwards VapplyName returns false and vhasDSPModule answers no.
    if (component != nullptr && component == static_cast<VComponent*> (control))
        control = nullptr;
}

//==============================================================================
void VConsole3rdPartyControlConfigScreen::VsetControlObject (VControlBaseComponent* newControl)
{
    // Setting the same control again registers nothing new but still reloads the name and the
    // values below, which discards an unfinished edit.
    vsetControl (newControl);
    if (control != nullptr)
    {
        currentName = editedName = control->VgetParameter3rdPartyName();
        nameEditor.setText (currentName, false);
        vfillInformation();
    }
    else
    {
        currentName.clear();
        editedName.clear();
        nameEditor.setText ({}, false);
        for (auto& editor : informationEditors)
            editor.setText ({}, false);
    }
    setSize (getWidth(), informationSectionTop + configSectionsHeight);
    // setSize calls resized only when the size really changes, so this call makes sure the rows
    // are placed in either case.
    resized();
}

void VConsole3rdPartyControlConfigScreen::vfillInformation()
{
    // The range a third-party controller may use: the control's own limits inside
    // the parameter's (the control answers its own limits without a definition).
    const int32_t maximum = control->VgetControlMaxValue();
    const int32_t minimum = control->VgetControlMinValue();
    // Needs a non-null control, which VsetControlObject checks. Without a DSP control that has a
    // parameter definition, the data type falls back to 0 ("None") and the capability to "Read
    // Only".
    const bool dspParameter = control->VgetControlType() == VControlBaseComponent::dspControl
                              && control->VgetParameterDefinition() != nullptr;

    // The order must match InformationRow and the label captions after the first. Limits appear
    // twice: as the control words them, then as plain integers.
    const juce::String texts[numInformationRows] = {
        V3rdPartyControlTexts::VdataTypeText (dspParameter ? control->VgetThirdType() : 0),
        V3rdPartyControlTexts::VcapabilityText (! dspParameter || control->VisModuleTypeOne()),
        control->VgetValueText (maximum),
        control->VgetValueText (minimum),
        juce::String (maximum),
        juce::String (minimum),
        V3rdPartyControlTexts::VyesNoText (control->VgetThirdToggle()),
        V3rdPartyControlTexts::VyesNoText (control->VgetThirdIncrement()),
    };
    for (int i = 0; i < numInformationRows; ++i)
        informationEditors[(size_t) i].setText (texts[i], false);
}

juce::String VConsole3rdPartyControlConfigScreen::VgetInformationText (InformationRow row) const
{
    return juce::isPositiveAndBelow ((int) row, (int) numInformationRows) ? informationEditors[(size_t) row].getText()
                                                                           : juce::String();
}

//==============================================================================
void VConsole3rdPartyControlConfigScreen::vwarn (int messageNumber, const juce::String& suffix)
{
    VshowWarningOkCancelBox (VUtility::VgetMessageText (messageNumber) + suffix);
}

void VConsole3rdPartyControlConfigScreen::vrestoreName()
{
    // False suppresses the change notification, so restoring the name does not run
    // textEditorTextChanged again.
    nameEditor.setText (currentName, false);
}

bool VConsole3rdPartyControlConfigScreen::vhasDSPModule() const
{
    return control != nullptr && control->VgetControlType() == VControlBaseComponent::dspControl
           && control->VgetDSPModule() != nullptr;
}

void VConsole3rdPartyControlConfigScreen::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &nameEditor)
        return;
    const auto text = nameEditor.getText();
    juce::String found;
    // A false result means the text has invalid characters; they arrive in found and are appended
    // to the warning. The whole edit is then dropped back to currentName, not just the last
    // character typed.
    if (! VUtility::VfindInvalidNameCharacters (text, found))
    {
        vwarn (configMessageInvalidCharacter, found);
        vrestoreName();
    }
    else if (text.length() > maxNameLength)
    {
        vwarn (configMessageNameTooLong);
        vrestoreName();
    }
}

void VConsole3rdPartyControlConfigScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor != &nameEditor)
        return;
    const auto text = nameEditor.getText();
    if (text == currentName)
        return;
    // vhasDSPModule comes first because it also covers a null control, for instance one destroyed
    // while the screen is open. The Ok button skips this test and relies on the check made when
    // the name is set.
    if (! vhasDSPModule() || ! control->VisThirdPartyControlNameFree (text))
    {
        vwarn (configMessageNameInUse);
        vrestoreName();
        return;
    }

    // A listener may close the dialog and so reach this screen again: walk a copy
    // and call only listeners that are still registered.
    const auto snapshot = listeners;
    for (auto* listener : snapshot)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->VdialogScreenCallback (confirmCode);
}

void VConsole3rdPartyControlConfigScreen::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        vrestoreName();
}

//==============================================================================
bool VConsole3rdPartyControlConfigScreen::VapplyName()
{
    // Returns true only when the name was really set or removed. An unchanged name, or an empty
    // one where none existed, gives false without a warning; failed attempts warn and restore the
    // old name.
    if (control == nullptr)
        return false;

    editedName = nameEditor.getText();
    const int limit = control->VgetParameterDSPType() != 0 ? largeDeviceLimit : smallDeviceLimit;

    if (currentName.isNotEmpty())
    {
        // Emptying the box of a named parameter means removing its name. currentName is cleared
        // only once the control has agreed, so a failure can still restore it.
        if (editedName.isEmpty())
        {
            if (! control->VremoveParameter3rdPartyName())
            {
                vwarn (configMessageRemoveFailed);
                vrestoreName();
                return false;
            }
            currentName.clear();
            return true;
        }
        if (editedName == currentName)
            return false;
    }
    else
    {
        if (editedName.isEmpty())
            return false;
        // Only a first name is held to the limit; a rename skips this test. The last allowed name
        // is given at a count of limit - 1, and a count equal to the limit is refused.
        if (control->VgetThirdPartyControlIDCounter() >= limit)
        {
            vwarn (configMessageLimitReached, juce::String (limit));
            vrestoreName();
            return false;
        }
    }

    // Add or rename: the module hands the parameter and the name to its device,
    // which refuses a name another configuration of the device holds.
    juce::String refusal;
    // The order matters: the update runs last, so a control without a DSP module, or with any
    // number of parameter IDs other than one, is left unchanged.
    if (! vhasDSPModule() || control->VgetNumParameterIDs() != 1
        || ! control->VupdateParameter3rdPartyName (editedName, refusal))
    {
        vwarn (configMessageSetFailed);
        vrestoreName();
        return false;
    }
    currentName = editedName;
    return true;
}

void VConsole3rdPartyControlConfigScreen::VaddListener (VDialogScreenListener* listener)
{
    // Null and repeated listeners are ignored, so one Return reaches each listener once.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void VConsole3rdPartyControlConfigScreen::VremoveListener (VDialogScreenListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

//==============================================================================
void VConsole3rdPartyControlConfigScreen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const int frameWidth = getWidth() - 2 * configFrameX;
    const int frameHeights[] = { configNameFrameHeight, configInformationFrameHeight };
    const int sectionCaptions[] = { 502, 477 };
    for (size_t i = 0; i < sectionTops.size(); ++i)
    {
        g.setColour (juce::Colours::grey);
        g.drawRoundedRectangle ((float) configFrameX, (float) sectionTops[i], (float) frameWidth, (float) frameHeights[i],
                                5.0f, 1.0f);
        g.setColour (juce::Colours::black);
        // The caption covers 2 to 17 pixels below the frame's top, just clear of the first row at
        // offset 20.
        g.drawText (VUtility::VgetCaptionText (sectionCaptions[i]), 55, sectionTops[i] + 2, 400, 15,
                    juce::Justification::centredLeft, true);
    }
}

void VConsole3rdPartyControlConfigScreen::resized()
{
    // 175 to the left and 85 to the right make 260: at width 500 the editor is 240 wide and ends
    // at 415, inside the frame's edge at 450.
    const int editorWidth = getWidth() - 260;
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const int top = (i == 0 ? sectionTops[0] : sectionTops[1]) + configRowOffsets[i];
        labels[i].setBounds (configLabelX, top, configLabelWidth, configRowHeight);
        // Label 0 belongs to the name box, so information boxes lag by one: label 2 sits 45 below
        // the second section's top beside informationEditors[1].
        auto& editor = i == 0 ? static_cast<juce::TextEditor&> (nameEditor) : informationEditors[i - 1];
        editor.setBounds (configEditorX, top, editorWidth, configRowHeight);
    }
}

void VConsole3rdPartyControlConfigScreen::focusGained (FocusChangeType)
{
    // Passes the focus on so the user can type a name at once. JUCE expects a component to be
    // showing before it grabs the focus.
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}
