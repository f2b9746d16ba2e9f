#pragma once

#include "control/logic/VCTLValueModule.h"

/**
    The store modules of the control schematic (LSTORE, NSTORE, BSTORE): per channel
    the input passes to the output when it changes, and the value is reported twice,
    as the channel's last input (9, n, 0, 0) and as its stored value (5, n, 0, 2),
    which the device keeps across restarts. An input equal to the last one (a flag,
    a number, or the same bytes) writes and reports nothing; a byte-stream input of
    another value kind is skipped.

    `VinitializeProcessControl` restores the last input (9, n, 0, 0) and the stored
    value (5, n, 0, 2; a flag is set when it reads as the integer 1) from the
    current-value list; no output is written at start. Parameter 2 with a channel
    below the output count sets that channel's stored value (channel 255 addresses
    no channel and is ignored). All run-time state lives under the module lock.
*/
class VCTLStoreModule : public VCTLKindChannelModule
{
public:
    ~VCTLStoreModule() override;

    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& changedPaths,
                                juce::StringArray& changedTexts) override;

protected:
    explicit VCTLStoreModule (ValueKind kind) noexcept : VCTLKindChannelModule (kind, keptStateModuleType) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLStoreModule)
};

class VCTLLSTORE_CComponent : public VCTLStoreModule
{
public:
    VCTLLSTORE_CComponent() noexcept : VCTLStoreModule (ValueKind::logic) {}
};

class VCTLNSTORE_CComponent : public VCTLStoreModule
{
public:
    VCTLNSTORE_CComponent() noexcept : VCTLStoreModule (ValueKind::number) {}
};

class VCTLBSTORE_CComponent : public VCTLStoreModule
{
public:
    VCTLBSTORE_CComponent() noexcept : VCTLStoreModule (ValueKind::bytes) {}
};
