/*
 * Answers a control's questions about a parameter by combining the range passed in with the
 * parameter definition held by reference. Range queries intersect the two ranges, and the snapping
 * and acceptance checks build on those same limits. Values arriving from a reset, a user or a
 * device pass through one helper that fills the raw, scaled, rounded and text fields of the bound
 * value. In the other direction a displayed number is scaled to a raw integer, checked against the
 * narrowed range and then stored. The object changes no state of its own; results go to the
 * caller's arguments or the return value.
 */
#include "model/params/VDefinitionParameterBinding.h"

#include "model/definitions/VParameterDefinition.h"
#include "model/params/VParameterValueFormat.h"

int32_t VDefinitionParameterBinding::VgetControlMinimum (const VBindingRange& own) const
{
    // The larger of the two minimums wins, so a control can narrow the definition's range but not
    // extend it: own 5 with definition 10 gives 10.
    return juce::jmax (own.minimum, definition.VgetMinimum());
}

int32_t VDefinitionParameterBinding::VgetControlMaximum (const VBindingRange& own) const
{
    return juce::jmin (own.maximum, definition.VgetMaximum());
}

int32_t VDefinitionParameterBinding::VgetControlStep (const VBindingRange& own) const
{
    return VlimitStep (own.step);
}

int32_t VDefinitionParameterBinding::VgetParameterMinimum (const VBindingRange&) const
{
    // The control's own range is ignored here, so the result is the parameter's full range even
    // when the control shows part of it.
    return definition.VgetMinimum();
}

int32_t VDefinitionParameterBinding::VgetParameterMaximum (const VBindingRange&) const
{
    return definition.VgetMaximum();
}

int32_t VDefinitionParameterBinding::VlimitMinimum (int32_t value) const
{
    return juce::jmax (value, definition.VgetMinimum());
}

int32_t VDefinitionParameterBinding::VlimitMaximum (int32_t value) const
{
    return juce::jmin (value, definition.VgetMaximum());
}

int32_t VDefinitionParameterBinding::VlimitStep (int32_t value) const
{
    const auto step = definition.VgetStep();
    // An unset step, marked by notSetMaximum, falls back to the definition's step. With a
    // definition step of 5, a value of 2 gives 5 and a value of 10 gives 10.
    return (value != VBindingRange::notSetMaximum && value > step) ? value : step;
}

int32_t VDefinitionParameterBinding::VsnapToStep (int32_t value, const VBindingRange& own) const
{
    const auto definitionStep = definition.VgetStep();
    // This picks the same step as VlimitStep. The marker has to be tested first, or jmax would
    // treat it as a real step size.
    const auto step = own.step != VBindingRange::notSetMaximum ? juce::jmax (own.step, definitionStep) : definitionStep;
    // The leading colons reach the free function, which this member's name would otherwise hide.
    // The maximum is passed before the minimum.
    return ::VsnapToStep (value, VgetControlMaximum (own), VgetControlMinimum (own), step);
}

void VDefinitionParameterBinding::vsetFromRaw (int32_t rawValue, const VBindingRange& own, VBoundValue& bound) const
{
    // The var field is not touched here, so callers set it themselves and can keep the form in
    // which the value came.
    bound.current = rawValue;
    bound.scaled = definition.VgetRealValue (rawValue);
    bound.display = definition.VgetRoundedRealValue (rawValue);
    bound.text = own.withUnit (definition.VgetMappedString (rawValue), definition.VgetUnit());
}

void VDefinitionParameterBinding::VresetValue (const VBindingRange& own, VBoundValue& bound) const
{
    bound.var = definition.VgetDefaultValue();
    // The default is stored in var first and then read back as an integer, so the derived fields
    // match what var holds.
    vsetFromRaw ((int) bound.var, own, bound);
}

void VDefinitionParameterBinding::VstoreUserValue (int32_t value, const VBindingRange& own, VBoundValue& bound) const
{
    bound.var = value;
    vsetFromRaw (value, own, bound);
}

bool VDefinitionParameterBinding::VreadDeviceValue (const juce::var& value, const VBindingRange& own, VBoundValue& bound) const
{
    // The value is kept as received, whether text or a double, while the other fields use its
    // integer conversion. A double of 2.9 stays 2.9 in var and gives the raw value 2.
    bound.var = value;
    vsetFromRaw ((int) value, own, bound);
    return true;
}

