/*
 * Stores a control's value in the module's current values under each parameter hash and reads it
 * back through the first parameter; both directions ask VgetModule again on each call.
 */
#include "compiler/modules/VModuleValueSink.h"

#include "compiler/modules/VCompilableComponent.h"
#include "model/params/VDSPParameterID.h"

// The single parameter takes precedence; without one, the list pointer must be set, and each
// constructor fills one of the two.
VDSPParameterID* VModuleValueSink::vfirstParameter() const noexcept
{
    if (single != nullptr)
        return single;
    return parameters->empty() ? nullptr : parameters->front().get();
}

// With a module but an empty parameter list nothing is stored, yet the result is still true.
bool VModuleValueSink::Vsend (const VBoundValue& value, const VSendOptions& options)
{
    auto* target = VgetModule();
    if (target == nullptr)
        return false;

    // The keys are taken before the first store: each store calls back into the
    // controls bound to the parameter, which may re-key their parameters.
    const juce::var stored = options.storeAsInteger ? juce::var (value.current) : value.var;
    std::vector<uint32_t> keys;
    if (single != nullptr)
        keys.push_back ((uint32_t) single->VgetParameterHash());
    else
        for (auto& parameter : *parameters)
            keys.push_back ((uint32_t) parameter->VgetParameterHash());
    for (const auto key : keys)
        target->VsetCurrentValue (key, stored);
    return true;
}

bool VModuleValueSink::VreadCurrent (juce::var& value) const
{
    auto* target = VgetModule();
    auto* first = vfirstParameter();
    if (target == nullptr || first == nullptr)
        return false;
    return target->VgetCurrentValue ((uint32_t) first->VgetParameterHash(), value);
}
