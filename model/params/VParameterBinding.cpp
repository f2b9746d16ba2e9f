/*
 * Gives the answers of a binding with no parameter to follow, looks up what a family decides, and
 * passes values on to the control's sinks. The family number drives both the read test and the
 * trait lookup, while a send reaches a sink only after VrouteTo has set one.
 */
#include "model/params/VParameterBinding.h"

#include "model/params/VParameterSink.h"

#include <iterator>

bool VParameterBinding::VgetDeviceRange (int32_t&, int32_t&) const
{
    return false;
}

void VParameterBinding::VstoreUserValue (int32_t value, const VBindingRange&, VBoundValue& bound) const
{
    bound.current = value;
    // The doubles and the text keep their earlier contents.
    bound.var = value;
}

bool VParameterBinding::VmayRead (bool firstProxyOnline) const
{
    // A parameter of a protocol family that is missing can never be read; the
    // processor families read whenever their device is online.
    if (family == thirdPartyFamily || family == genericFamily || family == luaDriverFamily)
        return false;
    return firstProxyOnline;
}

const VParameterFamilyTraits& VParameterFamilyTraits::Vof (int32_t family) noexcept
{
    using L = Location;
    static const VParameterFamilyTraits unknown {};
    // Rows follow the Family numbering, so their order must change together with it.
    static const VParameterFamilyTraits families[] = {
        { true, true, true, L::deviceModuleAddress },     // processor
        { false, false, false, L::description },          // third-party
        { false, false, true, L::deviceAndDescription },  // generic protocol
        { false, false, true, L::deviceAndDescription },  // Lua driver
        { false, true, true, L::deviceModuleName },       // platform
    };
    const auto index = family - VParameterBinding::processorFamily;
    // Family 5 gives index 4, the last row; family 0 gives -1 and gets the unknown traits.
    return juce::isPositiveAndBelow (index, (int32_t) std::size (families)) ? families[index] : unknown;
}

VSendResult VParameterBinding::Vsend (int32_t mode, const VBoundValue& value, const VSendOptions& options) const
{
    return sinks != nullptr ? sinks->Vsend (mode, value, options) : VSendResult::noSink;
}