juce::String VDefinitionParameterBinding::VgetTextUnit() const
{
    return definition.VgetUnit();
}

juce::String VDefinitionParameterBinding::VgetValueText (int32_t rawValue, const juce::StringArray* dynamicNames) const
{
    // The raw value serves as an index into the names. Negative or too large values and empty
    // names fall through to the definition's text.
    if (dynamicNames != nullptr && juce::isPositiveAndBelow (rawValue, dynamicNames->size()) && (*dynamicNames)[rawValue].isNotEmpty())
        return (*dynamicNames)[rawValue];
    return definition.VgetMappedString (rawValue) + definition.VgetUnit();
}

juce::String VDefinitionParameterBinding::VgetOptionLabel (int32_t value, const VBindingRange&, const juce::StringArray* dynamicNames) const
{
    return VgetValueText (value, dynamicNames);
}

juce::StringArray VDefinitionParameterBinding::VgetValueLabels() const
{
    return definition.VgetChoiceTexts();
}

juce::Array<int> VDefinitionParameterBinding::VgetValueLabelIDs() const
{
    return definition.VgetChoiceIDs();
}

int32_t VDefinitionParameterBinding::VtoRawValue (double displayed, int32_t) const
{
    // With a precision scale of 10, a displayed 2.5 becomes the raw value 25. The second argument,
    // the current value, plays no part for this binding.
    return VParameterValueFormat::VtoInt32 (VParameterValueFormat::VroundHalfUp (displayed * (double) definition.VgetPrecisionScale()));
}

bool VDefinitionParameterBinding::VacceptsRawValue (int32_t rawValue, const VBindingRange& own) const
{
    // Both ends are included. If the control's range misses the definition's, for example 0 to 5
    // against 10 to 20, the limits become 10 and 5 and no value is accepted.
    return VgetControlMinimum (own) <= rawValue && rawValue <= VgetControlMaximum (own);
}

double VDefinitionParameterBinding::VtoDisplayValue (int32_t rawValue) const
{
    return definition.VgetRoundedRealValue (rawValue);
}

double VDefinitionParameterBinding::VtoControlDisplayValue (int32_t rawValue, const VBindingRange&, double) const
{
    return definition.VgetRoundedRealValue (rawValue);
}

void VDefinitionParameterBinding::VtoDeviceValue (double displayed, const VBindingRange& own, juce::var& value) const
{
    const auto raw = VtoRawValue (displayed, 0);
    // A rejected number leaves the caller's value as it was and nothing is reported, so the caller
    // has to know what it held before.
    if (VacceptsRawValue (raw, own))
        value = raw;
}

VDefinitionHints VDefinitionParameterBinding::VgetDefinitionHints() const
{
    VDefinitionHints hints;
    // A platform parameter's definition carries none of these.
    if (VgetFamily() != processorFamily)
        return hints;
    hints.moduleTypeOne = definition.VgetModuleType() == 1;
    hints.valueTypeFour = definition.VgetValueType() == 4;
    hints.inPresets = ! definition.VisNotInPresets();
    // The remaining hints exist just for DSP definitions; for another kind of definition they keep
    // their initial values.
    if (auto* dsp = dynamic_cast<const VDSPParameterDefinition*> (&definition))
    {
        hints.miniControlType = dsp->VgetMiniControlType();
        hints.thirdPartyToggle = dsp->VisThirdPartyToggle();
        hints.thirdPartyIncrement = dsp->VisThirdPartyIncrement();
        hints.thirdPartyType = dsp->VgetThirdPartyType();
    }
    return hints;
}

bool VDefinitionParameterBinding::VwriteWebPanelRange (juce::OutputStream& stream, int labelCount, const juce::StringArray& labels) const
{
    auto* dsp = dynamic_cast<const VDSPParameterDefinition*> (&definition);
    // A definition that is not a DSP one writes nothing and counts as success, so false can come
    // only from the DSP definition's own writer.
    return dsp == nullptr || dsp->VwriteWebPanelRange (stream, labelCount, labels);
}
