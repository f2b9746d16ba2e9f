/*
 * Shows a two-button box and turns the index of the pressed button into a bool.
 */
#include "core/VAlertHelpers.h"

#include "core/VPromptService.h"
#include "texts/VTextTables.h"

namespace VUtility
{
bool VshowWarningOkCancel (const juce::String& message)
{
    const int answer = VPromptService::get().VshowAlert (VPromptService::Icon::warning, VgetCaptionText (341), message,
                                                         { VgetCaptionText (79), VgetCaptionText (80) });
    // Index 0 is the first caption in the list, so the Ok caption must stay first; any other
    // answer counts as Cancel.
    return answer == 0;
}

bool VaskYesNo (const juce::String& message)
{
    const int answer = VPromptService::get().VshowAlert (VPromptService::Icon::question, VgetCaptionText (85), message,
                                                         { VgetCaptionText (81), VgetCaptionText (82) });
    return answer == 0;
}

bool VshowQuestionYesNo (const juce::String& message)
{
    return VaskYesNo (message);
}
} // namespace VUtility
