#pragma once

#include "model/params/VParameterBinding.h"

/**
    The binding of a processor or platform parameter, whose values follow its
    parameter definition: raw values scaled by the definition's precision, the
    control's own range narrowed to the definition's and its step widened to the
    definition's, texts from the definition's value labels and unit. The device
    value is the raw integer (or the text, double or bytes given).
*/
class VDefinitionParameterBinding : public VParameterBinding
{
public:
    VDefinitionParameterBinding (int32_t family, VParameterDefinition& definition) noexcept
        : VParameterBinding (family), definition (definition)
    {
    }

    VParameterDefinition* VgetDefinition() const noexcept override { return &definition; }

    int32_t VgetControlMinimum (const VBindingRange& own) const override;
    int32_t VgetControlMaximum (const VBindingRange& own) const override;
    int32_t VgetControlStep (const VBindingRange& own) const override;
    int32_t VgetParameterMinimum (const VBindingRange& own) const override;
    int32_t VgetParameterMaximum (const VBindingRange& own) const override;
    int32_t VlimitMinimum (int32_t value) const override;
    int32_t VlimitMaximum (int32_t value) const override;
    int32_t VlimitStep (int32_t value) const override;
    int32_t VsnapToStep (int32_t value, const VBindingRange& own) const override;

    void VresetValue (const VBindingRange& own, VBoundValue& bound) const override;
    void VstoreUserValue (int32_t value, const VBindingRange& own, VBoundValue& bound) const override;
    bool VreadDeviceValue (const juce::var& value, const VBindingRange& own, VBoundValue& bound) const override;
    bool VtakesTextAndDoubles() const noexcept override { return true; }
    juce::String VgetTextUnit() const override;
    bool VtakesBytes() const noexcept override { return true; }

    /** A non-empty dynamic name of the value first, else the value label (or number)
        and the unit, shown whatever the control's unit setting. */
    juce::String VgetValueText (int32_t rawValue, const juce::StringArray* dynamicNames) const override;
    juce::String VgetOptionLabel (int32_t value, const VBindingRange& own, const juce::StringArray* dynamicNames) const override;
    juce::StringArray VgetValueLabels() const override;
    juce::Array<int> VgetValueLabelIDs() const override;
    int32_t VtoRawValue (double displayed, int32_t current) const override;
    bool VacceptsRawValue (int32_t rawValue, const VBindingRange& own) const override;
    double VtoDisplayValue (int32_t rawValue) const override;
    double VtoControlDisplayValue (int32_t rawValue, const VBindingRange& own, double display) const override;
    void VtoDeviceValue (double displayed, const VBindingRange& own, juce::var& value) const override;
    VDefinitionHints VgetDefinitionHints() const override;
    bool VwriteWebPanelRange (juce::OutputStream& stream, int labelCount, const juce::StringArray& labels) const override;

private:
    void vsetFromRaw (int32_t rawValue, const VBindingRange& own, VBoundValue& bound) const;

    VParameterDefinition& definition;
};
