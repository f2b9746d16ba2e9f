#include "compiler/modules/VModuleValueSink.h"

#include "compiler/modules/VCompilableComponent.h"
#include "model/params/VDSPParameterID.h"

bool VModuleValueSink::Vsend (const VBoundValue& value, const VSendOptions& options)
{
    if (module == nullptr)
        return false;

    // The keys are taken before the first store: each store calls back into the
    // controls bound to the parameter, which may re-key their parameters.
    const juce::var stored = options.storeAsInteger ? juce::var (value.current) : value.var;
    auto* target = module;
    std::vector<uint32_t> keys;
    for (auto& parameter : parameters)
        keys.push_back ((uint32_t) parameter->VgetParameterHash());
    for (const auto key : keys)
        target->VsetCurrentValue (key, stored);
    return true;
}

bool VModuleValueSink::VreadCurrent (juce::var& value) const
{
    if (module == nullptr || parameters.empty() || parameters.front() == nullptr)
        return false;
    return module->VgetCurrentValue ((uint32_t) parameters.front()->VgetParameterHash(), value);
}
