// The bindings of a control to its parameter, one per family, as the factory makes
// them: the ranges and the device values each family derives, what a missing or
// foreign parameter leaves, and which bindings may read.
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VParameterBindingFactory.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test a definition library holding just the "BindGain" module, and a log capture for
// the error lines the factory writes. The library manager is one shared instance, so it is emptied
// both before and after a test; otherwise definitions would leak from one test into the next.
class VParameterBindingTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so its folder is there for the whole life
        // of the log capture.
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        auto& manager = VDefinitionLibraryManager::VgetInstance();
        manager.VclearAllLibraries();
        // The range is in raw steps with one decimal: -600 to 120 means -60.0 to 12.0 dB, and the
        // default -100 means -10.0 dB.
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66302\" NAME=\"BindGain\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"1\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"-100\" D_MIN=\"-600\""
            " D_MAX=\"120\" D_STEP=\"5\" PRECISION=\"1\" UNIT=\"dB\"/></DEFINITION>");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // no test works with a half-filled library.
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        // Loading returns the ID it read, so this comparison also proves that the XML was
        // accepted.
        ASSERT_EQ (definition->VloadXML (element.get()), 66302);
        // Ownership moves to the library here; the local pointer is null afterwards.
        ASSERT_TRUE (manager.VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    void TearDown() override
    {
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    // Drops the factory's module type flag; a test that needs the flag calls Vbind itself. The
    // binding works on the caller's object, so the parameter has to outlive it.
    static std::unique_ptr<VParameterBinding> bind (int32_t family, VDSPParameterID& parameter)
    {
        bool moduleTypeOne = false;
        return VParameterBindingFactory::Vbind (family, parameter, moduleTypeOne);
    }

    // Fills the parameter so that it refers to the fixture's module by name; SetUp must have
    // registered that definition before a binding can find it.
    static void loadGain (VDSPPeloraParameterID& parameter)
    {
        auto element = juce::parseXML ("<DSP_CONTROL DSP_TYPE=\"0\" MN=\"BindGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"1\""
                                       " C=\"0\" A=\"0\" P=\"1\"/>");
        // The && stops at a null element, so the dereference on its right is reached only after a
        // successful parse.
        EXPECT_TRUE (element != nullptr && parameter.VloadXML (*element));
    }

    // Held by pointer so that capturing starts in SetUp and ends at a fixed point in TearDown,
    // before the base class cleans up.
    std::unique_ptr<VLogCapture> log;
};
} // namespace

TEST_F (VParameterBindingTest, ProtocolFamiliesMapTheControlRangeOntoTheRawRange)
{
    // Control range 0..100 onto raw 0..255 with one decimal: 50 goes out as 127
    // (truncated) and the raw end comes back as the control's end.
    VDSP3rdPartyParameterID third;
    VDSPGenericParameterID generic, lua;
    bool changed = false;
    third.VsetDSPMin (0, changed);
    third.VsetDSPMax (255, changed);
    third.VsetDSPDecimal (1, changed);
    third.VsetDSPUnit ("%");
    // Both objects have the same class and settings; only the family code passed to bind() makes
    // one a generic and the other a Lua driver binding.
    for (auto* g : { &generic, &lua })
    {
        g->VsetDSPMin (0, changed);
        g->VsetDSPMax (255, changed);
        g->VsetDSPDecimal (1, changed);
        g->VsetDSPUnit ("%");
    }
    struct Case
    {
        int32_t family;
        VDSPParameterID* parameter;
        bool takesText;
    };
    const Case cases[] = { { VParameterBinding::thirdPartyFamily, &third, false },
                           { VParameterBinding::genericFamily, &generic, true },
                           { VParameterBinding::luaDriverFamily, &lua, true } };
    // Minimum 0, maximum 100 and step 10, in the control's own units.
    const VBindingRange own { 0, 100, 10, true };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family);
        auto binding = bind (c.family, *c.parameter);
        ASSERT_NE (binding, nullptr);
        EXPECT_EQ (binding->VgetFamily(), c.family);
        EXPECT_TRUE (binding->VholdsParameter (c.parameter));
        EXPECT_EQ (binding->VgetDefinition(), nullptr);
        EXPECT_EQ (binding->VtakesTextAndDoubles(), c.takesText);
        EXPECT_FALSE (binding->VtakesBytes());

        VBoundValue value;
        // 50 * 255 / 100 is 127.5, cut to 127. The text and the display value come from the
        // control value 50 with one decimal, not from the raw 127.
        binding->VstoreUserValue (50, own, value);
        EXPECT_EQ (value.current, 50);
        EXPECT_EQ (value.var, juce::var (127));
        EXPECT_EQ (value.text, "5.0%");
        EXPECT_DOUBLE_EQ (value.display, 5.0);

        // The reverse path: raw 255 becomes control value 100, while var keeps the raw number as
        // the device sent it.
        ASSERT_TRUE (binding->VreadDeviceValue (255, own, value));
        EXPECT_EQ (value.current, 100);
        EXPECT_EQ (value.var, juce::var (255));

        // Snapping goes down to the step below, not to the nearest one: 47 gives 40, where
        // rounding would give 50.
        EXPECT_EQ (binding->VsnapToStep (47, own), 40);
        EXPECT_EQ (binding->VsnapToStep (100, own), 100);
        EXPECT_EQ (binding->VgetParameterMaximum (own), 255);
        EXPECT_EQ (binding->VgetControlMaximum (own), 100);
        // One decimal means a factor of ten, so 2.5 becomes 25. The second argument is the
        // fallback for a binding that cannot convert, and is not used here.
        EXPECT_EQ (binding->VtoRawValue (2.5, 0), 25);
        EXPECT_TRUE (binding->VacceptsRawValue (100, own));
        // Acceptance is judged by the control's maximum of 100: 101 is refused although it lies
        // within the raw range 0..255.
        EXPECT_FALSE (binding->VacceptsRawValue (101, own));
    }
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
}

