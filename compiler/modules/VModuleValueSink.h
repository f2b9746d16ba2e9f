#pragma once

#include "model/params/VParameterSink.h"

#include <functional>
#include <memory>
#include <vector>

class VCompilableComponent;
class VDSPParameterID;

/**
    Offline values: the current values of the module a control is bound to, one per
    parameter of the control (keyed by the parameter's hash). The module tells every
    control bound to the parameter, the sending one too. The sink reads the control's
    parameter list (or its one parameter), which outlives it, and the module the
    control names: the one set with `VsetModule`, or the one its module source
    answers at each send and read.
*/
class VModuleValueSink : public VParameterSink
{
public:
    using Parameters = std::vector<std::unique_ptr<VDSPParameterID>>;
    /** Answers the module the control is bound to now (null: none). */
    using ModuleSource = std::function<VCompilableComponent*()>;

    explicit VModuleValueSink (const Parameters& parameters) noexcept : parameters (&parameters) {}
    VModuleValueSink (const Parameters& parameters, ModuleSource source) : parameters (&parameters), source (std::move (source)) {}
    /** The sink of one parameter (a band of a graph). */
    VModuleValueSink (VDSPParameterID& parameter, ModuleSource source) : single (&parameter), source (std::move (source)) {}

    void VsetModule (VCompilableComponent* newModule) noexcept { module = newModule; }
    VCompilableComponent* VgetModule() const                 { return source != nullptr ? source() : module; }

    /** Stores the value (or the control's integer) for every parameter; false without a module. */
    bool Vsend (const VBoundValue& value, const VSendOptions& options) override;
    bool VreadCurrent (juce::var& value) const override;

private:
    VDSPParameterID* vfirstParameter() const noexcept;

    const Parameters* parameters = nullptr;
    VDSPParameterID* single = nullptr;
    ModuleSource source;
    VCompilableComponent* module = nullptr;
};
