#pragma once

#include <cstdint>

/**
    What a container needs of an AW DSP module when it builds one from a device's
    module list: the channel count setter. The module class (in the compiler layer)
    implements it, so the model can set the count without knowing that class.
*/
class VAWModuleChannelCount
{
public:
    virtual ~VAWModuleChannelCount() = default;
    virtual void VsetChannelCount (int32_t count) = 0;
};