TEST_F (VParameterBindingTest, EachFamilyDecidesWhatItReadsAndWhichRangeItShares)
{
    VDSP3rdPartyParameterID third;
    VDSPGenericParameterID generic, lua;
    bool changed = false;
    // The families gate reading differently: the third-party parameter has a read switch, the
    // other two go by their read message ID, where 4 permits reading and 0 does not.
    third.VsetReadEnable (false, changed);
    third.VsetPeriodicRead (true);
    generic.VsetReadMsgID (4, changed);
    generic.VsetPeriodicRead (true);
    lua.VsetReadMsgID (0, changed);
    lua.VsetPeriodicRead (true);
    lua.VsetDSPMin (0, changed);
    lua.VsetDSPMax (10, changed);

    auto thirdBinding = bind (VParameterBinding::thirdPartyFamily, third);
    auto genericBinding = bind (VParameterBinding::genericFamily, generic);
    auto luaBinding = bind (VParameterBinding::luaDriverFamily, lua);
    EXPECT_FALSE (thirdBinding->VmayRead (true));
    // The generic binding may read even when passed false, while the other two refuse even when
    // passed true.
    EXPECT_TRUE (genericBinding->VmayRead (false));
    EXPECT_FALSE (luaBinding->VmayRead (true));
    // The periodic flag is reported separately from the permission to read: it stays true here
    // although reading is switched off.
    EXPECT_TRUE (thirdBinding->VisPeriodicReadEnabled());
    EXPECT_TRUE (genericBinding->VisPeriodicReadEnabled());
    // The flag was set on the Lua parameter just as on the others, yet its binding reports no
    // periodic reading.
    EXPECT_FALSE (luaBinding->VisPeriodicReadEnabled());

    // An unset control range takes the raw range of a third-party or generic
    // parameter; a Lua driver's raw range follows the control's instead.
    int32_t low = 0, high = 0;
    EXPECT_TRUE (genericBinding->VgetDeviceRange (low, high));
    EXPECT_FALSE (luaBinding->VgetDeviceRange (low, high));
    EXPECT_FALSE (genericBinding->VsyncDeviceRange ({ -5, 50, 1, true }));
    // A true result means the parameter itself was rewritten: its raw range 0..10 becomes -5..50,
    // as the next two checks read from the object.
    EXPECT_TRUE (luaBinding->VsyncDeviceRange ({ -5, 50, 1, true }));
    EXPECT_EQ (lua.VgetDSPMax(), 50);
    EXPECT_EQ (lua.VgetDSPMin(), -5);
}

TEST_F (VParameterBindingTest, DefinitionFamilyNarrowsTheRangeAndStartsFromTheDefault)
{
    VDSPPeloraParameterID parameter;
    loadGain (parameter);
    bool moduleTypeOne = false;
    // Calls the factory directly because bind() would discard the module type flag checked below.
    auto binding = VParameterBindingFactory::Vbind (VParameterBinding::processorFamily, parameter, moduleTypeOne);
    ASSERT_NE (binding->VgetDefinition(), nullptr);
    EXPECT_TRUE (moduleTypeOne);

    // The tighter limit wins at each end: the definition's -600 over the far lower own minimum,
    // and the own 60 over the definition's 120. The own step 2 gives way to the definition's 5.
    const VBindingRange own { -2147483647, 60, 2, false };
    EXPECT_EQ (binding->VgetControlMinimum (own), -600);
    EXPECT_EQ (binding->VgetControlMaximum (own), 60);
    EXPECT_EQ (binding->VgetControlStep (own), 5);
    // Snapping goes towards the lower end for negative values too, so -7 becomes -10, not -5.
    EXPECT_EQ (binding->VsnapToStep (-7, own), -10);
    EXPECT_EQ (binding->VsnapToStep (100, own), 100); // beyond the end: unchanged

    VBoundValue value;
    binding->VresetValue (own, value);
    EXPECT_EQ (value.current, -100);
    // The text of a bound value carries no unit here, whereas VgetValueText without a name list
    // appends "dB".
    EXPECT_EQ (value.text, "-10.0");
    EXPECT_EQ (binding->VgetValueText (-100, nullptr), "-10.0dB");
    // The value serves as index into the names, so 1 picks the second entry in place of a
    // formatted number.
    const juce::StringArray names { "", "One" };
    EXPECT_EQ (binding->VgetValueText (1, &names), "One");

    // Out of the narrowed range the device value stays as it was.
    juce::var device (3);
    // 7.0 becomes raw 70, above the narrowed maximum 60 though within the definition's 120, so
    // device keeps its 3. The 5.0 below becomes 50 and is written.
    binding->VtoDeviceValue (7.0, own, device);
    EXPECT_EQ (device, juce::var (3));
    binding->VtoDeviceValue (5.0, own, device);
    EXPECT_EQ (device, juce::var (50));
}

