/*
 * Guards a project's password with a chain of modal prompts. Binding a project reads its key and
 * from it derives the status text, the button captions and whether clearing is possible. Both
 * actions then run from the button handler through the same check of the current password before
 * they write a new key. Cancelling a prompt or failing a check leaves the stored key untouched.
 */
#include "ui/dialogs/VConsoleProjectPasswordScreen.h"

#include "core/VChecksum.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
/** A masked prompt for a password; false when the user cancels. */
bool vaskPassword (int messageNumber, juce::String& entry)
{
    // Emptied first, so the prompt does not start with text left in the caller's string.
    entry.clear();
    return VshowUserInputBox (VUtility::VgetCaptionText (223), VUtility::VgetMessageText (messageNumber), entry, true);
}
} // namespace

VConsoleProjectPasswordScreen::VConsoleProjectPasswordScreen()
{
    clearButton.setButtonText (VUtility::VgetCaptionText (222));
    clearButton.addListener (this);
    changeButton.setButtonText (VUtility::VgetCaptionText (223));
    changeButton.addListener (this);
    setSize (500, 60);
}

VConsoleProjectPasswordScreen::~VConsoleProjectPasswordScreen()
{
    clearButton.removeListener (this);
    changeButton.removeListener (this);
}

juce::String VConsoleProjectPasswordScreen::VgetPasswordHashText (const juce::String& password)
{
    return juce::String (VUtility::VgetStringHash64 (password));
}

void VConsoleProjectPasswordScreen::VsetProjectContainer (VProjectContainer* newProject)
{
    project = newProject;
    bound = project != nullptr;
    if (bound)
    {
        // A non-empty key means there is a password; this selects the caption of the change button
        // and enables clearing.
        hasPassword = project->VgetProjectKey().isNotEmpty();
        changeButton.setButtonText (VUtility::VgetCaptionText (hasPassword ? 223 : 224));
        clearButton.setEnabled (hasPassword);
        groupTop = 10;
        // Binding may happen repeatedly, so the buttons are added only when they are not children
        // already.
        if (clearButton.getParentComponent() != this)
            addAndMakeVisible (clearButton);
        if (changeButton.getParentComponent() != this)
            addAndMakeVisible (changeButton);
        setSize (getWidth(), 75);
    }
    else
    {
        removeChildComponent (&clearButton);
        removeChildComponent (&changeButton);
        setSize (getWidth(), 10);
    }
    // Called directly because JUCE skips resized() when the size stays the same, as when one
    // project replaces another at height 75.
    resized();
    repaint();
}

bool VConsoleProjectPasswordScreen::vverifyCurrentPassword()
{
    if (! hasPassword)
        return true;
    juce::String entry;
    // Cancelling ends the action silently, while a wrong entry gets the warning below.
    if (! vaskPassword (130, entry))
        return false;
    if (entry.isNotEmpty() && VgetPasswordHashText (entry) == project->VgetProjectKey())
        return true;
    VshowWarningOkCancelBox (VUtility::VgetMessageText (47));
    return false;
}

void VConsoleProjectPasswordScreen::VclearPassword()
{
    // The null test must come first, since the password check reads the key through the project
    // pointer.
    if (project == nullptr || ! vverifyCurrentPassword())
        return;
    if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (48)))
        return;
    project->VsetProjectKey ({});
    clearButton.setEnabled (false);
    VshowInformationMessageBox (VUtility::VgetMessageText (134));
}

void VConsoleProjectPasswordScreen::VchangePassword()
{
    if (project == nullptr || ! vverifyCurrentPassword())
        return;
    juce::String newPassword, confirmation;
    // Cancelling the first prompt skips the second, and either cancel leaves the old key in place.
    if (! vaskPassword (131, newPassword) || ! vaskPassword (132, confirmation))
        return;
    // An empty password would be stored as a hash that the check above refuses
    // forever, so it is treated like a failed confirmation.
    if (newPassword.isEmpty() || newPassword != confirmation)
    {
        VshowInformationMessageBox (VUtility::VgetMessageText (46));
        return;
    }
    project->VsetProjectKey (VgetPasswordHashText (newPassword));
    VshowInformationMessageBox (VUtility::VgetMessageText (133));
}

void VConsoleProjectPasswordScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffbfc6cd));
    if (! bound)
        return;
    const int w = getWidth();
    const int y = groupTop;
    g.setColour (juce::Colour (0xffdddddd));
    // With groupTop at 10 the 55 pixel frame ends at 65, inside the bound height of 75.
    g.drawRoundedRectangle (50.0f, (float) y, (float) (w - 100), 55.0f, 5.0f, 1.0f);
    g.setColour (juce::Colour (0xff5d5d5d));
    g.setFont (12.0f);
    g.drawText (VUtility::VgetCaptionText (217), 55, y + 2, 400, 15, juce::Justification::centredLeft, true);
    g.setFont (15.0f);
    // The text ends at 75 + (w - 325) = w - 250, exactly where the clear button begins; at width
    // 500 both meet at x 250.
    g.drawText (VUtility::VgetMessageText (hasPassword ? 129 : 128), 75, y + 20, w - 325, 20,
                juce::Justification::centredLeft, true);
}

void VConsoleProjectPasswordScreen::resized()
{
    if (! bound)
        return;
    const int w = getWidth();
    clearButton.setBounds (w - 250, groupTop + 20, 90, 25);
    changeButton.setBounds (w - 160, groupTop + 20, 90, 25);
}

void VConsoleProjectPasswordScreen::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
        VclearPassword();
    else if (button == &changeButton)
        VchangePassword();
}
