/*
 * Runs the logic, numeric and binary IO modules through the process runner against real proxies,
 * then builds such modules from panel controls. A case wires one module with io(), feeds it from
 * the input side with set() or from the device side with deviceValue() or the proxy itself, and
 * runs pass(). It then compares the changes reported, the output, and the last value the proxy was
 * asked to write. The module's reference and the lookup in proxy() come from the same
 * ioParameter(), so both meet at one proxy. Proxy manager, worker pool and proxy clock outlive a
 * fixture, so TearDown() has to reset them in order.
 */
#include "VCTLModuleRunTest.h"
#include "net/VNetTestSupport.h"

#include "control/logic/VCTLIOModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <atomic>
#include <limits>
#include <thread>

using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

namespace
{
// The reference and the proxy lookup must use the same device id, or proxy() would not find the
// proxy the module is bound to.
constexpr uint64_t ioDevice = 0x51a7;

/** A first-line parameter of the test device: the reference an IO module is bound to. */
VDSPPeloraParameterID ioParameter (int number = 4)
{
    VDSPPeloraParameterID parameter;
    parameter.VsetDSPType (1);
    parameter.VsetDeviceID (ioDevice);
    // The number is the last path segment, so the default gives "/DSP/Gain/2/3/0/0/4".
    parameter.VsetFromParameterPath ("/DSP/Gain/2/3/0/0/" + juce::String (number));
    // Computed last, once type, device and path are in place, because proxies are looked up by
    // this key.
    parameter.VcomputeParameterKey();
    return parameter;
}

juce::var ioBytes (const juce::String& hex)
{
    // Turns hex text into a binary var: "0a0b" becomes a block of two bytes, which the var holds
    // as its own copy.
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}
} // namespace

/**
    IO modules run by the runner, bound to the real proxy manager's proxies. Device
    values come through the manager (value, online, valid); a proxy's writes go to
    workers that find no device and fail, which leaves the proxy's write in flight,
    so every case gives its device values before the module hands anything on. The
    proxies' send spacing runs on a clock that never waits.
*/
class VCTLIOModulesTest : public VCTLModuleRunTest
{
protected:
    void SetUp() override
    {
        VCTLModuleRunTest::SetUp();
        // The clock is set for the whole proxy class, not for one proxy, and points into this
        // fixture. TearDown() therefore has to take it away again before the fixture is destroyed.
        VDSPProxy::VsetClock (&spacing);
    }

    void TearDown() override
    {
        runner.reset(); // gives the proxies back before they go
        // The workers that take the proxies' writes go before the manager that holds the proxies.
        // Deleting both instances also keeps values, online flags and user counts of one case out
        // of the next.
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VDSPProxy::VsetClock (nullptr);
        VCTLModuleRunTest::TearDown();
    }

    /** An IO module wired to a source and a sink, its range set by `setup`, bound to
        the test parameter unless `bound` is false, started. */
    template <class Module>
    Module* io (int32_t type, int kind, std::function<void (VCTLIOModuleComponent&)> setup = {}, bool bound = true)
    {
        return rig<Module> (type, 0, 0, { kind }, { kind }, [&] (VCTLCompilableComponent& m)
                            {
                                // The cast is to a reference, so a type id that yields something
                                // other than an IO module throws here instead of going on with a
                                // null pointer.
                                auto& module = dynamic_cast<VCTLIOModuleComponent&> (m);
                                // The ranges are set before the parameter is bound, and both
                                // happen in the rig's setup step.
                                if (setup)
                                    setup (module);
                                auto parameter = ioParameter();
                                if (bound)
                                {
                                    EXPECT_TRUE (module.VassignParameterReference (&parameter));
                                }
                            });
    }

    static VDSPProxy* proxy()
    {
        // Uses the device id and key the module was bound with. Callers check the result for null
        // before they use it.
        auto parameter = ioParameter();
        return VDSPProxyManager::VgetInstance()->VfindDSPProxy (ioDevice, parameter.VgetParameterKey());
    }

    /** A value read from the device, applied through the manager. */
    static void deviceValue (int32_t value)
    {
        auto parameter = ioParameter();
        // A fatal check in a helper leaves only the helper: the calling case goes on, and its own
        // expectations then fail as well.
        ASSERT_TRUE (VDSPProxyManager::VgetInstance()->VupdateProxyValue (parameter, value));
    }

    /** The value the proxy was last asked to write; "none" before any. */
    static juce::var written (VDSPProxy* p)
    {
        // A string stands for "no write yet", so a missing write cannot pass for a written 0. A
        // null proxy gives the same answer.
        return p != nullptr && p->VgetWriteRequestCount() > 0 ? p->VgetLastWrittenValue() : juce::var ("none");
    }

