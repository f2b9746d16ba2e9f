/*
 * Carries out steps that several controls share: framing an entry in a page script, and taking,
 * showing and finishing an edit of a fixed value. An entry opened by VopenWebEntry stays an
 * unfinished object literal until VcloseWebEntry writes the tail. The changed flag from
 * VtakeFixedValueText is what VfinishEdit expects.
 */
#include "control/panel/VControlKindBody.h"

#include "control/panel/VControlBaseComponent.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VParamXml.h"

bool VControlKindBody::VopenWebEntry (VControlBaseComponent& control, const char* kind, const juce::String& objectType,
                                      juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                      void* contextC)
{
    auto* objectIndex = static_cast<int32_t*> (contextC);
    if (html == nullptr || script == nullptr || contextA == nullptr || contextB == nullptr || objectIndex == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (kind) + "::VgenerateWebFiles: missing file stream or page context! Abort!");
        return false;
    }

    // The caller's counter is advanced in place: at 4, this entry becomes number 4 and the next
    // one 5.
    const auto index = (*objectIndex)++;
    VUtility::VwriteToStream (*script, "G_objectList[" + juce::String (index) + "] =\n{\n");
    VUtility::VwriteToStream (*script, "objType:\"" + objectType + "\", objName:\"V_" + juce::String (control.VgetObjectID()) + "\", \n");
    // The qualified call bypasses virtual dispatch; an override that itself opens its entry here
    // would otherwise call itself endlessly.
    return control.VwriteWebCommonBlock (html, script)
        && control.VControlBaseComponent::VgenerateWebFiles (html, script, contextA, contextB, contextC);
}

bool VControlKindBody::VcloseWebEntry (juce::OutputStream& html, juce::OutputStream& script, const juce::String& tail,
                                       const juce::String& htmlBlock)
{
    VUtility::VwriteToStream (script, tail);
    VUtility::VwriteToStream (html, htmlBlock);
    return true;
}

bool VControlKindBody::VtakeFixedValueText (VControlBaseComponent& control, const juce::var& typed, bool& changed)
{
    const auto text = typed.toString().trim();
    // On this return the changed flag is not written, so the caller must initialise it.
    if (! VUtility::VisDecimalNumberText (text))
        return false;
    const auto raw = control.VconvertToRawValue (VParamXml::VparseDouble (text));
    // Raw values are compared, not texts, so "1.0" typed over "1.00" is no change.
    changed = raw != control.VgetFixedValue();
    if (changed)
        control.VsetFixedValue (raw);
    return true;
}

void VControlKindBody::VfillLabelChoiceRow (VControlBaseComponent& control, VObjectPropertyTable& table, int row, bool locked)
{
    table.VsetPropertyValue (row, locked, control.VgetValueText (control.VgetFixedValue()));
    table.VmergeChoices (row, control.VgetValueLabels(), control.VgetValueLabelIDs());
}

bool VControlKindBody::VfinishEdit (VControlBaseComponent& control, bool changed)
{
    // An unchanged edit leaves the modified mark as it was, so one set earlier survives.
    if (! changed)
        return false;
    control.VsetModified (true);
    return true;
}