TEST_F (VParameterBindingTest, MissingOrForeignParametersLeaveTheUnboundBinding)
{
    VDSP3rdPartyParameterID third;
    VDSPGrenmoorParameterID platform;
    VDSPPeloraParameterID unknownModule;
    loadGain (unknownModule);
    // Renamed after loading, so the parameter is otherwise complete and only the search for its
    // definition fails.
    unknownModule.VsetModuleDefinitionName ("NoSuchModule");
    struct Case
    {
        int32_t family;
        VDSPParameterID* parameter;
        // Null means that the case must not log any error line.
        const char* logged;
    };
    // Three cases pass a parameter of another family's class. The last two pass the right class
    // but have nothing to bind to, and of these only the platform one logs an error.
    const Case cases[] = {
        { VParameterBinding::genericFamily, &third, "Error obtaining 3rd party parameter cache" },
        { VParameterBinding::luaDriverFamily, &third, "Error obtaining 3rd party parameter cache" },
        { VParameterBinding::thirdPartyFamily, &platform, "Error obtaining 3rd party parameter cache" },
        { VParameterBinding::platformFamily, &platform, "Error obtaining Grenmoor parameter cache" },
        { VParameterBinding::processorFamily, &unknownModule, nullptr },
    };
    const VBindingRange own { 0, 10, 1, true };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family);
        // Several cases expect the same message, so a line left by the previous case would hide a
        // missing one.
        log->clear();
        auto binding = bind (c.family, *c.parameter);
        // Even an unbound binding reports the family that was asked for, and the factory returns
        // an object rather than null, so callers can use it without a check.
        EXPECT_EQ (binding->VgetFamily(), c.family);
        EXPECT_EQ (binding->VgetDefinition(), nullptr);
        EXPECT_FALSE (binding->VholdsParameter (c.parameter));
        if (c.logged != nullptr)
            EXPECT_TRUE (log->contains (c.logged)) << log->text();
        else
            EXPECT_FALSE (log->hasErrorLine()) << log->text();

        // Values stay plain integers and nothing converts; the definition families still
        // read from an online device, the protocol families never.
        VBoundValue value;
        binding->VstoreUserValue (7, own, value);
        EXPECT_EQ (value.var, juce::var (7));
        EXPECT_TRUE (value.text.isEmpty());
        EXPECT_FALSE (binding->VreadDeviceValue (3, own, value));
        // With no parameter to supply the decimals, the fallback 9 comes back instead of a
        // converted 2.0.
        EXPECT_EQ (binding->VtoRawValue (2.0, 9), 9);
        EXPECT_EQ (binding->VmayRead (true), c.family == VParameterBinding::processorFamily || c.family == VParameterBinding::platformFamily);
    }
}

TEST_F (VParameterBindingTest, EachFamilyHoldsItsOwnKindOfParameterID)
{
    // The temporary pointer lives until the end of the whole expression, so the object still
    // exists while the cast examines it. The plain numbers tie each class to its family code.
    EXPECT_NE (dynamic_cast<VDSPPeloraParameterID*> (VParameterBindingFactory::VcreateParameterID (1).get()), nullptr);
    EXPECT_NE (dynamic_cast<VDSP3rdPartyParameterID*> (VParameterBindingFactory::VcreateParameterID (2).get()), nullptr);
    EXPECT_NE (dynamic_cast<VDSPGenericParameterID*> (VParameterBindingFactory::VcreateParameterID (3).get()), nullptr);
    // Codes 3 and 4 create the same class, so the object alone does not tell a generic from a Lua
    // driver parameter.
    EXPECT_NE (dynamic_cast<VDSPGenericParameterID*> (VParameterBindingFactory::VcreateParameterID (4).get()), nullptr);
    EXPECT_NE (dynamic_cast<VDSPGrenmoorParameterID*> (VParameterBindingFactory::VcreateParameterID (5).get()), nullptr);
    // The first code past the known families yields null, so a caller with an unchecked code has
    // to test the result.
    EXPECT_EQ (VParameterBindingFactory::VcreateParameterID (6), nullptr);
}