    VManualClock spacing;
};

//==============================================================================
TEST_F (VCTLIOModulesTest, LogicModuleHandsOnAndOffAndReadsEveryOtherRawValueAsOn)
{
    // With the raw range 0 to 1, off is handed on as 0 and on as 1.
    io<VCTLLogicIOModuleComponent> (VCTLTypes::logicIO, L, [] (VCTLIOModuleComponent& m) { m.VsetDSPRange (0, 1); });
    ASSERT_EQ (runner->VgetBoundProxyCount(), 1);
    auto* p = proxy();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (pass().isEmpty()) << "no device value, no input";

    // 5 is neither of the two raw values. It reads as on, so the module reports "1" and then asks
    // the proxy to write 1.
    deviceValue (5);
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "1") }));
    EXPECT_TRUE ((bool) out (0));
    EXPECT_EQ (written (p), juce::var (1)) << "the raw value for on replaces the device's 5";
    EXPECT_TRUE (pass().isEmpty()) << "the same device value again reports nothing";

    // From here the input drives the module: each change is reported once and written as its raw
    // value.
    set (0, false);
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0") }));
    EXPECT_EQ (written (p), juce::var (0));
    EXPECT_FALSE ((bool) out (0));
    set (0, true);
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "1") }));
    EXPECT_EQ (written (p), juce::var (1));
}

// A UI span of 100 over a raw span of 1000 gives ten raw steps per unit: raw 500 reads as 50, and
// an input of 25 is written as 250.
TEST_F (VCTLIOModulesTest, NumericModuleMapsLinearlyBothWays)
{
    io<VCTLNumericIOModuleComponent> (VCTLTypes::numericIO, N, [] (VCTLIOModuleComponent& m)
                                      {
                                          m.VsetUIRange (0.0, 100.0, 1.0);
                                          m.VsetDSPRange (0, 1000);
                                      });
    auto* p = proxy();
    ASSERT_NE (p, nullptr);

    deviceValue (500);
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "50") }));
    EXPECT_EQ ((double) out (0), 50.0);

    set (0, 25.0);
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "25") }));
    EXPECT_EQ (written (p), juce::var (250));
    // 33.33 maps to about 333.3, and the fraction is dropped on the way to the raw integer.
    set (0, 33.33);
    pass();
    EXPECT_EQ (written (p), juce::var (333)) << "truncated, not rounded";
}

TEST_F (VCTLIOModulesTest, NumericModuleNeverMovesTheDeviceValueItReads)
{
    // 119 maps to 11.9, and 11.9 maps back to 118.99999999999999: handing that on
    // would take the device a step down with every read.
    io<VCTLNumericIOModuleComponent> (VCTLTypes::numericIO, N, [] (VCTLIOModuleComponent& m)
                                      {
                                          m.VsetUIRange (0.0, 100.0, 1.0);
                                          m.VsetDSPRange (0, 1000);
                                      });
    auto* p = proxy();
    ASSERT_NE (p, nullptr);
    deviceValue (119);
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "11.9") }));
    // A second pass without new input, so that a write put off by one pass would be counted too.
    pass();
    // The request count is checked rather than the value, since it would also show a write that
    // happened to carry 119.
    EXPECT_EQ (p->VgetWriteRequestCount(), 0);
    EXPECT_EQ ((int) p->VgetProxyValue(), 119);
}

TEST_F (VCTLIOModulesTest, AnUnchangedInputReportsNothingButIsHandedOnAgain)
{
    io<VCTLNumericIOModuleComponent> (VCTLTypes::numericIO, N, [] (VCTLIOModuleComponent& m)
                                      {
                                          m.VsetUIRange (0.0, 100.0, 1.0);
                                          m.VsetDSPRange (0, 1000);
                                      });
    auto* p = proxy();
    ASSERT_NE (p, nullptr);
    // No device value has come in, so the proxy is still offline. The input is taken and reported
    // all the same, but no write is requested.
    set (0, 25.0);
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "25") }));
    EXPECT_EQ (written (p), juce::var ("none")) << "an offline device receives nothing";

    VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (ioDevice, true);
    // Reporting compares with the last value seen, handing on does not. The repeated 25 is
    // therefore silent in the report but reaches the proxy as 250 now that it is online.
    set (0, 25.0);
    EXPECT_TRUE (pass().isEmpty());
    EXPECT_EQ (written (p), juce::var (250));
}

