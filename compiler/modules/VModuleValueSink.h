#pragma once

#include "model/params/VParameterSink.h"

#include <memory>
#include <vector>

class VCompilableComponent;
class VDSPParameterID;

/**
    Offline values: the current values of the module a control is bound to, one per
    parameter of the control (keyed by the parameter's hash). The module tells every
    control bound to the parameter, the sending one too. The sink reads the control's
    parameter list, which outlives it, and holds the module only while the control
    says so (`VsetModule`).
*/
class VModuleValueSink : public VParameterSink
{
public:
    using Parameters = std::vector<std::unique_ptr<VDSPParameterID>>;

    explicit VModuleValueSink (const Parameters& parameters) noexcept : parameters (parameters) {}

    void VsetModule (VCompilableComponent* newModule) noexcept { module = newModule; }
    VCompilableComponent* VgetModule() const noexcept       { return module; }

    /** Stores the value (or the control's integer) for every parameter; false without a module. */
    bool Vsend (const VBoundValue& value, const VSendOptions& options) override;
    bool VreadCurrent (juce::var& value) const override;

private:
    const Parameters& parameters;
    VCompilableComponent* module = nullptr;
};
