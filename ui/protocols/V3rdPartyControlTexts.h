#pragma once

#include "texts/VTextTables.h"

/**
    The texts under which the third-party control screens show a published
    parameter's properties, in the current language. Message thread only.
*/
namespace V3rdPartyControlTexts
{
/** The third-party data type 0 to 3 ("None", "Boolean", "String", "Number");
    empty for any other value. */
inline juce::String VdataTypeText (int dataType)
{
    static constexpr int captions[] = { 453, 492, 491, 490 };
    return juce::isPositiveAndBelow (dataType, 4) ? VUtility::VgetCaptionText (captions[dataType]) : juce::String();
}

/** "Read Only" or "Read and Write". */
inline juce::String VcapabilityText (bool readOnly)
{
    return VUtility::VgetCaptionText (readOnly ? 504 : 503);
}

/** "Yes" or "No". */
inline juce::String VyesNoText (bool yes)
{
    return VUtility::VgetCaptionText (yes ? 81 : 82);
}
} // namespace V3rdPartyControlTexts