TEST_F (VCTLIOModulesTest, DefaultRangesMapWithoutOverflow)
{
    // The raw span of the defaults is 4294967294: formed in 32 bits it would be -2.
    io<VCTLNumericIOModuleComponent> (VCTLTypes::numericIO, N);
    auto* p = proxy();
    ASSERT_NE (p, nullptr);
    // The smallest 32-bit value lies one below the default raw minimum of -2147483647. It must
    // still map to its own number, as the mapping does not clamp to the range.
    deviceValue (std::numeric_limits<int32_t>::min());
    pass();
    // A small tolerance, because scaling over a span this large in floating point need not land on
    // the exact integer.
    EXPECT_NEAR ((double) out (0), -2147483648.0, 1e-3);

    VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (ioDevice, true);
    struct Case { double input; juce::var raw; };
    // Inputs far outside 32 bits stop at the integer limits: 1e300 gives 2147483647 and -1e300
    // gives -2147483648. Inside the limits the value passes one to one, and 1000.5 loses its
    // fraction.
    const Case cases[] = { { 0.0, 0 }, { 2147483647.0, 2147483647 }, { -2147483647.0, -2147483647 }, { 1e300, 2147483647 },
                           { -1e300, std::numeric_limits<int32_t>::min() }, { 1000.5, 1000 } };
    for (const auto& c : cases)
    {
        set (0, c.input);
        pass();
        EXPECT_EQ (written (p), c.raw) << c.input;
    }
}

