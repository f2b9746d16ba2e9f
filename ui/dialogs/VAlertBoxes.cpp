/*
 * Turns each kind of question into an alert of the prompt service and the button pressed into the
 * caller's answer. Three of the question boxes share one helper, which looks the captions up on
 * each call; two others pass straight on to shared utility functions. The information and input
 * boxes call the service directly.
 */
#include "ui/dialogs/VAlertBoxes.h"

#include "core/VAlertHelpers.h"
#include "core/VPromptService.h"
#include "texts/VTextTables.h"

namespace
{
// These numbers are keys into the caption table and must stay in step with it.
enum Caption
{
    captionOk = 79,
    captionCancel = 80,
    captionYes = 81,
    captionNo = 82,
    captionApplicationInformation = 83,
    captionPleaseSelect = 85
};

// The result is the position of the pressed button in buttonCaptions, counted from 0, so the order
// of that list decides what callers read from it.
int showBox (VPromptService::Icon icon, int titleCaption, const juce::String& message,
             std::initializer_list<int> buttonCaptions)
{
    juce::StringArray buttons;
    for (int caption : buttonCaptions)
        buttons.add (VUtility::VgetCaptionText (caption));
    return VPromptService::get().VshowAlert (icon, VUtility::VgetCaptionText (titleCaption), message, buttons);
}
} // namespace

int VshowYesNoCancelQuestionBox (const juce::String& message)
{
    // Yes at position 0 becomes 1 and No at position 1 becomes 2; anything else, Cancel included,
    // becomes 0.
    switch (showBox (VPromptService::Icon::question, captionPleaseSelect, message, { captionYes, captionNo, captionCancel }))
    {
        case 0:  return 1;
        case 1:  return 2;
        default: return 0;
    }
}

bool VshowYesCancelQuestionBox (const juce::String& message)
{
    // Only the first button counts as agreement, so Yes has to stay first in the list.
    return showBox (VPromptService::Icon::question, captionPleaseSelect, message, { captionYes, captionCancel }) == 0;
}

bool VshowYesNoQuestionBox (const juce::String& message)
{
    return VUtility::VaskYesNo (message);
}

bool VshowOkCancelQuestionBox (const juce::String& message)
{
    return showBox (VPromptService::Icon::question, captionPleaseSelect, message, { captionOk, captionCancel }) == 0;
}

bool VshowWarningOkCancelBox (const juce::String& message)
{
    return VUtility::VshowWarningOkCancel (message);
}

void VshowInformationMessageBox (const juce::String& message)
{
    const auto title = VUtility::VgetCaptionText (captionApplicationInformation);
    const auto ok = VUtility::VgetCaptionText (captionOk);

    VPromptService::get().VshowAlertWithoutWaiting (VPromptService::Icon::info, title, message, ok);
}

bool VshowUserInputBox (const juce::String& title, const juce::String& message, juce::String& text, bool isPassword)
{
    auto& prompts = VPromptService::get();
    return isPassword ? prompts.VaskForSecretText (title, message, text) : prompts.VaskForText (title, message, text);
}
