#pragma once

#include <juce_core/juce_core.h>

/**
    The shared alert boxes. Titles and button captions are fixed localised captions
    in the current language; only the message (and the input box's title) comes from
    the caller. Everything goes through the installed `VPromptService`.

    The blocking boxes may be called from any thread (the call then waits for the
    user's answer on the message thread); the information box and the input box
    belong to the message thread.
*/

/** "Please Select" with Yes, No and Cancel: 1 Yes, 2 No, 0 Cancel or closed. */
int VshowYesNoCancelQuestionBox (const juce::String& message);

/** "Please Select" with Yes and Cancel: true for Yes. */
bool VshowYesCancelQuestionBox (const juce::String& message);

/** "Please Select" with Yes and No: true for Yes. */
bool VshowYesNoQuestionBox (const juce::String& message);

/** "Please Select" with Ok and Cancel: true for Ok. */
bool VshowOkCancelQuestionBox (const juce::String& message);

/** "Warning Detected." with Ok and Cancel: true for Ok. Also used for plain
    warnings whose answer the caller ignores. */
bool VshowWarningOkCancelBox (const juce::String& message);

/** "Application Information" with Ok; returns without waiting for the user. */
void VshowInformationMessageBox (const juce::String& message);

/** One-line input box with Ok (Return) and Cancel (Escape). On Ok `text` receives
    the typed text and the result is true; on Cancel `text` is left as it was. With
    `isPassword` each character shows as a bullet. */
bool VshowUserInputBox (const juce::String& title, const juce::String& message, juce::String& text, bool isPassword);
