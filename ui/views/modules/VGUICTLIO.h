#pragma once

#include "ui/views/wiring/VGUIIO.h"

/**
    The IO point views of the control-logic schematic's modules.

    `VGUICTLIO` (type 500150) is the base of the control-logic kinds and keeps
    every `VGUIIO` behaviour. The three concrete kinds are drawn like the local DSP
    points (`VGUIDSPIO`): the shared shape of their value kind for the model
    point's behaviour, pink when linked, translucent pink when not, red as a drop
    partner, 0xffc6802f while selected, and the `VGUIIO` paint without a model or
    for an unknown behaviour. Message thread only.
*/
class VGUICTLIO : public VGUIIO
{
public:
    explicit VGUICTLIO (VComponent* model) : VGUIIO (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLIO)
};

/** A logic point (500151): the DSP logic shapes. */
class VGUICTLLogicIO : public VGUICTLIO
{
public:
    explicit VGUICTLLogicIO (VComponent* model) : VGUICTLIO (model) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLLogicIO)
};

/** A numeric point (500152): the numeric shapes. */
class VGUICTLNumericIO : public VGUICTLIO
{
public:
    explicit VGUICTLNumericIO (VComponent* model) : VGUICTLIO (model) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLNumericIO)
};

/** A byte-stream point (500153): the byte-stream shapes. */
class VGUICTLByteStreamIO : public VGUICTLIO
{
public:
    explicit VGUICTLByteStreamIO (VComponent* model) : VGUICTLIO (model) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLByteStreamIO)
};
