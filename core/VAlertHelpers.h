#pragma once

#include <juce_core/juce_core.h>

/**
    The shared warning and question boxes of the model code. Each goes through the
    installed prompt service (`VPromptService`), so tests script the answers; the
    title and button captions come from the caption table in the current language.
    Call on the message thread.
*/
namespace VUtility
{
    /** A warning box titled caption 341 "Warning Detected." with the message and the
        buttons caption 79 "Ok" and caption 80 "Cancel". True for "Ok". */
    bool VshowWarningOkCancel (const juce::String& message);

    /** A question box titled caption 85 "Please Select" with the buttons caption 81
        "Yes" and caption 82 "No". True for "Yes". */
    bool VaskYesNo (const juce::String& message);

    /** The same yes/no question under the other name some callers use. */
    bool VshowQuestionYesNo (const juce::String& message);
}