TEST_F (VCTLIOModulesTest, NumericMappingOfEmptyRangesAndNonNumbers)
{
    // Each row holds two separate checks over the same ranges: value to raw, and back to
    // backValue. The second does not undo the first.
    struct Case { double uiMin, uiMax; int32_t dspMin, dspMax; double value; int32_t raw; int32_t back; double backValue; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the falling range 25 lies three quarters of the way from 100 to 0 and gives 750, while
    // raw 250 lies a quarter of the way and gives 75. An empty span must not lead to a division by
    // zero.
    const Case cases[] = {
        { 0, 100, 0, 1000, 25.0, 250, 500, 50.0 },
        { 5, 5, 0, 1000, 7.0, 0, 500, 5.0 },          // no UI span: the raw minimum, back the UI minimum
        { 0, 100, 9, 9, 50.0, 9, 9, 0.0 },            // no raw span
        { 0, 100, 0, 1000, nan, 0, 1000, 100.0 },     // not a number: the raw minimum
        { 100, 0, 0, 1000, 25.0, 750, 250, 75.0 },    // falling range
        { 0, 100, 0, 1000, 150.0, 1500, 2000, 200.0 } // unclamped both ways
    };
    for (const auto& c : cases)
    {
        // The mapping needs only the two ranges, so the module is used alone, without runner,
        // schematic or proxy.
        VCTLNumericIOModuleComponent module;
        module.VsetUIRange (c.uiMin, c.uiMax, 1.0);
        module.VsetDSPRange (c.dspMin, c.dspMax);
        EXPECT_EQ (module.VmapToRaw (c.value), c.raw) << c.uiMin << ".." << c.uiMax << " " << c.value;
        EXPECT_EQ (module.VmapFromRaw (c.back), c.backValue) << c.uiMin << ".." << c.uiMax << " " << c.back;
    }
}

TEST_F (VCTLIOModulesTest, WithoutAProxyNothingIsWrittenOrReported)
{
    // The module is left unbound, so the runner counts no proxy for it.
    auto* module = io<VCTLNumericIOModuleComponent> (VCTLTypes::numericIO, N, {}, false);
    EXPECT_EQ (runner->VgetBoundProxyCount(), 0);
    EXPECT_EQ (module->VgetBoundProxy(), nullptr);
    set (0, 5.0);
    EXPECT_TRUE (pass().isEmpty());
    EXPECT_FALSE (valid (0));
    // The pass must use up the pending input even with nowhere to send it, or the module would ask
    // to be run again in every pass.
    EXPECT_FALSE (module->VisProcessPending());
}

TEST_F (VCTLIOModulesTest, BinaryModuleReportsEveryInputButAnUnchangedDeviceValueOnce)
{
    io<VCTLBinaryIOModuleComponent> (VCTLTypes::binaryIO, B);
    auto* p = proxy();
    ASSERT_NE (p, nullptr);

    // A device value: the output and one report, not one in every pass.
    p->VsetProxyValue (ioBytes ("0a0b"));
    // deviceValue() carries only 32-bit integers, so value, online flag and valid mark are set on
    // the proxy directly for bytes.
    p->VsetProxyOnlineFlag (true);
    p->VmarkValueValid();
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0a0b") }));
    EXPECT_TRUE (pass().isEmpty());
    EXPECT_EQ (p->VgetWriteRequestCount(), 0) << "the device's bytes are not handed back";

    set (0, ioBytes ("0102"));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0102") }));
    // The same bytes a second time are reported again. The numeric module stays silent on a
    // repeated input.
    set (0, ioBytes ("0102"));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0102") }));
    EXPECT_EQ (written (p), ioBytes ("0102"));
    // getBinaryData() gives null for a var that holds no bytes, so this is checked before the
    // pointer is followed. The next line compares contents, not addresses.
    ASSERT_NE (out (0).getBinaryData(), nullptr);
    EXPECT_EQ (*out (0).getBinaryData(), *ioBytes ("0102").getBinaryData());

    set (0, 3.5); // no bytes: ignored
    EXPECT_TRUE (pass().isEmpty());
}

TEST_F (VCTLIOModulesTest, StoppingGivesEveryProxyUserCountBack)
{
    auto parameter = ioParameter();
    // The case takes a user count of its own first, so the module's share shows as the step from 1
    // to 2 and its return as the step back to 1.
    auto* held = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (ioDevice, parameter);
    ASSERT_NE (held, nullptr);
    ASSERT_EQ (held->VgetProxyUsers(), 1);

    auto* module = io<VCTLNumericIOModuleComponent> (VCTLTypes::numericIO, N);
    EXPECT_EQ (held->VgetProxyUsers(), 2);
    EXPECT_NE (module->VgetBoundProxy(), nullptr);
    run(); // a second start gives the first run's count back before taking its own
    EXPECT_EQ (held->VgetProxyUsers(), 2);
    runner->Vstop();
    EXPECT_EQ (held->VgetProxyUsers(), 1);
    EXPECT_EQ (module->VgetBoundProxy(), nullptr);
    // Gives back the case's own count, which stopping the runner leaves alone.
    held->VremoveProxyUser();
}

TEST_F (VCTLIOModulesTest, TheProxyValueIsCopiedUnderItsLockWhileAThreadWritesIt)
{
    io<VCTLBinaryIOModuleComponent> (VCTLTypes::binaryIO, B);
    auto* p = proxy();
    ASSERT_NE (p, nullptr);
    // The starting block and those the writer stores are at least 4096 bytes long, so the size
    // check at the end holds whichever of them was copied last.
    p->VsetProxyValue (juce::MemoryBlock (4096, true));
    p->VsetProxyOnlineFlag (true);
    p->VmarkValueValid();

    // Byte values: every copy is a deep copy, so a copy taken outside the lock would
    // read a block the writer is freeing.
    std::atomic<bool> stop { false };
    std::thread writer ([p, &stop]
                        {
                            // Sizes run from 4096 to 4159, so successive blocks differ in length.
                            // The loop ends at the stop flag or after 20000 writes.
                            for (int i = 0; ! stop && i < 20000; ++i)
                                p->VsetProxyValue (juce::MemoryBlock ((size_t) (4096 + i % 64), true));
                        });
    // Nothing is compared in here, because the value seen depends on thread timing. The passes
    // only have to overlap with the writes.
    for (int i = 0; i < 2000; ++i)
        pass();
    stop = true;
    // Joined before the fatal check below: leaving the case with a running std::thread object
    // would terminate the whole test program.
    writer.join();
    ASSERT_NE (out (0).getBinaryData(), nullptr);
    EXPECT_GE (out (0).getBinaryData()->getSize(), (size_t) 4096);
}

//==============================================================================
/**
    Panel controls dropped on the control schematic: a DSP module definition
    "DropGain" in the library with parameter 1 "Mode" (two-state), 2 "Level" (0 to
    1000, one decimal) and 3 "Blob" (binary values).
*/
class VCTLIOModuleFromControlTest : public VCTLIOModulesTest
{
protected:
    void SetUp() override
    {
        VCTLIOModulesTest::SetUp();
        // The attributes the cases rely on are D_MAX and PRECISION of "Level", where raw 1000 with
        // one decimal displays as 100.0, the 0 to 1 range of "Mode", and the value type of "Blob".
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66401\" NAME=\"DropGain\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Mode\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"1\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Level\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1000\" D_STEP=\"1\" PRECISION=\"1\"/>"
            "<DSP_PARAMETER ID=\"3\" NAME=\"Blob\" VT=\"4\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"\" D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"1\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        // Loading returns the definition's id, so the check also shows that the ID attribute was
        // read.
        ASSERT_EQ (definition->VloadXML (element.get()), 66401);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    /** A control bound to the parameters, each with `DESC_NAME` "Own". */
    static std::unique_ptr<VControlBaseComponent> control (std::initializer_list<int> parameters)
    {
        // All parameters become children of a single component, so control ({ 1, 2 }) is one
        // control with two parameters, not two controls.
        juce::String children;
        for (auto p : parameters)
            children << "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"DropGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"0\" A=\"0\" P=\""
                     << p << "\" DESC_NAME=\"Own\"/>";
        auto element = juce::parseXML ("<COMPONENT>" + children + "</COMPONENT>");
        auto result = std::make_unique<VControlBaseComponent>();
        result->VobjectInitialize();
        // The null test comes first, so a failed parse is reported without being dereferenced. A
        // fatal check is not possible in a function that returns a value.
        EXPECT_TRUE (element != nullptr && result->VloadXML (*element));
        return result;
    }
};

TEST_F (VCTLIOModuleFromControlTest, TheParameterDecidesTheKindAndTheControlTheRange)
{
    struct Case { int parameter; int32_t type; };
    const Case cases[] = { { 3, VCTLTypes::binaryIO }, { 1, VCTLTypes::logicIO }, { 2, VCTLTypes::numericIO } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        auto dropped = control ({ c.parameter });
        auto module = VCTLIOModuleComponent::VcreateFromControl (dropped.get(), schematic.get());
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (module->VgetObjectTypeID(), c.type);
        // The schematic is already the module's parent although it does not list the module among
        // its children, as the child count after the loop shows.
        EXPECT_EQ (module->VgetParent(), schematic.get());
        EXPECT_TRUE (module->VcanBindControl (dropped.get()));
        auto* reference = module->VgetParameterReference();
        ASSERT_NE (reference, nullptr);
        EXPECT_EQ (reference->VgetParamID(), c.parameter);
        // Described by where the parameter lives, not by the control's own text.
        EXPECT_EQ (module->VgetReferenceDescription(), dropped->VgetParameterInfoText());
        EXPECT_NE (module->VgetReferenceDescription(), "Own");
    }
    EXPECT_EQ (schematic->VgetChildCount(), 0) << "the editor adds the module itself";

    auto level = control ({ 2 });
    // Separates the two sources of the ranges. The control's 800 shows with one decimal as 80.0
    // and becomes the UI maximum, while the raw maximum stays at the parameter's 1000. The raw
    // step of 1 becomes 0.1 in the same way.
    level->VsetControlMaxValue (800);
    auto numeric = VCTLIOModuleComponent::VcreateFromControl (level.get(), schematic.get());
    ASSERT_NE (numeric, nullptr);
    EXPECT_EQ (numeric->VgetUIMax(), 80.0) << "the control's own maximum, displayed";
    EXPECT_EQ (numeric->VgetUIMin(), 0.0);
    EXPECT_EQ (numeric->VgetUIStep(), 0.1);
    EXPECT_EQ (numeric->VgetDSPMax(), 1000) << "the parameter's raw maximum";
    EXPECT_EQ (numeric->VgetDSPMin(), 0);

    auto mode = control ({ 1 });
    auto logic = VCTLIOModuleComponent::VcreateFromControl (mode.get(), schematic.get());
    ASSERT_NE (logic, nullptr);
    EXPECT_EQ (logic->VgetUIMax(), 1.0);
    EXPECT_EQ (logic->VgetDSPMin(), 0);
    EXPECT_EQ (logic->VgetDSPMax(), 1);
    EXPECT_FALSE (logic->VcanBindControl (level.get())) << "a logic module takes two-state controls only";
    // A refused copy must leave the range as it was, so the raw maximum is still 1 afterwards and
    // not the 1000 of "Level".
    EXPECT_FALSE (logic->VcopyRangeFromControl (level.get()));
    EXPECT_EQ (logic->VgetDSPMax(), 1);
}

TEST_F (VCTLIOModuleFromControlTest, AControlOfTwoParametersMakesNoModule)
{
    auto both = control ({ 1, 2 });
    // Makes sure both parameters were loaded, so that the null result below comes from their
    // number and not from an unreadable control.
    ASSERT_EQ (both->VgetNumParameterIDs(), 2);
    EXPECT_EQ (VCTLIOModuleComponent::VcreateFromControl (both.get(), schematic.get()), nullptr);
    EXPECT_EQ (VCTLIOModuleComponent::VcreateFromControl (nullptr, schematic.get()), nullptr);
    EXPECT_EQ (schematic->VgetChildCount(), 0);
    // A refused creation must leave no trace in the schematic, neither a child nor a modified
    // mark.
    EXPECT_FALSE (schematic->VisModified());
}
