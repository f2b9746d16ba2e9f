#pragma once

#include "VCTLTestSupport.h"

#include <vector>

/**
    The fixture of the concrete modules' run-time tests: one module under test with
    a passive source module on each of its inputs and a passive sink on each of its
    outputs, so every point has an IO buffer of its own. The test writes an input's
    buffer through the runner (`set`), runs a pass (`pass`) and reads the outputs
    (`out`, `written`).
*/
class VCTLModuleRunTest : public VCTLTest
{
protected:
    static constexpr int32_t logicSource = 899901, numberSource = 899902, logicSink = 899903, numberSink = 899904;
    static constexpr int32_t byteSource = 899905, byteSink = 899906;
    static constexpr int L = VCTLModuleComponent::logicPointKind, N = VCTLModuleComponent::numericPointKind;
    static constexpr int B = VCTLModuleComponent::byteStreamPointKind;

    void SetUp() override
    {
        VCTLTest::SetUp();
        define (logicSource, "TLSRC__C", "<IO G_0_T_17_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (numberSource, "TNSRC__C", "<IO G_0_T_18_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (logicSink, "TLSINK_C", "<IO G_0_T_17_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
        define (numberSink, "TNSINK_C", "<IO G_0_T_18_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
        define (byteSource, "TBSRC__C", "<IO G_0_T_19_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (byteSink, "TBSINK_C", "<IO G_0_T_19_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
    }

    /** The module of `type` (its repeatable group counts given when > 0), wired to
        one source per entry of `inKinds` and one sink per entry of `outKinds`,
        compiled and started; settings are entered into its current-value list
        before the start with `preset`. */
    template <class Module>
    Module* rig (int32_t type, int groupIn, int groupOut, const std::vector<int>& inKinds,
                 const std::vector<int>& outKinds,
                 std::function<void (VCTLCompilableComponent&)> preset = {})
    {
        auto* module = addModule<Module> (type, "M", groupIn, groupOut);
        if (module == nullptr)
            return nullptr;
        EXPECT_EQ ((int) module->VgetInputCount(), (int) inKinds.size());
        EXPECT_EQ ((int) module->VgetOutputCount(), (int) outKinds.size());
        for (size_t i = 0; i < inKinds.size(); ++i)
        {
            const int32_t sourceType = inKinds[i] == L ? logicSource : inKinds[i] == B ? byteSource : numberSource;
            auto* source = placeModule<VCTLCompilableComponent> (sourceType, "S" + juce::String ((int) i));
            EXPECT_TRUE (link (source, 0, module, (int) i));
        }
        for (size_t o = 0; o < outKinds.size(); ++o)
        {
            const int32_t sinkType = outKinds[o] == L ? logicSink : outKinds[o] == B ? byteSink : numberSink;
            auto* sink = placeModule<VCTLCompilableComponent> (sinkType, "K" + juce::String ((int) o));
            EXPECT_TRUE (link (module, (int) o, sink, 0));
        }
        EXPECT_TRUE (compile()) << messageText;
        if (preset)
            preset (*module);
        run();
        target = module;
        return module;
    }

    /** An empty schematic again, for the next case of a table. */
    void fresh()
    {
        runner.reset();
        target = nullptr;
        schematic.reset (dynamic_cast<VControlSchematicContainer*> (
            VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
        ASSERT_NE (schematic, nullptr);
    }

    /** Writes a value into input i's buffer, as an upstream module would. */
    void set (int i, const juce::var& value)        { ASSERT_TRUE (runner->VsetInputValue (target->VgetInputBufferID (i), value)); }
    /** One pass after moving the clock to `at` (ms; the clock is left where it is when negative). */
    juce::Array<VCTLProcessRunner::Change> pass (int64_t at = -1)
    {
        if (at >= 0)
            clock->VsetMilliseconds (at);
        return runner->VrunCycle();
    }
    const juce::var& out (int o) const              { return runner->VgetBuffers().VgetValue (target->VgetOutputBufferID (o)); }
    bool valid (int o) const                        { return runner->VgetBuffers().VisValid (target->VgetOutputBufferID (o)); }
    /** Whether the last pass wrote output o (its updated byte is cleared at the end
        of a pass, so the tests watch the reports and a value they planted). */
    void plant (int o, const juce::var& marker)     { runner->VgetBuffers().VsetValueOnly (target->VgetOutputBufferID (o), marker); }

    /** The path of one reported value of the module under test. */
    juce::String path (int type, int channel, int parameter) const
    {
        return "/CTL/" + target->VgetDefinitionName() + "/" + juce::String (target->VgetObjectID()) + "/"
             + juce::String (type) + "/" + juce::String (channel) + "/0/" + juce::String (parameter);
    }
    VCTLProcessRunner::Change change (int type, int channel, int parameter, const juce::String& text) const
    {
        return { path (type, channel, parameter), text };
    }
    /** Enters one value into the current-value list of a module before the start. */
    static void setCurrent (VCTLCompilableComponent& module, int type, int channel, int parameter, const juce::var& value)
    {
        auto* list = module.VgetCurrentValueList();
        ASSERT_NE (list, nullptr);
        ASSERT_TRUE (list->VsetValueByKeyParts ((uint8_t) type, (uint8_t) channel, 0, (uint8_t) parameter, value));
    }

    VCTLCompilableComponent* target = nullptr;
};
