/*
 * Exercises the base class of the panel controls from loading to web export, mostly on controls
 * built from XML snippets. Their DSP_CONTROL children address a module definition that SetUp puts
 * in the shared library, from which ranges, units and defaults come. Online, a sent value goes to
 * the control's proxies, whose request counters the tests read. Offline, it goes to the bound
 * module's current values and from there to the controls with the same parameter key. Libraries,
 * proxy manager and processor pool are shared by the whole process, so teardown order matters.
 */
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "compiler/modules/VDSPValue.h"
#include "compiler/modules/VModulePreset.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlComponentListener.h"
#include "core/VAddressUtil.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/object/VFailingOutputStream.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "protocols/VGenericProtocolDefinitionLibrary.h"
#include "core/VSystemSettings.h"
#include "support/VScriptedPromptService.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/params/VGraphControlParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

/** A control whose protected seams a test reaches. */
class VPanelTestControl : public VControlBaseComponent
{
public:
    using VControlBaseComponent::vsetOnlineMode;
};

namespace
{
// Must equal the ID attribute of the definition in SetUp, which compares the ID returned by
// loading that element with this constant. Web export tests also give it to controls as their
// object type.
constexpr int32_t panelGainModuleType = 66301;

/** A parameter kind no proxy can be made for. */
class VForeignParameterID : public VDSPParameterID
{
};

/** Records what a control tells its views. */
struct VRecordingControlListener : public VControlComponentListener
{
    // Keeps each reported state rather than just the last, so comparing with a list of one entry
    // also proves that the change was announced once.
    void VcontrolOnlineStateChanged (VControlBaseComponent*, bool usable) override { states.add (usable); }
    void VcontrolValueChanged (VControlBaseComponent*) override { ++valueChanges; }

    juce::Array<bool> states;
    int valueChanges = 0;
};

/** A `DSP_CONTROL` child naming a parameter of the test module on device 77. */
juce::String dspChild (int parameter, int channel = 0, int aux = 0, const juce::String& module = "PanelGain")
{
    // The four varying values match the arguments of VDSPValue::VmakeKey, whose first argument is
    // the module type MT. Parameter 1 on channel 1 thus has the key (3, 1, 0, 1). MID is 3 as
    // well, but it is the module's ID and plays no part in that key.
    return "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"" + module + "\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\""
         + juce::String (channel) + "\" A=\"" + juce::String (aux) + "\" P=\"" + juce::String (parameter) + "\"/>";
}
} // namespace

/**
    A fresh data folder, the log captured and a DSP module definition "PanelGain" in
    the library: parameter 1 Gain (per channel, 0 to 100 in steps of 5, default 20,
    unit "dB"), parameter 2 Level (per channel, 0 to 100 with one decimal), parameter
    3 Meter (module type 1, `NON_CURRENT_VALUE_PARAM`) and parameter 4 Mode (value
    labels, one of which holds characters XML reserves).
*/
class VControlBaseComponentTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        // The library manager is one instance for the whole process. Clearing it first keeps
        // definitions of an earlier test from meeting the one added below.
        manager().VclearAllLibraries();
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66301\" NAME=\"PanelGain\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"20\" D_MIN=\"0\" D_MAX=\"100\" D_STEP=\"5\" UNIT=\"dB\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Level\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"100\" D_STEP=\"1\" PRECISION=\"1\"/>"
            "<DSP_PARAMETER ID=\"3\" NAME=\"Meter\" MODTYPE=\"1\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" NON_CURRENT_VALUE_PARAM=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"4\" NAME=\"Mode\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"0\""
            " MAP_STR=\"TRUE\" STR_0=\"a&lt;b\" STR_1=\"&quot;x&quot;\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        // Loading returns the ID found in the element, so this also catches an ID that no longer
        // matches the constant.
        ASSERT_EQ (definition->VloadXML (element.get()), panelGainModuleType);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    void TearDown() override
    {
        // Controls go first because they refer to modules and proxies. The processor pool must be
        // gone before the proxy manager, as a write still running on a worker would otherwise use
        // a proxy that is being deleted. The definitions are cleared last of the shared state,
        // once no control or module is left to refer to them.
        controls.clear();
        modules.clear();
        VProxyProcessorPool::VdeleteInstance(); // waits for the proxies' running writes
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A control loaded from a `COMPONENT` element with these attributes and children. */
    VPanelTestControl* load (const juce::String& attributes, const juce::String& children = {}, bool expectLoaded = true)
    {
        // Both strings are pasted in unchanged, so callers write them already escaped for XML,
        // such as &lt; for a less-than sign.
        auto element = juce::parseXML ("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        EXPECT_NE (element, nullptr) << attributes;
        // The fixture owns the control, and the returned pointer stays good until TearDown. It is
        // returned after an expected load failure too, so tests can go on to look at the log.
        auto* control = controls.add (new VPanelTestControl());
        control->VobjectInitialize();
        EXPECT_EQ (control->VloadXML (*element), expectLoaded) << attributes << children;
        return control;
    }

    /** The module placed in a design: two channels, its current values built. */
    VDSPModuleComponent* makeModule()
    {
        // The type ID is set before initialisation, and the group count before the value list is
        // built. The list then has entries for channels 0 and 1, each Gain starting at its default
        // of 20.
        auto* module = modules.add (new VDSPModuleComponent());
        module->VsetObjectTypeID (panelGainModuleType);
        module->VobjectInitialize();
        module->VsetInputGroupCount (2);
        module->vreGenerateCurrentValueList (true, false, 0, 0);
        EXPECT_NE (module->VgetCurrentValueList(), nullptr);
        return module;
    }

    /** The attributes a control writes after those of its expandable part. */
    static juce::String controlAttributes (VControlBaseComponent& control, void* context = nullptr)
    {
        // Writes the attributes twice, once in full and once from the base class alone, and
        // returns what follows the common start. An empty result means that the control added
        // nothing of its own. The context is passed to the full write only, so the parameter
        // details appear in the result when it asks for them.
        juce::MemoryOutputStream all, base;
        EXPECT_TRUE (control.VsaveXMLAttribute (all, context, nullptr));
        EXPECT_TRUE (control.VExpandableComponent::VsaveXMLAttribute (base, nullptr, nullptr));
        EXPECT_TRUE (all.toString().startsWith (base.toString()));
        return all.toString().substring (base.toString().length());
    }

    static juce::String save (VControlBaseComponent& control)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (control.VsaveXML (out, 0, nullptr, nullptr));
        return out.toString();
    }

    static VDSPProxy* proxyOf (VControlBaseComponent& control, int index = 0)
    {
        // Returns null for an index without a proxy, so a test can assert on it before use.
        const auto& proxies = control.VgetDSPProxies();
        return juce::isPositiveAndBelow (index, (int) proxies.size()) ? proxies[(size_t) index] : nullptr;
    }

    /** The value the proxy was last asked to write, or -999 without a write. */
    static int lastWrite (VDSPProxy* proxy)
    {
        // -999 lies outside the values the tests send, so a missing write cannot pass for a
        // written value.
        return proxy != nullptr && proxy->VgetWriteRequestCount() > 0 ? (int) proxy->VgetLastWrittenValue() : -999;
    }

    std::unique_ptr<VLogCapture> log;
    juce::OwnedArray<VPanelTestControl> controls;
    juce::OwnedArray<VDSPModuleComponent> modules;
};

//==============================================================================
// XML

TEST_F (VControlBaseComponentTest, ElementWithoutFlagsLoadsDefaultsAndSavesNoControlAttribute)
{
    auto* control = load ("");
    EXPECT_EQ (control->VgetControlType(), VControlBaseComponent::dspControl);
    EXPECT_TRUE (control->VgetShowUnit());
    EXPECT_EQ (control->VgetMaxValue(), VControlBaseComponent::notSetMaximum);
    EXPECT_EQ (control->VgetMinValue(), VControlBaseComponent::notSetMinimum);
    // An unset step uses the marker of an unset maximum, not one of its own.
    EXPECT_EQ (control->VgetStepValue(), VControlBaseComponent::notSetMaximum);
    EXPECT_EQ (control->VgetFixedValue(), -1);
    // With the mask applied on both sides, the check fails if even one of the control flags is
    // clear after loading an empty element.
    EXPECT_EQ (control->VgetFlags() & VControlBaseComponent::controlFlags, VControlBaseComponent::controlFlags);
    EXPECT_EQ (controlAttributes (*control), juce::String());

    // A minimum of -2147483647 is the unset marker and is not written back.
    EXPECT_EQ (controlAttributes (*load ("MIN=\"-2147483647\" SHOW_UNIT=\"false\"")), juce::String());
    EXPECT_TRUE (controls.getLast()->VgetShowUnit()) << "only \"FALSE\" turns the unit off";
    EXPECT_FALSE (load ("SHOW_UNIT=\"FALSE\"")->VgetShowUnit());
    EXPECT_EQ (controlAttributes (*controls.getLast()), " SHOW_UNIT=\"FALSE\"");
}

TEST_F (VControlBaseComponentTest, TypeFlagsReadTrueOrOneAndSaveAsTrue)
{
    // The types are given as plain numbers: 1 is the DSP control that an element without flags
    // yields. The cases also fix three less obvious rules. 3RD_PARTY is read but saved under the
    // other spelling, lower-case "true" does not count, and GENERIC wins over GRENMOOR when both
    // are set, after which only GENERIC is saved.
    struct Case { const char* attributes; int type; const char* saved; };
    const Case cases[] = {
        { "THIRD_PARTY=\"TRUE\"", 2, " THIRD_PARTY=\"TRUE\"" },
        { "3RD_PARTY=\"1\"", 2, " THIRD_PARTY=\"TRUE\"" },
        { "GENERIC=\"1\"", 3, " GENERIC=\"TRUE\"" },
        { "GENERIC=\"true\"", 1, "" },
        { "LUA_DRIVER=\"TRUE\"", 4, " LUA_DRIVER=\"TRUE\"" },
        { "GRENMOOR=\"TRUE\" GENERIC=\"TRUE\"", 3, " GENERIC=\"TRUE\"" },
        { "GRENMOOR=\"TRUE\"", 5, " GRENMOOR=\"TRUE\"" },
    };
    for (const auto& c : cases)
    {
        auto* control = load (c.attributes);
        EXPECT_EQ (control->VgetControlType(), c.type) << c.attributes;
        EXPECT_EQ (controlAttributes (*control), c.saved) << c.attributes;
    }
}

TEST_F (VControlBaseComponentTest, TextAttributesAreEscapedOnWritingAndReadBackUnchanged)
{
    auto* control = load ("GENERIC=\"TRUE\" MAX=\"50\" CTRL_DESC=\"a&quot;&lt;b\"");
    ASSERT_EQ (control->VgetControlDescription(), "a\"<b");
    EXPECT_EQ (controlAttributes (*control), " GENERIC=\"TRUE\" MAX=\"50\" CTRL_DESC=\"a&quot;&lt;b\"");

    // Parsing the saved element again shows that the escaped text is read back as the same four
    // characters.
    auto again = juce::parseXML (save (*control));
    ASSERT_NE (again, nullptr) << save (*control);
    EXPECT_EQ (again->getStringAttribute ("CTRL_DESC"), "a\"<b");

    // The value labels of the parameter details are escaped as well.
    auto* labelled = load ("", dspChild (4, 255));
    // Without the definition there would be no range and no labels, and the comparison below would
    // fail for a misleading reason.
    ASSERT_NE (labelled->VgetParameterDefinition(), nullptr);
    const auto details = controlAttributes (*labelled, VControlBaseComponent::VparameterDetailsContext());
    EXPECT_EQ (details, " D_MAX=\"1\" D_MIN=\"0\" D_STEP=\"0\" UNIT=\"\" PRECISION=\"0\" MAP_STR=\"TRUE\""
                        " STR_0=\"a&lt;b\" STR_1=\"&quot;x&quot;\"")
        << "a step of 0 lists every value once";
    // The details are a bare run of attributes, so they are wrapped in an element to be parsed.
    auto detailed = juce::parseXML ("<C" + details + "/>");
    ASSERT_NE (detailed, nullptr);
    EXPECT_EQ (detailed->getStringAttribute ("STR_0"), "a<b");
    EXPECT_EQ (controlAttributes (*labelled), juce::String()) << "details only when asked for";
}

TEST_F (VControlBaseComponentTest, ToAllDevicesReadsPairsAndSavesOnlyTheFirstParameter)
{
    // Three device IDs meet two DSP types, and an ID without a type is dropped: device 3
    // disappears. The line break in the type list separates entries just as a blank does, and
    // saving writes blanks. The one DSP_CONTROL child becomes two parameter IDs that address
    // devices 1 and 2 instead of its own device 77.
    auto* control = load ("TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"1 2 3\" ALL_DSP_TYPE=\"1\n2\"", dspChild (1));
    EXPECT_EQ (control->VgetAllDeviceIDs(), (juce::Array<uint64_t> { 1, 2 }));
    ASSERT_EQ (control->VgetNumParameterIDs(), 2);
    EXPECT_EQ (control->VgetParameterID (0)->VgetDevicePhysicalID(), 1u);
    EXPECT_EQ (control->VgetParameterID (1)->VgetDevicePhysicalID(), 2u);
    EXPECT_EQ (controlAttributes (*control), " TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"1 2\" ALL_DSP_TYPE=\"1 2\"");
    // First and last position are equal when there is just one element, but also when there is
    // none, as both are then -1. The next check rules that out.
    EXPECT_EQ (save (*control).indexOf ("<DSP_CONTROL"), save (*control).lastIndexOf ("<DSP_CONTROL"));
    EXPECT_TRUE (save (*control).contains ("<DSP_CONTROL"));
}

TEST_F (VControlBaseComponentTest, ExpansionOverThreeDevicesNamesTheProcessorModuleByDSPType)
{
    auto* control = load ("");
    VDSPPeloraParameterID pattern;
    pattern.VsetModuleDefinitionName ("CPU____0");
    pattern.VsetParamID (1);
    control->VexpandToAllDevices (pattern);
    EXPECT_EQ (control->VgetNumParameterIDs(), 0) << "only a to-all-devices control expands";

    control->VsetToAllDevices (true);
    // Here the missing type is filled in rather than the device dropped: the third device has none
    // and is treated as type 0. Type 1 turns the module name into MARCPU_0, while type 0 leaves
    // CPU____0.
    control->VsetAllDevices ({ 10, 11, 12 }, { 1, 0 });
    control->VexpandToAllDevices (pattern);
    ASSERT_EQ (control->VgetNumParameterIDs(), 3);
    const char* names[] = { "MARCPU_0", "CPU____0", "CPU____0" };
    const int types[] = { 1, 0, 0 };
    for (int i = 0; i < 3; ++i)
    {
        auto* id = dynamic_cast<VDSPPeloraParameterID*> (control->VgetParameterID (i));
        ASSERT_NE (id, nullptr);
        EXPECT_EQ (id->VgetModuleDefinitionName(), names[i]) << i;
        EXPECT_EQ (id->VgetDSPType(), types[i]) << i;
        EXPECT_EQ (id->VgetDevicePhysicalID(), (uint64_t) (10 + i));
        // Each expanded ID must also be in the control's key set, which is what lets a change of
        // that parameter find the control.
        EXPECT_EQ (control->VgetParameterKeys().count ((uint32_t) id->VgetParameterHash()), 1u);
    }
}

TEST_F (VControlBaseComponentTest, GraphRecordsKeepTheFirstOfATypeAndTheLoudspeakerGraphNeedsFreeSlots)
{
    // Reused below as one of the graphs that stand in the way of a loudspeaker graph.
    const juce::String graph5 = "<GRAPH_CONTROL GRAPH_TYPE=\"5\" GRAPH_MODULE_ID=\"4\" GRAPH_FREQ_PARAM_ID=\"2\"/>";
    auto* control = load ("", graph5 + "<GRAPH_CONTROL GRAPH_TYPE=\"5\" GRAPH_MODULE_ID=\"9\"/>");
    ASSERT_NE (control->VgetGraphControl (5), nullptr);
    // Module 4 comes from the first record. The second record, with module 9, is logged and
    // dropped, and the load as a whole still succeeds.
    EXPECT_EQ (control->VgetGraphControl (5)->VgetModuleID(), 4);
    EXPECT_TRUE (log->contains ("VControlBaseComponent->VloadXML: Duplicate graph type definition ID:5"));

    // A loudspeaker graph fills slots 0, 5 and 6 from the element itself.
    auto* speaker = load ("GRAPH_TYPE=\"100\" MOD_DEF_NAME=\"SPK\" DEVICE_PERM_ID=\"-2\"");
    for (int slot : { 0, 5, 6 })
    {
        ASSERT_NE (speaker->VgetGraphControl (slot), nullptr) << slot;
        EXPECT_EQ (speaker->VgetGraphControl (slot)->VgetGraphType(), slot);
        EXPECT_EQ (speaker->VgetGraphControl (slot)->VgetModuleDefinitionName(), "SPK");
        // DEVICE_PERM_ID ends up as the module ID of the graph. The cast compares the low 16 bits
        // as a signed number, so -2 matches even where it is held as 65534.
        EXPECT_EQ ((int16_t) speaker->VgetGraphControl (slot)->VgetModuleID(), -2);
    }
    // Types 5 and 0 occupy slots that the loudspeaker graph fills itself. Type 7 blocks it as
    // well, although it is not one of the three slots checked above, and in each case the whole
    // load is refused.
    for (const auto& taken : { graph5, juce::String ("<GRAPH_CONTROL GRAPH_TYPE=\"0\"/>"), juce::String ("<GRAPH_CONTROL GRAPH_TYPE=\"7\"/>") })
    {
        log->clear();
        load ("GRAPH_TYPE=\"100\" MOD_DEF_NAME=\"SPK\"", taken, false);
        EXPECT_TRUE (log->contains ("VControlBaseComponent->VloadXML: Error loading BorConsole LoudSpeaker Graph ID: Duplicate ID")) << taken;
    }
}

TEST_F (VControlBaseComponentTest, CloneCopiesSettingsAndOwnsItsParametersAndGraphs)
{
    // Not handed to the fixture's array, because this object is deleted halfway through the test.
    auto* original = new VPanelTestControl();
    original->VobjectInitialize();
    auto element = juce::parseXML ("<COMPONENT MAX=\"80\" STEP=\"10\" CTRL_DESC=\"Main\" USE_AUX=\"TRUE\">" + dspChild (1, 1)
                                   + "<GRAPH_CONTROL GRAPH_TYPE=\"2\" GRAPH_MODULE_ID=\"4\"/></COMPONENT>");
    ASSERT_TRUE (original->VloadXML (*element));

    auto* clone = controls.add (new VPanelTestControl());
    clone->VobjectInitialize();
    original->VobjectClone (clone, true);
    // From here on, a parameter ID or graph record that the clone merely shared would be a
    // dangling pointer, so the checks below work only if the clone has its own.
    delete original;

    EXPECT_EQ (clone->VgetMaxValue(), 80);
    EXPECT_EQ (clone->VgetStepValue(), 10);
    EXPECT_EQ (clone->VgetControlDescription(), "Main");
    EXPECT_TRUE (clone->VgetUseAux());
    ASSERT_EQ (clone->VgetNumParameterIDs(), 1);
    EXPECT_EQ (clone->VgetParameterID (0)->VgetChannelID(), 1);
    // The key set has to be filled in the clone too; without it, updates of the bound parameter
    // would not find the clone.
    EXPECT_EQ (clone->VgetParameterKeys().size(), 1u);
    ASSERT_NE (clone->VgetParameterDefinition(), nullptr);
    ASSERT_NE (clone->VgetGraphControl (2), nullptr);
    EXPECT_EQ (clone->VgetGraphControl (2)->VgetModuleID(), 4);
    EXPECT_TRUE (save (*clone).contains ("<DSP_CONTROL"));

    // Dynamic names carry the own range; clearing resets it and the fixed value.
    auto* other = load ("");
    // Set so that the clearing below has a fixed value to reset.
    clone->VsetFixedValue (3);
    clone->VcloneDynamicDisplayNames (other);
    EXPECT_EQ (other->VgetMaxValue(), 80);
    clone->VclearDynamicDisplayNames();
    EXPECT_EQ (clone->VgetMaxValue(), VControlBaseComponent::notSetMaximum);
    EXPECT_EQ (clone->VgetStepValue(), VControlBaseComponent::notSetMaximum);
    EXPECT_EQ (clone->VgetFixedValue(), -1);
}

//==============================================================================
// Values

TEST_F (VControlBaseComponentTest, SentValuesSnapToTheStepGridWithoutClamping)
{
    // Gain has a step of 5, so 7 becomes 5. A value of 103 lies above the maximum of 100 and is
    // sent as it is. The control's own step of 10 turns 17 into 10, where the definition's step
    // would give 15. An own step of 2 still gives 5 for 7, not 6.
    struct Case { const char* attributes; int sent; int expected; };
    const Case cases[] = {
        { "", 7, 5 }, { "", 0, 0 }, { "", 100, 100 }, { "", 103, 103 },
        { "STEP=\"10\"", 17, 10 }, { "STEP=\"2\"", 7, 5 },
    };
    for (const auto& c : cases)
    {
        auto* control = load (c.attributes, dspChild (1));
        // Sending the value a control already holds writes nothing, so the control is first moved
        // elsewhere: to 50 when 0 is expected, otherwise to 0. The value under test then causes a
        // write of its own.
        control->VupdateNetworkDSPValue (c.expected == 0 ? 50 : 0); // away from the value under test
        ASSERT_TRUE (control->VupdateNetworkDSPValue (c.sent));
        EXPECT_EQ (lastWrite (proxyOf (*control)), c.expected) << c.attributes << " " << c.sent;
        EXPECT_EQ (control->VgetCurrentValue(), c.expected);
    }

    // This is the control of the last case, which now holds 5.
    auto* control = controls.getLast();
    auto* proxy = proxyOf (*control);
    const auto writes = proxy->VgetWriteRequestCount();
    EXPECT_TRUE (control->VupdateNetworkDSPValue (5));
    EXPECT_EQ (proxy->VgetWriteRequestCount(), writes) << "the current value again sends nothing";
    // With forcing on, even an unchanged value is written and the proxy marks the write as forced.
    control->VsetForceValueSend (1);
    EXPECT_TRUE (control->VupdateNetworkDSPValue (5));
    EXPECT_EQ (proxy->VgetWriteRequestCount(), writes + 1);
    EXPECT_TRUE (proxy->VwasLastWriteForced());
}

TEST_F (VControlBaseComponentTest, NetworkDelayReachesTheProxiesOnlyInsideItsRange)
{
    auto* control = load ("NET_DELAY=\"250\"", dspChild (1));
    // The delay is looked at after a send, since sending is what hands it to the proxy. A delay of
    // 250 arrives unchanged; 5000 is out of range and the proxy gets -1 instead.
    control->VupdateNetworkDSPValue (40);
    EXPECT_EQ (proxyOf (*control)->VgetSendDelay(), 250);
    control->VsetNetDelay (5000);
    control->VupdateNetworkDSPValue (45);
    EXPECT_EQ (proxyOf (*control)->VgetSendDelay(), -1);
}

TEST_F (VControlBaseComponentTest, ThirdPartyControlMapsIntoTheDeviceRangeTruncating)
{
    auto* control = load ("THIRD_PARTY=\"TRUE\" MIN=\"0\" MAX=\"100\"",
                          "<THIRD_PARTY_CONTROL IP=\"127.0.0.1\" PORT=\"5000\" DSP_MIN=\"0\" DSP_MAX=\"255\"/>");
    ASSERT_NE (proxyOf (*control), nullptr);
    // 50 of 0 to 100 is 127.5 of 0 to 255, and the fraction is cut off, so 127 is written. The
    // control itself keeps counting in its own range and shows 50.
    ASSERT_TRUE (control->VupdateNetworkDSPValue (50));
    EXPECT_EQ (lastWrite (proxyOf (*control)), 127);
    EXPECT_EQ (control->VgetCurrentValueText(), "50");

    // A value from the device maps back onto the control range.
    control->VsetValueFromVar (255);
    // The other direction: 255 is the top of the device range and becomes the top of the control
    // range, 100.
    EXPECT_EQ (control->VgetCurrentValue(), 100);
    EXPECT_EQ (control->VgetOptionLabel (255), "100");
    // The element has no READ_ENABLE, so the call sends no request. The second control below has
    // it and sends one.
    control->VreadParameterValues();
    EXPECT_EQ (proxyOf (*control)->VgetReadRequestCount(), 0) << "reading is not enabled";

    // Without an own range the control takes the device's, with a step of 1.
    auto* unranged = load ("THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL IP=\"127.0.0.1\" PORT=\"5002\" DSP_MIN=\"-5\" DSP_MAX=\"9\" READ_ENABLE=\"TRUE\"/>");
    // Copies -5 to 9 from the parameter into the control. This changes what would be saved, so the
    // control must be marked as modified.
    unranged->VinitControlRangeFromParameter();
    EXPECT_EQ (unranged->VgetMaxValue(), 9);
    EXPECT_EQ (unranged->VgetMinValue(), -5);
    EXPECT_EQ (unranged->VgetStepValue(), 1);
    EXPECT_TRUE (unranged->VisModified());
    unranged->VreadParameterValues();
    EXPECT_EQ (proxyOf (*unranged)->VgetReadRequestCount(), 1);
}

TEST_F (VControlBaseComponentTest, AProtocolReloadedWhileAControlUsesItsValueTableLeavesTheTableValid)
{
    // A user protocol whose write message takes its values from table 1.
    const auto protocolWithTable = [] (const juce::String& loud)
    {
        // Only the label of the entry for value 40 differs between the definitions made here, so
        // the label a control shows tells which of them its table came from.
        auto protocol = std::make_unique<VGenericProtocolDefinition>();
        auto element = juce::parseXML ("<DEFINITION ID=\"2500001\" NAME=\"Amp\" TRANSPORT=\"1\">"
                                       "<MSG ID=\"1\" NAME=\"Set\" LOOKUP_TABLE=\"1\"/>"
                                       "<VALUE_TABLE TABLE_ID=\"1\"><ENTRY DSP=\"40\" UI=\"4\" DS=\"" + loud + "\"/></VALUE_TABLE>"
                                       "</DEFINITION>");
        EXPECT_EQ (protocol->VloadXML (element.get()), 2500001);
        return std::unique_ptr<VObjectDefinition> (std::move (protocol));
    };
    auto& protocols = manager().VgetGenericProtocolLibrary();
    ASSERT_TRUE (protocols.vaddDefinition (protocolWithTable ("Loud")));

    auto* control = load ("GENERIC=\"TRUE\" MIN=\"0\" MAX=\"10\"",
                          "<GENERIC_CONTROL PROTOCOL=\"2500001\" WRITE_MSG_ID=\"1\" DSP_MIN=\"0\" DSP_MAX=\"100\"/>");
    // Value 40 is found in the table and shown as "Loud". Without a table entry the label would be
    // a number.
    EXPECT_EQ (control->VgetOptionLabel (40), "Loud");

    // The library replaces the protocol (a user edit), then every library is cleared
    // for a reload: the control keeps the table it was bound to until bound again.
    auto replacement = protocolWithTable ("Louder");
    // The library now holds a protocol with "Louder", yet the control must go on answering from
    // the table it was bound to.
    ASSERT_TRUE (manager().VreplaceGenericProtocolDefinition (2500001, replacement));
    EXPECT_EQ (control->VgetOptionLabel (40), "Loud");
    // Clearing removes the replacement as well, and a third protocol with the same ID takes its
    // place. The old table has to stay alive through the control's own binding, as the library no
    // longer holds it.
    manager().VclearAllLibraries();
    ASSERT_TRUE (manager().VgetGenericProtocolLibrary().vaddDefinition (protocolWithTable ("Other")));
    EXPECT_EQ (control->VgetOptionLabel (40), "Loud");
}

TEST_F (VControlBaseComponentTest, DisplayedNumbersConvertByPrecisionInsideTheRange)
{
    auto* control = load ("", dspChild (2));
    ASSERT_NE (control->VgetParameterDefinition(), nullptr);
    // Gives the control a current value that none of the conversions below would produce, so
    // falling back to it can be recognised.
    control->VupdateNetworkDSPValue (30);
    // One decimal means a factor of 10: 5.04 becomes 50.4 and then 50. 10.1 becomes 101, which
    // exceeds 100, so the checked conversion returns the current 30 and the unclamped one returns
    // 101.
    EXPECT_EQ (control->VconvertToRawValue (5.04), 50);
    EXPECT_EQ (control->VconvertToRawValue (10.1), 30) << "beyond D_MAX the current value stays";
    EXPECT_EQ (control->VconvertToRawValueUnclamped (10.1), 101);
    EXPECT_DOUBLE_EQ (control->VconvertToDisplayValue (55), 5.5);
    EXPECT_EQ ((int) control->VconvertToVarValue (2.5), 25);
}

TEST_F (VControlBaseComponentTest, IdenticalByteBlockIsTrueAndSendsNothing)
{
    auto* control = load ("", dspChild (1));
    // The cast is needed because 0xAB does not fit a signed char and a braced list allows no
    // narrowing.
    const char bytes[] = { 1, 2, (char) 0xAB };
    const juce::MemoryBlock block (bytes, sizeof (bytes));
    ASSERT_TRUE (control->VupdateNetworkDSPValue (block));
    auto* proxy = proxyOf (*control);
    EXPECT_EQ (proxy->VgetWriteRequestCount(), 1);
    EXPECT_EQ (control->VgetCurrentValueText(), "01 02 ab");
    // A new block with the same bytes, so the comparison must be by content. The call still
    // reports success, but the write count stays at 1.
    EXPECT_TRUE (control->VupdateNetworkDSPValue (juce::MemoryBlock (bytes, sizeof (bytes))));
    EXPECT_EQ (proxy->VgetWriteRequestCount(), 1);

    // A control without a definition takes neither text nor bytes.
    auto* bare = load ("THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL IP=\"127.0.0.1\" PORT=\"5001\"/>");
    EXPECT_FALSE (bare->VupdateNetworkDSPValue (juce::String ("on")));
    EXPECT_FALSE (bare->VupdateNetworkDSPValue (block));
    EXPECT_FALSE (bare->VupdateNetworkDSPValue (1.5));
    EXPECT_TRUE (log->contains ("VControlBaseComponent->VupdateNetworkDSPValue: Double type not supported other than Generic parameter"));
}

TEST_F (VControlBaseComponentTest, ValueAlreadyHeldTellsNoViewAndTheCacheResetsToTheDefault)
{
    auto* control = load ("", dspChild (1));
    VRecordingControlListener view;
    control->VaddListener (&view);
    // The listener counts changes of the value, not calls: setting what is already held adds
    // nothing.
    control->VsetValueFromVar (control->VgetValueVar());
    EXPECT_EQ (view.valueChanges, 0);
    control->VsetValueFromVar (35);
    EXPECT_EQ (view.valueChanges, 1);
    EXPECT_EQ (control->VgetCurrentValueText(), "35dB");

    // Rebuilding the cache puts the value back to the definition's default, 20, and the number,
    // the raw value and the text must all agree on it.
    control->VupdateDSPParameterCache();
    EXPECT_EQ (control->VgetCurrentValue(), 20);
    EXPECT_EQ ((int) control->VgetValueVar(), 20);
    EXPECT_EQ (control->VgetCurrentValueText(), "20dB");
    control->VsetShowUnit (false);
    // Switching the unit off does not touch the value, so the text has to be derived again from
    // it.
    control->VrefreshValueFromVar();
    EXPECT_EQ (control->VgetCurrentValueText(), "20");
    // One change for 35 and one more for everything since then.
    EXPECT_EQ (view.valueChanges, 2);
    // The listener lives on the stack while the control lives until TearDown, so it has to be
    // taken off before the test returns.
    control->VremoveListener (&view);
}

//==============================================================================
// Binding

TEST_F (VControlBaseComponentTest, OfflineChangeReachesEveryControlOfTheParameterAndNoProxy)
{
    auto* module = makeModule();
    auto* first = load ("", dspChild (1));
    auto* second = load ("", dspChild (1));
    auto* otherChannel = load ("", dspChild (1, 1));
    // Taken before the module is assigned, because assigning it gives up the control's proxies.
    // The object can still be asked for its counters afterwards.
    auto* proxy = proxyOf (*first);
    ASSERT_NE (proxy, nullptr);
    for (auto* control : { first, second, otherChannel })
        control->VassignDSPModuleObject (module);
    EXPECT_EQ (proxy->VgetProxyUsers(), 0) << "offline the proxies are released";
    EXPECT_TRUE (VDSPProxyManager::VisReleaseFlagRaised());
    EXPECT_EQ (second->VgetCurrentValue(), 20) << "bound, the control shows the module's value";

    // 42 is snapped to 40 before it is stored under the key for channel 0. The second control has
    // the same key and follows; the one on channel 1 keeps its default of 20. The proxy's write
    // count staying at 0 shows that the value went no further than the module.
    ASSERT_TRUE (first->VupdateNetworkDSPValue (42));
    juce::var stored;
    ASSERT_TRUE (module->VgetCurrentValue (VDSPValue::VmakeKey (3, 0, 0, 1), stored));
    EXPECT_EQ ((int) stored, 40);
    EXPECT_EQ (second->VgetCurrentValue(), 40);
    EXPECT_EQ (otherChannel->VgetCurrentValue(), 20);
    EXPECT_TRUE (module->VisModified());
    EXPECT_EQ (proxy->VgetWriteRequestCount(), 0);
}

TEST_F (VControlBaseComponentTest, OfflineSendWithoutModuleOrInAnInvalidModeReportsFailure)
{
    auto* control = load ("", dspChild (1));
    // Assigning null switches the control to offline editing without anything to edit. A send then
    // fails, although the control itself takes the new value.
    control->VassignDSPModuleObject (nullptr);
    EXPECT_FALSE (control->VupdateNetworkDSPValue (50));
    EXPECT_TRUE (log->contains ("VControlBaseComponent->VupdateNetworkDSPValue: Error DSP module object null under offline edit mode"));
    EXPECT_EQ (control->VgetCurrentValue(), 50) << "the value is still stored";

    // 7 is not a mode the control knows. It can be set here only because the test class makes the
    // protected setter public.
    control->vsetOnlineMode (7);
    EXPECT_FALSE (control->VupdateNetworkDSPValue (juce::String ("x")));
    EXPECT_TRUE (log->contains ("VControlBaseComponent->VupdateNetworkDSPValue: Invalid Data Value Mode"));
}

TEST_F (VControlBaseComponentTest, RebindingNeverReachesARememberedModuleThatWasDeleted)
{
    auto* module = makeModule();
    auto* control = load ("", dspChild (1));
    control->VassignDSPModuleObject (module);
    // Online the control reports no module, even though one was assigned before.
    control->VgoOnlineWithProxies();
    EXPECT_EQ (control->VgetDSPModule(), nullptr);

    // Deletes the module while the control is online. Assigning null afterwards must not reach
    // back to it, for instance to unregister from it, as that would use freed memory.
    modules.removeObject (module);
    control->VassignDSPModuleObject (nullptr);
    EXPECT_EQ (control->VgetDSPModule(), nullptr);
    EXPECT_FALSE (control->VupdateNetworkDSPValue (60));
}

TEST_F (VControlBaseComponentTest, GoingOnlineWithProxiesFollowsTheProxies)
{
    auto* module = makeModule();
    auto* control = load ("", dspChild (1));
    control->VassignDSPModuleObject (module);
    ASSERT_FALSE (control->VisOnline());

    control->VgoOnlineWithProxies();
    EXPECT_TRUE (control->VisOnline());
    auto* proxy = proxyOf (*control);
    ASSERT_NE (proxy, nullptr);
    // The value is put into the proxy and the callback is made by hand, so the check needs no
    // running message loop.
    proxy->VsetProxyValue (65);
    control->changeListenerCallback (proxy);
    EXPECT_EQ (control->VgetCurrentValue(), 65);
    // 70 lies on the step grid of 5, so the proxy must receive just that number and not the
    // module.
    ASSERT_TRUE (control->VupdateNetworkDSPValue (70));
    EXPECT_EQ (lastWrite (proxy), 70);
}

TEST_F (VControlBaseComponentTest, UsableStateFollowsFlagsAndProxies)
{
    // Two parameters on channels 0 and 1 give a control with two proxies, so the rule for several
    // proxies can be tested one proxy at a time.
    const auto two = dspChild (1, 0) + dspChild (1, 1);
    EXPECT_TRUE (load ("ALWAYS_ONLINE=\"TRUE\"", two)->VisUsable()) << "usable with every device offline";
    // Disabling wins over being always online.
    EXPECT_FALSE (load ("ONLINE_DISABLE=\"TRUE\" ALWAYS_ONLINE=\"TRUE\"", two)->VisUsable());

    auto* plain = load ("", two);
    EXPECT_FALSE (plain->VisUsable());

    auto* toAll = load ("TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"5 6\" ALL_DSP_TYPE=\"0 0\"", dspChild (1));
    VRecordingControlListener view;
    toAll->VaddListener (&view);
    EXPECT_FALSE (toAll->VisUsable());
    // Only the second of the two devices comes online. A control for all devices is content with
    // that and announces the change once.
    proxyOf (*toAll, 1)->VsetProxyOnlineFlag (true);
    toAll->changeListenerCallback (proxyOf (*toAll, 1));
    EXPECT_TRUE (toAll->VisUsable()) << "one device online is enough";
    EXPECT_EQ (view.states, juce::Array<bool> { true });

    // Without to-all-devices every proxy must be online and hold a device value.
    auto* first = proxyOf (*plain, 0);
    // The first proxy is complete, online and holding a device value, but the second is neither
    // yet, so the control stays unusable until the second has both too.
    first->VsetProxyOnlineFlag (true);
    first->VmarkValueValid();
    plain->changeListenerCallback (first);
    EXPECT_FALSE (plain->VisUsable());
    proxyOf (*plain, 1)->VsetProxyOnlineFlag (true);
    proxyOf (*plain, 1)->VmarkValueValid();
    plain->changeListenerCallback (first);
    EXPECT_TRUE (plain->VisUsable());
    toAll->VremoveListener (&view);

    // A parameter whose values are not kept takes no proxy and is never usable online.
    auto* meter = load ("", dspChild (3));
    // Parameter 3 carries NON_CURRENT_VALUE_PARAM in the definition, so loading asks for no proxy.
    EXPECT_TRUE (meter->VgetDSPProxies().empty());
    EXPECT_FALSE (meter->VisUsable());
}

TEST_F (VControlBaseComponentTest, ProxyChangeMessagesReachTheControl)
{
    auto* control = load ("", dspChild (1));
    VRecordingControlListener view;
    control->VaddListener (&view);
    auto* proxy = proxyOf (*control);
    proxy->VsetProxyValue (15);
    // Change messages are delivered asynchronously. Running the dispatch loop for 50 milliseconds
    // lets the proxy's message arrive by the real path, without calling the callback by hand.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (control->VgetCurrentValue(), 15);
    // A lower bound only, because the dispatch loop may deliver more than one change in that time.
    EXPECT_GE (view.valueChanges, 1);
    control->VremoveListener (&view);
}

TEST_F (VControlBaseComponentTest, RemapFailingAtTheSecondParameterKeepsTheFirstProxy)
{
    // The list becomes a good ID, one of a kind without proxies, and another processor ID. Mapping
    // stops at the second, so just the first proxy is held.
    auto* control = load ("", dspChild (1));
    control->VaddDSPParameterID (std::make_unique<VForeignParameterID>());
    control->VaddDSPParameterID (std::make_unique<VDSPPeloraParameterID>());
    // Drops what adding the IDs may have logged, so the message checked below stems from the remap
    // itself.
    log->clear();
    EXPECT_FALSE (control->vremapAllDSPProxy());
    ASSERT_EQ (control->VgetDSPProxies().size(), 1u);
    // One user, not two: mapping again must not claim the same proxy a second time.
    EXPECT_EQ (proxyOf (*control)->VgetProxyUsers(), 1);
    EXPECT_TRUE (log->contains ("VControlBaseComponent::vremapAllDSPProxy: Cannot obtain DSP Proxy"));

    control->VreleaseDSPProxies();
    EXPECT_TRUE (control->VgetDSPProxies().empty());
}

TEST_F (VControlBaseComponentTest, ProxyValueIsCopiedUnderItsLockWhileAThreadWritesIt)
{
    auto* control = load ("", dspChild (1));
    auto* proxy = proxyOf (*control);
    // Asserted before the thread starts. Leaving the test while the thread is still joinable would
    // end the whole process.
    ASSERT_NE (proxy, nullptr);
    std::atomic<bool> stop { false };
    // Byte values: each copy is a deep copy, so a copy taken outside the lock would
    // read a block the writer is freeing.
    proxy->VsetProxyValue (juce::MemoryBlock (4096, true));
    std::thread writer ([proxy, &stop]
                        {
                            // The size changes from write to write, between 4096 and 4159 bytes,
                            // so the blocks differ and cannot be skipped as equal. The loop has an
                            // upper limit and also ends as soon as the flag is set.
                            for (int i = 0; ! stop && i < 20000; ++i)
                                proxy->VsetProxyValue (juce::MemoryBlock ((size_t) (4096 + i % 64), true));
                        });
    // Each call copies the proxy's current value into the control while the writer keeps replacing
    // it.
    for (int i = 0; i < 2000; ++i)
        control->changeListenerCallback (proxy);
    // The thread uses the proxy and the flag, so it has to be joined before either can go away and
    // before the value is examined.
    stop = true;
    writer.join();
    // What the control holds in the end must still be a whole binary block, not smaller than the
    // smallest one written.
    ASSERT_NE (control->VgetValueVar().getBinaryData(), nullptr);
    EXPECT_GE (control->VgetValueVar().getBinaryData()->getSize(), (size_t) 4096);
}

TEST_F (VControlBaseComponentTest, MeterReadingSwitchesOnlyModuleTypeOneProxies)
{
    // Differs from the usual child in module type 1 and DSP type 1, which is what makes the
    // control and its proxy take part in meter reading.
    auto* meter = load ("", "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"PanelGain\" MID=\"3\" MT=\"1\" C=\"0\" A=\"0\" P=\"2\"/>");
    ASSERT_TRUE (meter->VgetModuleTypeOne());
    auto* meterProxy = dynamic_cast<VDSPPeloraProxy*> (proxyOf (*meter));
    ASSERT_NE (meterProxy, nullptr);
    // Repeated on purpose: if the second call were passed on, the subscription count would be 2,
    // and the single switch-off below would leave one behind.
    meter->VenableProxyMeterReading (true);
    meter->VenableProxyMeterReading (true);
    EXPECT_EQ (meterProxy->VgetSubscriptionCount(), 1) << "the same state again is not passed on";
    EXPECT_TRUE (meter->VisPeriodicReadRequested());
    meter->VenableProxyMeterReading (false);
    EXPECT_EQ (meterProxy->VgetSubscriptionCount(), 0);

    auto* gain = load ("", dspChild (1));
    // Gain has module type 3, so the same request is ignored.
    gain->VenableProxyMeterReading (true);
    EXPECT_FALSE (gain->VisPeriodicReadRequested());
}

//==============================================================================
// Descriptions

TEST_F (VControlBaseComponentTest, DescriptionsNameChannelAndAux)
{
    // Channel and aux count from 0 and are shown from 1, so channel 2 reads "Ch 3"; 255 stands for
    // no channel or aux. The In and Out form needs the aux flag and a real aux number. A band is
    // named from the aux number, so aux 1 reads "Band 2".
    struct Case { int channel, aux; bool useAux, perBand; const char* expected; };
    const Case cases[] = {
        { 2, 0, false, false, "Ch 3 Gain" },
        { 2, 0, true, false, "In 3 Out 1 Gain" },
        { 2, 255, true, false, "Ch 3 Gain" },
        { 255, 255, false, true, "Gain" },
        { 255, 1, false, false, "Gain" },
        { 255, 1, false, true, "Band 2 Gain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VControlBaseComponent::VdescribeParameter ("Gain", (uint8_t) c.channel, (uint8_t) c.aux, c.useAux, c.perBand),
                   c.expected);

    auto* control = load ("", dspChild (1, 2));
    // A description that is already set wins over a generated one.
    control->VsetParameterDescription ("Mine");
    control->VgenerateParameterDescription();
    EXPECT_EQ (control->VgetParameterDescription(), "Mine");
}

//==============================================================================
/** A project with one first-line DSP device whose schematic holds a "DescGain" module. */
class VControlDescriptionTest : public VMarwenDSPDeviceTest
{
protected:
    void TearDown() override
    {
        // The controls took proxies; none outlives the test.
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VMarwenDSPDeviceTest::TearDown();
    }
};

TEST_F (VControlDescriptionTest, ProjectNamesTheBoundParameterByChannelAndAux)
{
    // The aux names and channel numbers are generated from a definition, so the module type must
    // be in the library before a module of it is created.
    defineModule (66311, "DescGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                                     "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\"/>");
    std::unique_ptr<VProjectContainer> project (
        dynamic_cast<VProjectContainer*> (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
    ASSERT_NE (project, nullptr);
    auto* device = VnewDevice (VTestDSPDevices::dsp, project.get());
    ASSERT_NE (device, nullptr);
    auto* schematic = device->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    // Created with new and then added to the schematic, which comes after the parent is set and
    // the object initialised with its type known.
    auto* module = new VDSPModuleComponent();
    module->VsetObjectTypeID (66311);
    module->VsetParent (schematic);
    module->VobjectInitialize();
    schematic->VaddChild (module);

    struct Case { const char* attributes; int channel, aux; const char* expected; };
    const Case cases[] = {
        { "", 2, 0, "Ch 3 Gain" },
        { "USE_AUX=\"TRUE\"", 2, 0, "In 3 Out 1 Gain" },
        { "", 255, 255, "Gain" },
    };
    for (const auto& c : cases)
    {
        // The control is given the project as its parent. Its address holds only the object IDs of
        // the device and the module, and the project is where these can be looked up.
        VControlBaseComponent control;
        control.VsetParent (project.get());
        control.VobjectInitialize();
        auto element = juce::parseXML ("<COMPONENT " + juce::String (c.attributes) + "><DSP_CONTROL DSP_TYPE=\"0\" MN=\"DescGain\" MID=\""
                                       + juce::String (module->VgetObjectID()) + "\" DEVICE_PERM_ID=\"" + juce::String (device->VgetObjectID())
                                       + "\" MT=\"3\" C=\"" + juce::String (c.channel) + "\" A=\"" + juce::String (c.aux)
                                       + "\" P=\"1\"/></COMPONENT>");
        ASSERT_NE (element, nullptr);
        ASSERT_TRUE (control.VloadXML (*element));
        // None of the cases has a description of its own, so the text is made up from the channel,
        // the aux number and the parameter's name.
        control.VgenerateParameterDescription();
        EXPECT_EQ (control.VgetParameterDescription(), c.expected) << c.attributes;
    }
}

//==============================================================================
// Web panel export

namespace
{
/** The control's entry text written by the common block (the control needs an
    object definition, as every exported item has). */
juce::String webBlockOf (VControlBaseComponent& control, bool expectWritten = true)
{
    // Returns the script text alone. The HTML stream must still be passed and must stay empty, so
    // a block that wrote to the wrong stream would be noticed.
    juce::MemoryOutputStream html, script;
    EXPECT_EQ (control.VwriteWebCommonBlock (&html, &script), expectWritten);
    EXPECT_EQ (html.getDataSize(), 0u) << "the common block writes no HTML";
    return script.toString();
}

/** A `DSP_CONTROL` child naming any module on any device. */
juce::String addressChild (const juce::String& module, uint64_t device, int moduleID, int type, int channel, int aux, int parameter)
{
    // Unlike the other helper, this one leaves the module name, device, module ID and type open,
    // so a list can hold parameters that differ in each exported column.
    return "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"" + module + "\" MID=\"" + juce::String (moduleID) + "\" DEVICE_PHYSICAL_ID=\""
         + juce::String ((juce::int64) device) + "\" MT=\"" + juce::String (type) + "\" C=\"" + juce::String (channel) + "\" A=\""
         + juce::String (aux) + "\" P=\"" + juce::String (parameter) + "\"/>";
}
} // namespace

TEST_F (VControlBaseComponentTest, WebCommonBlockOfAPlainControlIsExact)
{
    auto* control = load ("");
    // Without a type ID that the library knows, the block is refused, as the bare control further
    // down shows.
    control->VsetObjectTypeID (panelGainModuleType);
    control->VsetPosition (10, 20);
    control->VsetSize (50, 100);
    control->VsetColours ("Red", "Black", "White");
    // The y position of 20 is exported as 50 while the other geometry comes out as set. A range
    // that was not set appears as its two marker numbers, and the step as the marker of an unset
    // maximum.
    EXPECT_EQ (webBlockOf (*control), "x:10, y:50, width:50, height:100,\n"
                                      "fontSize:15, objColor:\"Red\", borderColor:\"Black\", textColor:\"White\",\n"
                                      "numParam:0,\n"
                                      "nonControl:false,\n"
                                      "uimax:2147483647, uimin:-2147483647, uistep:2147483647, unit:\"\", showunit:true, precision:0");

    // Without an object definition, or a stream, nothing is written.
    auto* bare = load ("");
    // The type ID was not set on this one, so the call reports failure and leaves the script
    // stream empty.
    EXPECT_EQ (webBlockOf (*bare, false), juce::String());
    juce::MemoryOutputStream html;
    EXPECT_FALSE (control->VwriteWebCommonBlock (&html, nullptr));
    EXPECT_TRUE (log->contains ("VSizableComponent::VgenerateWebFiles: null file stream! Abort!"));
}

TEST_F (VControlBaseComponentTest, WebCommonBlockListsParametersRangeAndLabels)
{
    // Mode: range 0 to 1 with value labels; three dynamic names of which two fit the range.
    auto* control = load ("NON_CONTROLLABLE=\"TRUE\" SHOW_UNIT=\"FALSE\"",
                          dspChild (4) + addressChild ("Other", 0xA0B, 7, 0, 255, 255, 9));
    control->VsetObjectTypeID (panelGainModuleType);
    // Only values 0 and 1 exist, so "Low" and the quoted "High" are written and the third name is
    // left out.
    control->VsetDynamicDisplayNames (true, { "Low", "High \"1\"", "Unused" });
    const auto text = webBlockOf (*control);
    // The lists run in parallel: the same position in each describes the same parameter. Devices
    // are written as 12 hexadecimal digits, so 77 appears as 4D. The range and the labels are
    // those of the first parameter, as the second names a module that is not in the library.
    EXPECT_EQ (text.fromFirstOccurrenceOf ("numParam:", true, false),
               "numParam:2,\n"
               "device:[0x00000000004D, 0x000000000A0B],\n"
               "modName:[\"PanelGain\", \"Other\"],\n"
               "modType:[3, 0],\n"
               "modNum:[3, 7],\n"
               "channel:[0, 255],\n"
               "aux:[0, 255],\n"
               "param:[4, 9],\n"
               "max:1, min:0, step:0,\n"
               "mapStr:true, str:[\"Low\", \"High \\\"1\\\"\"],\n"
               "nonControl:true,\n"
               "uimax:1, uimin:0, uistep:0, unit:\"\", showunit:false, precision:0");

    // Without dynamic names the definition labels every value.
    control->VsetDynamicDisplayNames (false, {});
    EXPECT_TRUE (webBlockOf (*control).contains ("mapStr:true, str:[\"a\\u003Cb\", \"\\\"x\\\"\"],\n"));

    // Each refused write fails the block: geometry, lists, range, labels, tail.
    for (int accepted = 0; accepted < 5; ++accepted)
    {
        // The stream takes the given number of writes and refuses the next. Limits 0 to 4 fail and
        // 5 succeeds, so the block consists of five writes and each one's result is checked. A
        // write added to the block changes these numbers.
        juce::MemoryOutputStream html;
        VFailingOutputStream failing (accepted);
        EXPECT_FALSE (control->VwriteWebCommonBlock (&html, &failing)) << accepted;
    }
    juce::MemoryOutputStream html;
    VFailingOutputStream enough (5);
    EXPECT_TRUE (control->VwriteWebCommonBlock (&html, &enough));
}

TEST_F (VControlBaseComponentTest, WebTextsCannotEndTheirStringOrTheScript)
{
    // Needs a definition of its own, since the unit is read from the parameter definition and not
    // from the control.
    auto unitModule = juce::parseXML (
        "<DEFINITION ID=\"66302\" NAME=\"PanelOdd\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
        "<DSP_PARAMETER ID=\"1\" NAME=\"Quote\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"10\" D_STEP=\"1\" UNIT=\"d&quot;B\"/>"
        "<DSP_PARAMETER ID=\"2\" NAME=\"Script\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"10\" D_STEP=\"1\""
        " UNIT=\"&lt;/script&gt;&lt;script&gt;alert(1)\"/>"
        "</DEFINITION>");
    ASSERT_NE (unitModule, nullptr);
    auto definition = std::make_unique<VDSPModuleDefinition>();
    ASSERT_EQ (definition->VloadXML (unitModule.get()), 66302);
    ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));

    auto* quoted = load ("", dspChild (1, 0, 0, "PanelOdd"));
    quoted->VsetObjectTypeID (panelGainModuleType);
    // The quote inside the unit gets a backslash, so the string in the script goes on to its real
    // end.
    EXPECT_TRUE (webBlockOf (*quoted).endsWith ("unit:\"d\\\"B\", showunit:true, precision:0"));

    auto* scripted = load ("", dspChild (2, 0, 0, "PanelOdd"));
    scripted->VsetObjectTypeID (panelGainModuleType);
    // The text is the module name of the address. No such module exists in the library, but the
    // name is exported all the same and must be escaped like a unit.
    auto* named = load ("", dspChild (1, 0, 0, "X\\&quot;&lt;/script&gt;&lt;script&gt;alert(1)//"));
    named->VsetObjectTypeID (panelGainModuleType);
    for (auto* control : { scripted, named })
    {
        // Looking for any less-than sign is stricter than looking for the closing tag: not even a
        // single one may reach the script as it is.
        const auto text = webBlockOf (*control);
        EXPECT_FALSE (text.containsIgnoreCase ("</script")) << text;
        EXPECT_FALSE (text.contains ("<")) << text;
    }
    EXPECT_TRUE (webBlockOf (*named).contains ("modName:[\"X\\\\\\\"\\u003C/script\\u003E"));

    // Plain names stay as they are.
    auto* plain = load ("", dspChild (1));
    plain->VsetObjectTypeID (panelGainModuleType);
    EXPECT_TRUE (webBlockOf (*plain).contains ("modName:[\"PanelGain\"],\n"));
}

TEST_F (VControlBaseComponentTest, PageMapJoinsPagesAndTheParameterListWritesEachParameterOnce)
{
    // Both controls hold this parameter, and the second has one more. The map must therefore end
    // up with two entries, not three.
    const auto child = addressChild ("GAIN", 0xA0B, 3, 0, 1, 0, 2);
    auto* first = load ("", child);
    auto* second = load ("", child + dspChild (1));
    VWebPageMap pages;
    juce::MemoryOutputStream html, script;
    int32_t index = 0;
    // The first control is on pages 1 and 3, the second on page 3 only. The shared parameter must
    // collect both pages, while the second control's own parameter gets page 3.
    for (auto [control, page] : { std::pair { first, 1 }, std::pair { second, 3 }, std::pair { first, 3 } })
    {
        // The call takes the page number by pointer, so it needs a variable of exactly this type.
        int32_t number = page;
        // A control that keeps the base export registers its pages and writes nothing.
        EXPECT_TRUE (control->VgenerateWebFiles (&html, &script, &pages, &number, &index));
    }
    EXPECT_EQ (html.getDataSize() + script.getDataSize(), 0u);
    EXPECT_EQ (index, 0);
    ASSERT_EQ (pages.size(), 2u);
    const auto key = VControlBaseComponent::VgetWebPageMapKey (*first->VgetFirstParameterID());
    // The key ends with the device address in decimal: 0xA0B is 2571.
    EXPECT_TRUE (key.endsWith (":2571")) << key;
    ASSERT_EQ (pages.count (key), 1u);
    EXPECT_EQ (pages[key], (std::unordered_set<int32_t> { 1, 3 }));

    juce::MemoryOutputStream list;
    // Writing a parameter also removes its entry from the map. That is how a parameter shared by
    // several controls gets one line, and why the map is empty after both lines.
    EXPECT_TRUE (second->VgenerateWebServerConfig (list, &pages, nullptr));
    const auto lines = juce::StringArray::fromLines (list.toString().trimEnd());
    ASSERT_EQ (lines.size(), 2) << list.toString();
    EXPECT_EQ (lines[0] + "\n", "<DSP DEV=\"0x000000000A0B\" NAME=\"GAIN\" MT=\"0\" MOD=\"3\" CH=\"1\" AUX=\"0\" PARAM=\"2\" PAGE=\"1, 3\" ></DSP>\n");
    EXPECT_EQ (lines[1], "<DSP DEV=\"0x00000000004D\" NAME=\"PanelGain\" MT=\"3\" MOD=\"3\" CH=\"0\" AUX=\"0\" PARAM=\"1\" PAGE=\"3\" ></DSP>");
    // The list is a run of elements without a root, so one is put around it for parsing.
    EXPECT_NE (juce::parseXML ("<CONF>" + list.toString() + "</CONF>"), nullptr) << "the file reads back as XML";
    EXPECT_TRUE (pages.empty());

    // The other control's parameter was listed already: no line, and still true.
    juce::MemoryOutputStream again;
    EXPECT_TRUE (first->VgenerateWebServerConfig (again, &pages, nullptr));
    EXPECT_EQ (again.getDataSize(), 0u);

    // Missing contexts are refused with a log line; a refused write fails the list.
    int32_t number = 1;
    EXPECT_FALSE (first->VgenerateWebFiles (&html, &script, nullptr, &number, &index));
    EXPECT_FALSE (first->VgenerateWebFiles (&html, nullptr, &pages, &number, &index));
    EXPECT_FALSE (first->VgenerateWebServerConfig (again, nullptr, nullptr));
    EXPECT_TRUE (log->contains ("VControlBaseComponent::VgenerateWebFiles: missing page map! Abort!"));
    // The map is empty by now, and an empty map writes nothing and succeeds. Registering the page
    // again gives the refused write something to fail on.
    ASSERT_TRUE (first->VgenerateWebFiles (&html, &script, &pages, &number, &index));
    VFailingOutputStream failing (0);
    EXPECT_FALSE (first->VgenerateWebServerConfig (failing, &pages, nullptr));
}

//==============================================================================
// Parameter IDs

TEST_F (VControlBaseComponentTest, MergingTakesTheKindOfTheFirstDroppedParameterAndSkipsBoundOnes)
{
    VPanelTestControl lua;
    lua.VobjectInitialize();
    // The generic parameter has to exist before the protocol is set; setting the driver protocol
    // then makes the control a Lua driver control.
    lua.VcreateGenericParameter();
    lua.VsetLuaDriverProtocol (4500000);
    ASSERT_EQ (lua.VgetControlType(), VControlBaseComponent::luaDriverControl);

    VPanelTestControl target;
    target.VobjectInitialize();
    // The target has no parameters yet, so it takes over the kind of the dropped control. The new
    // kind must also show in what it saves.
    EXPECT_TRUE (target.VmergeDSPParameterIDs (&lua));
    EXPECT_EQ (target.VgetControlType(), VControlBaseComponent::luaDriverControl);
    EXPECT_TRUE (controlAttributes (target).contains (" LUA_DRIVER=\"TRUE\""));
    EXPECT_FALSE (target.VmergeDSPParameterIDs (&lua)) << "already bound";
    EXPECT_EQ (target.VgetNumParameterIDs(), 1);

    auto* dsp = load ("", dspChild (1));
    auto* both = load ("", dspChild (1) + dspChild (2));
    // The result tells whether anything was added. An identical parameter adds nothing, so this is
    // false; the control with parameters 1 and 2 adds only the second, so that merge is true and
    // the total is 2.
    EXPECT_FALSE (dsp->VmergeDSPParameterIDs (load ("", dspChild (1))));
    EXPECT_TRUE (dsp->VmergeDSPParameterIDs (both));
    EXPECT_EQ (dsp->VgetNumParameterIDs(), 2);
    EXPECT_EQ (dsp->VgetParameterKeys().size(), 2u);
    EXPECT_TRUE (dsp->VgetParameterKeys().count (VDSPValue::VmakeKey (3, 0, 0, 2)));

    // An ID of another kind would be copied as an ID addressing nothing.
    EXPECT_FALSE (dsp->VmergeDSPParameterIDs (&lua));
    EXPECT_EQ (dsp->VgetNumParameterIDs(), 2);
    VPanelTestControl empty;
    empty.VobjectInitialize();
    // A control without parameters has nothing to give.
    EXPECT_FALSE (dsp->VmergeDSPParameterIDs (&empty));
    EXPECT_FALSE (load ("THIRD_PARTY=\"TRUE\"")->VmergeDSPParameterIDs (both)) << "third-party controls take no merge";
}

TEST_F (VControlBaseComponentTest, AddressEditsRecomputeKeysSoOfflineUpdatesFollow)
{
    auto* pair = load ("", dspChild (1) + dspChild (2));
    // Channel and aux can be set only while the control holds a single parameter. With two, the
    // edit is logged and the address stays as it was.
    pair->VsetDSPParameterAuxID (1);
    EXPECT_TRUE (log->contains ("VControlBaseComponent::VsetDSPParameterAuxID: Cannot setup Aux ID for multiple DSP paremeter"));
    EXPECT_EQ (pair->VgetParameterID (0)->VgetAuxID(), 0);
    pair->VsetDSPParameterChannelID (1);
    EXPECT_TRUE (log->contains ("VControlBaseComponent::VsetDSPParameterChannelID: Cannot setup Channel ID for multiple DSP paremeter"));

    auto* module = makeModule();
    auto* control = load ("", dspChild (1));
    control->VassignDSPModuleObject (module);
    // Two edits in a row: the module ID is not part of the key, the channel is.
    control->VsetParameterModuleID (9);
    EXPECT_EQ (control->VgetFirstParameterID()->VgetModuleID(), 9);
    control->VsetDSPParameterChannelID (1);
    // Made from type 3, channel 1, aux 0 and parameter 1. The new module ID 9 is absent, which is
    // why the bound module still serves this control.
    const auto moved = VDSPValue::VmakeKey (3, 1, 0, 1);
    EXPECT_EQ (control->VgetParameterKeys(), (std::unordered_set<uint32_t> { moved }));
    // Sets the value on the module itself. The control learns of it through its key, so a set left
    // over from before the edit would miss this update and wrongly react to the one below.
    ASSERT_TRUE (module->VsetCurrentValue (moved, 55));
    EXPECT_EQ (control->VgetCurrentValue(), 55) << "the update of the new key reaches the control";
    ASSERT_TRUE (module->VsetCurrentValue (VDSPValue::VmakeKey (3, 0, 0, 1), 65));
    EXPECT_EQ (control->VgetCurrentValue(), 55) << "the old key no longer does";
}

TEST_F (VControlBaseComponentTest, PresetsCreateAndDeleteTheModulesPreset)
{
    auto* module = makeModule();
    // Two parameters on channels 0 and 1, so copying and removing have to treat the whole list and
    // not just the first.
    auto* control = load ("", dspChild (1) + dspChild (1, 1));
    EXPECT_FALSE (control->VcopyCurrentValuesToPreset (5)) << "online there is no module";
    control->VassignDSPModuleObject (module);
    ASSERT_FALSE (module->VhasPreset (5));
    EXPECT_TRUE (control->VcopyCurrentValuesToPreset (5));
    ASSERT_TRUE (module->VhasPreset (5));
    EXPECT_TRUE (control->VhasPresetValue (5));
    juce::var stored;
    // Looks at the second channel, whose stored 20 is the module's default.
    EXPECT_TRUE (module->VgetPreset (5)->VgetValue (VDSPValue::VmakeKey (3, 1, 0, 1), stored));
    EXPECT_EQ ((int) stored, 20);

    // Takes out the values of both channels. Nothing else was stored under number 5, so the preset
    // goes with them.
    EXPECT_TRUE (control->VremoveValuesFromPreset (5));
    EXPECT_FALSE (module->VhasPreset (5)) << "a preset left empty is deleted";
    EXPECT_FALSE (control->VremoveValuesFromPreset (5)) << "no value was there";
    // 200 is not accepted as a preset number.
    EXPECT_FALSE (control->VcopyCurrentValuesToPreset (200));

    auto* meter = load ("", dspChild (3));
    meter->VassignDSPModuleObject (module);
    // A meter takes no proxy, yet its value may still be stored in a preset.
    EXPECT_TRUE (meter->VcanStoreInPreset());
    EXPECT_FALSE (load ("GENERIC=\"TRUE\"")->VcanStoreInPreset());
    // Acts on the generic control that the line above has just loaded.
    EXPECT_TRUE (controls.getLast()->VcopyCurrentValuesToPreset (5)) << "other kinds keep no presets and succeed";
}

TEST_F (VControlBaseComponentTest, RemappingPointsIDsAtTheMappedDevicesAndExpandsToAllDevices)
{
    auto* control = load ("", "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelGain\" MID=\"3\" DEVICE_PERM_ID=\"5\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"0\" A=\"0\" P=\"1\"/>"
                                  "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelGain\" MID=\"3\" DEVICE_PERM_ID=\"6\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"0\" A=\"0\" P=\"2\"/>"
                                  + dspChild (4));
    VDeviceMaps maps;
    // Only permanent ID 5 is in the map. The three parameters thus cover a mapped device, an
    // unmapped one and an address without a permanent ID.
    maps.deviceAddresses[5] = 0x1234;
    control->VremapParameterDevices (maps);
    EXPECT_EQ (control->VgetParameterID (0)->VgetDevicePhysicalID(), 0x1234u);
    EXPECT_EQ (control->VgetParameterID (1)->VgetDevicePhysicalID(), 0u) << "an unmapped device is cleared";
    EXPECT_EQ (control->VgetParameterID (2)->VgetDevicePhysicalID(), 77u) << "no permanent ID: untouched";

    auto* all = load ("TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"1\" ALL_DSP_TYPE=\"0\"",
                      "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"CPU____0\" MID=\"1\" DEVICE_PHYSICAL_ID=\"1\" MT=\"3\" C=\"0\" A=\"0\" P=\"1\"/>");
    // The map replaces the list from the file: device 1 becomes address 100, and device 2 is new
    // with address 200. Only device 1 has a type entry, so the first parameter gets the module
    // name of type 1 and the second that of type 0.
    maps.dspDeviceAddresses = { { 1, 100 }, { 2, 200 } };
    maps.dspTypes = { { 1, 1 } };
    all->VremapParameterDevices (maps);
    ASSERT_EQ (all->VgetNumParameterIDs(), 2);
    EXPECT_EQ (all->VgetAllDeviceIDs(), (juce::Array<uint64_t> { 100, 200 }));
    EXPECT_EQ (all->VgetParameterID (0)->VgetModuleDefinitionName(), "MARCPU_0");
    EXPECT_EQ (all->VgetParameterID (1)->VgetDevicePhysicalID(), 200u);
    EXPECT_EQ (all->VgetParameterID (1)->VgetModuleDefinitionName(), "CPU____0");
}

TEST_F (VControlBaseComponentTest, DecimalChoiceTextFollowsThePrecision)
{
    EXPECT_EQ (load ("", dspChild (1))->VgetDecimalChoiceText(), "No decimal (value x 1)");
    EXPECT_EQ (load ("", dspChild (2))->VgetDecimalChoiceText(), "1 decimal place (value x 10)");
    // With an unknown module there is no definition to ask, and the text falls back to no
    // decimals. A generic control without a parameter gives an empty text instead.
    EXPECT_EQ (load ("", dspChild (1, 0, 0, "Missing"))->VgetDecimalChoiceText(), "No decimal (value x 1)");
    EXPECT_EQ (load ("GENERIC=\"TRUE\"")->VgetDecimalChoiceText(), juce::String());
    EXPECT_EQ (load ("")->VgetParameterInfoText(), "Unknown");
}

//==============================================================================
// Properties

namespace
{
/** The rows a control fills, by number. */
juce::Array<int> filledRows (VControlBaseComponent& control, VObjectPropertyTable& table, bool allowEdit = true)
{
    // The table is cleared first, so rows left by a control examined earlier do not count. The
    // loop starts at 10 and skips row 22, so neither shows up in the result. Rows are collected
    // upwards, which means expected lists must be sorted.
    table.VclearAll();
    EXPECT_TRUE (control.VfillObjectProperties (table, allowEdit, true));
    juce::Array<int> rows;
    for (int n = 10; n < VObjectPropertyTable::numProperties; ++n)
        if (table.VgetEntry (n).VisPresent() && n != 22)
            rows.add (n);
    return rows;
}
} // namespace

TEST_F (VControlBaseComponentTest, RangeRowsShowValueTextsAndRefuseAnInvertedRange)
{
    VScriptedPromptService::Guard prompts;
    VObjectPropertyTable table;
    auto* bare = load ("");
    // 23, 24 and 25 are maximum, minimum and step, and 95 switches the unit. These four are there
    // even without a parameter.
    EXPECT_EQ (filledRows (*bare, table), (juce::Array<int> { 23, 24, 25, 95 }));
    EXPECT_EQ (table.VgetEntry (23).VgetValue().toString(), juce::String()) << "no definition, no value text";

    auto* control = load ("MIN=\"10\"", dspChild (1));
    // The minimum of 10 is the control's own; the maximum of 100 and the step of 5 come from the
    // definition. With editing off, the rows are filled but locked.
    filledRows (*control, table, false);
    EXPECT_EQ (table.VgetEntry (23).VgetValue().toString(), "100dB");
    EXPECT_EQ (table.VgetEntry (24).VgetValue().toString(), "10dB");
    EXPECT_EQ (table.VgetEntry (25).VgetValue().toString(), "5dB");
    EXPECT_TRUE (table.VgetEntry (23).VisReadOnly());

    // A maximum equal to the shown minimum is refused; so is one below the definition's minimum.
    prompts.service.VqueueAlertAnswer (0);
    // The answer to the warning is queued beforehand, as the edit asks for it before it returns.
    EXPECT_FALSE (control->VupdateObjectProperty (23, "10"));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, "Max value cannot be smaller than the min value");
    EXPECT_EQ (control->VgetMaxValue(), VControlBaseComponent::notSetMaximum);
    // This control has no own minimum, so -5 is measured against the definition's minimum of 0.
    auto* open = load ("", dspChild (1));
    prompts.service.VqueueAlertAnswer (1);
    EXPECT_FALSE (open->VupdateObjectProperty (23, "-5"));
    EXPECT_EQ (open->VgetMaxValue(), VControlBaseComponent::notSetMaximum) << "the effective range would invert";

    EXPECT_TRUE (control->VupdateObjectProperty (23, "50"));
    EXPECT_EQ (control->VgetMaxValue(), 50);
    EXPECT_TRUE (control->VisModified());
    // False means that nothing was changed; it does not have to mean an error, and here no warning
    // appears.
    EXPECT_FALSE (control->VupdateObjectProperty (23, "50")) << "the current maximum again changes nothing";
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (control->VupdateObjectProperty (24, "50"));
    EXPECT_EQ (prompts.service.prompts.back().text, "Min value cannot be larger than the max value");
    EXPECT_TRUE (control->VupdateObjectProperty (25, "10"));
    EXPECT_EQ (control->VgetStepValue(), 10);
    // The three refused edits each asked once. The accepted ones and the unchanged one did not ask
    // at all.
    EXPECT_EQ (prompts.service.prompts.size(), 3u);

    // Taken before the unit is switched off. The unit has two characters, so the new text must be
    // the old one without its last two.
    const auto withUnit = control->VgetCurrentValueText();
    EXPECT_TRUE (withUnit.endsWith ("dB")) << withUnit;
    EXPECT_TRUE (control->VupdateObjectProperty (95, false));
    EXPECT_EQ (control->VgetCurrentValueText(), withUnit.dropLastCharacters (2)) << "the text is derived again";
    EXPECT_FALSE (control->VupdateObjectProperty (95, false));
}

TEST_F (VControlBaseComponentTest, ThirdPartyRowsCheckPortAndAddress)
{
    VScriptedPromptService::Guard prompts;
    auto* control = load ("THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL IP=\"127.0.0.2\" PORT=\"5000\" TRANSPORT=\"0\"/>");
    ASSERT_EQ (control->VgetNumParameterIDs(), 1);
    // The control hands out the common parameter type; port, address and transport are only on
    // this one.
    auto* third = dynamic_cast<VDSP3rdPartyParameterID*> (control->VgetFirstParameterID());
    ASSERT_NE (third, nullptr);

    VObjectPropertyTable table;
    EXPECT_EQ (filledRows (*control, table), (juce::Array<int> { 23, 24, 25, 95, 138, 139, 140, 141, 142, 143, 144, 145 }));

    // Covers a port above the range and one below it, an address with too few parts and one with a
    // part above 255.
    struct Case { int row; juce::var value; const char* warning; };
    const Case refused[] = {
        { 140, 70000, "Invalid TCP/UDP port: must be between 1 - 65535. Please retry." },
        { 140, 0, "Invalid TCP/UDP port: must be between 1 - 65535. Please retry." },
        { 139, "1.2.3", "Invalid IP address format. Please retry." },
        { 139, "1.2.3.400", "Invalid IP address format. Please retry." },
    };
    for (const auto& c : refused)
    {
        prompts.service.VqueueAlertAnswer (0);
        EXPECT_FALSE (control->VupdateObjectProperty (c.row, c.value)) << c.row;
        EXPECT_EQ (prompts.service.prompts.back().text, c.warning) << c.value.toString();
    }
    // After four refusals the parameter and the modified flag must be as they were.
    EXPECT_EQ (third->VgetPort(), 5000);
    EXPECT_EQ (third->VgetIPAddress(), "127.0.0.2");
    EXPECT_FALSE (control->VisModified());

    EXPECT_FALSE (control->VupdateObjectProperty (140, 5000)) << "an unchanged port is ignored";
    EXPECT_TRUE (control->VupdateObjectProperty (140, 6000));
    EXPECT_TRUE (control->VupdateObjectProperty (139, "127.0.0.9"));
    // The row takes a position in a list that starts at 1, so choice 2 gives transport 1.
    EXPECT_TRUE (control->VupdateObjectProperty (141, 2));
    EXPECT_EQ (third->VgetPort(), 6000);
    EXPECT_EQ (third->VgetIPAddress(), "127.0.0.9");
    // The device the parameter addresses follows the new address and port at once.
    EXPECT_EQ (third->VgetDevicePhysicalID(), VDSP3rdPartyParameterID::VmakeDeviceID (VUtility::VgetIPAddressValue ("127.0.0.9"), 6000));
    EXPECT_EQ (third->VgetTransport(), 1);
    // One warning for each refused case; the unchanged port and the three accepted edits add none.
    EXPECT_EQ (prompts.service.prompts.size(), 4u);
}

TEST_F (VControlBaseComponentTest, NewDecimalsReformatTheShownValueAtOnce)
{
    // A control ranged 0 to 100 in steps of 5 showing "%", holding 5.
    struct Case { const char* flag; const char* child; };
    const Case cases[] = {
        { "THIRD_PARTY", "<THIRD_PARTY_CONTROL IP=\"127.0.0.1\" PORT=\"5003\" DSP_MIN=\"0\" DSP_MAX=\"100\" DSP_UNIT=\"%\"/>" },
        { "GENERIC", "<GENERIC_CONTROL PROTOCOL=\"2500001\" IP=\"10.0.0.73\" DSP_MIN=\"0\" DSP_MAX=\"100\" DSP_UNIT=\"%\"/>" },
    };
    for (const auto& c : cases)
    {
        // The control range and the device range are both 0 to 100, so the value is not scaled on
        // the way and 5 stays 5.
        auto* control = load (juce::String (c.flag) + "=\"TRUE\" MIN=\"0\" MAX=\"100\" STEP=\"5\"", c.child);
        ASSERT_EQ (control->VgetNumParameterIDs(), 1) << c.flag;
        ASSERT_TRUE (control->VupdateNetworkDSPValue (5)) << c.flag;
        EXPECT_EQ (control->VgetCurrentValueText(), "5%") << c.flag;

        // One decimal: the rows and the value the control shows read alike at once.
        EXPECT_TRUE (control->VupdateObjectProperty (144, 2)) << c.flag;
        // Choice 2 stands for one decimal, so the raw maximum 100 reads "10.0" and the raw step 5
        // reads "0.5". The rows leave out the percent sign, which the control's own text keeps.
        VObjectPropertyTable table;
        filledRows (*control, table, false);
        EXPECT_EQ (table.VgetEntry (23).VgetValue().toString(), "10.0") << c.flag;
        EXPECT_EQ (table.VgetEntry (25).VgetValue().toString(), "0.5") << c.flag;
        EXPECT_EQ (control->VgetCurrentValueText(), "0.5%") << c.flag;
        EXPECT_EQ (control->VgetDisplayValue(), 0.5) << c.flag;
        EXPECT_EQ (control->VgetCurrentValue(), 5) << c.flag << ": the value itself stays";

        // A refused choice keeps both the format and the text.
        EXPECT_FALSE (control->VupdateObjectProperty (144, 9)) << c.flag;
        // 9 is no valid choice, so the text from the last accepted format stays.
        EXPECT_EQ (control->VgetCurrentValueText(), "0.5%") << c.flag;
    }
}

TEST_F (VControlBaseComponentTest, GenericRowsForTheSuperUserOnly)
{
    // Declared before the control, which means it is destroyed after it; the control refers to it
    // as its parent.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    ASSERT_NE (dynamic_cast<VProjectContainer*> (object.get()), nullptr);
    VPanelTestControl control;
    control.VsetParent (object.get());
    control.VobjectInitialize();
    control.VcreateGenericParameter();

    VObjectPropertyTable table;
    // Rows a normal user gets for a generic control. Of the ones that can be filled, 139, 143, 160
    // and 161 are missing here and appear only for the super user.
    const juce::Array<int> plainRows { 13, 23, 24, 25, 95, 144, 145, 163 };
    EXPECT_EQ (filledRows (control, table), plainRows);
    EXPECT_TRUE (table.VgetEntry (144).VisReadOnly()) << "super user rows are locked for others";

    // A setting of the whole process, so it is put back below. Filling the rows again then shows
    // that the user's rights are read on each call and not remembered.
    VSystemSettings::get().superUser = true;
    EXPECT_EQ (filledRows (control, table), (juce::Array<int> { 13, 23, 24, 25, 95, 139, 143, 144, 145, 160, 161, 163 }));
    EXPECT_FALSE (table.VgetEntry (144).VisReadOnly());
    // Row 13 stays locked even for the super user.
    EXPECT_TRUE (table.VgetEntry (13).VisReadOnly());
    VSystemSettings::VresetForTests();
    EXPECT_EQ (filledRows (control, table), plainRows);

    // Outside a project the generic rows are not filled.
    VPanelTestControl loose;
    loose.VobjectInitialize();
    loose.VcreateGenericParameter();
    EXPECT_EQ (filledRows (loose, table), (juce::Array<int> { 23, 24, 25, 95 }));
}

TEST_F (VControlBaseComponentTest, ParameterListRowRemovesOneOfSeveralParameters)
{
    VScriptedPromptService::Guard prompts;
    // Two parameters of different precision, so the decimal text can show which of them the
    // control now follows.
    auto* control = load ("", dspChild (1) + dspChild (2));
    ASSERT_EQ (control->VgetNumParameterIDs(), 2);
    EXPECT_TRUE (control->VupdateObjectProperty (19, 0));
    ASSERT_EQ (control->VgetNumParameterIDs(), 1);
    // Row 19 takes the index of the parameter to remove. Index 0 was removed, so parameter 2 has
    // moved to the front, and both the key set and the cached definition must follow.
    EXPECT_EQ (control->VgetFirstParameterID()->VgetParamID(), 2);
    EXPECT_EQ (control->VgetParameterKeys(), (std::unordered_set<uint32_t> { VDSPValue::VmakeKey (3, 0, 0, 2) }));
    EXPECT_EQ (control->VgetDecimalChoiceText(), "1 decimal place (value x 10)") << "the cache follows the new first parameter";
    // Refused without a warning, unlike the bad index below.
    EXPECT_FALSE (control->VupdateObjectProperty (19, 0)) << "the last parameter is not removed";
    EXPECT_TRUE (prompts.service.prompts.empty());

    auto* pair = load ("", dspChild (1) + dspChild (2));
    prompts.service.VqueueAlertAnswer (0);
    // With two parameters the valid indexes are 0 and 1, so 2 is refused with a warning and the
    // list stays whole.
    EXPECT_FALSE (pair->VupdateObjectProperty (19, 2));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, "Error removing some control parameter from control object. Please retry.");
    EXPECT_EQ (pair->VgetNumParameterIDs(), 2);
}

TEST_F (VControlBaseComponentTest, LuaDriverRowsNameTheObjectAndTheRangeReachesTheParameter)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    ASSERT_NE (dynamic_cast<VProjectContainer*> (object.get()), nullptr);
    VPanelTestControl control;
    control.VsetParent (object.get());
    control.VobjectInitialize();
    // The range is set before the parameter is created, as creation copies it: the maximum of 10
    // must arrive in the parameter.
    control.VsetControlMaxValue (10);
    control.VsetControlMinValue (0);
    control.VcreateDefaultLuaDriverParameter();
    ASSERT_EQ (control.VgetControlType(), VControlBaseComponent::luaDriverControl);
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (control.VgetFirstParameterID());
    ASSERT_NE (generic, nullptr);
    EXPECT_EQ (generic->VgetDSPMax(), 10);

    VObjectPropertyTable table;
    EXPECT_EQ (filledRows (control, table), (juce::Array<int> { 13, 23, 24, 25, 95, 144, 145, 161, 163, 202 }));
    EXPECT_EQ (table.VgetEntry (202).VgetValue().toString(), "Default");
    EXPECT_FALSE (table.VgetEntry (202).VisReadOnly());
    // Both keys are kept, the parameter's and the control's set, because a rename has to change
    // the two together.
    const auto keyBefore = generic->VgetParameterKey();
    const auto keysBefore = control.VgetParameterKeys();
    EXPECT_TRUE (control.VupdateObjectProperty (202, "Fader 1"));
    juce::String name;
    // The object name is stored as key attribute 0 of the parameter.
    EXPECT_TRUE (generic->VgetKeyAttributeString (0, name));
    EXPECT_EQ (name, "Fader 1");
    // The key is made from the name: renamed, the control no longer shares the old one.
    EXPECT_NE (generic->VgetParameterKey(), keyBefore);
    EXPECT_NE (control.VgetParameterKeys(), keysBefore);

    // A new UI maximum becomes the parameter's raw maximum.
    EXPECT_TRUE (control.VupdateObjectProperty (23, "8"));
    EXPECT_EQ (generic->VgetDSPMax(), 8);

    generic->VsetDescription ("Level");
    // The description follows on a second line, after the "Unknown" that a control without a
    // description also shows.
    EXPECT_EQ (control.VgetParameterInfoText(), "Unknown\nLevel");
    juce::Array<int32_t> protocols;
    control.VsetLuaDriverProtocol (4500001);
    // Collected twice to show that an ID already in the list is not added again. The call for
    // generic protocols must add nothing, as this control is of the Lua driver kind.
    control.VcollectLuaDriverProtocols (protocols);
    control.VcollectLuaDriverProtocols (protocols);
    control.VcollectGenericProtocols (protocols);
    EXPECT_EQ (protocols, (juce::Array<int32_t> { 4500001 }));
}

//==============================================================================
// Parameter families

namespace
{
/** A first-line, an older-line, a platform and a generic parameter on devices 70 to 73
    (a control loads them by kind: processors, generic, platform). */
const juce::String mixedChildren =
    "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"PanelGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"70\" MT=\"3\" C=\"0\" A=\"0\" P=\"1\"/>"
    "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"71\" MT=\"3\" C=\"0\" A=\"0\" P=\"2\"/>"
    "<GRENMOOR_CONTROL INST=\"1\" MOD=\"Mixer\" HANDLE=\"gain\" OFFSET=\"2\" MN=\"AW\" MID=\"1\" DEVICE_PHYSICAL_ID=\"72\"/>"
    "<GENERIC_CONTROL PROTOCOL=\"2500001\" IP=\"10.0.0.73\" DEVICE_PERM_ID=\"4\" DSP_MIN=\"0\" DSP_MAX=\"100\"/>";
} // namespace

TEST_F (VControlBaseComponentTest, ListEditsOfAMixedListReachOnlyTheKindsThatHoldTheField)
{
    auto* control = load ("", mixedChildren);
    ASSERT_EQ (control->VgetNumParameterIDs(), 4);
    // Indexes follow the order in which the kinds are loaded, not the order of the elements: the
    // generic parameter comes before the platform one, though its element is last.
    auto* firstLine = dynamic_cast<VDSPPeloraParameterID*> (control->VgetParameterID (0));
    auto* older = dynamic_cast<VDSPPeloraParameterID*> (control->VgetParameterID (1));
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (control->VgetParameterID (2));
    auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (control->VgetParameterID (3));
    ASSERT_TRUE (firstLine != nullptr && older != nullptr && platform != nullptr && generic != nullptr);

    juce::Array<uint64_t> devices;
    // Called twice into the same array, so a device already listed must be skipped. Devices 72 and
    // 73 belong to the other kinds and are left out.
    control->VcollectDeviceIDs (devices);
    control->VcollectDeviceIDs (devices);
    EXPECT_EQ (devices, (juce::Array<uint64_t> { 70, 71 })) << "the processors' devices, each once";

    // Sets permanent ID 9 and address 90, but only on processor parameters of DSP type 1. The
    // other three keep their devices.
    control->VsetFirstLineParameterDevice (9, 90);
    EXPECT_EQ (firstLine->VgetDevicePhysicalID(), 90u);
    EXPECT_EQ (firstLine->VgetDevicePermID(), 9);
    EXPECT_EQ (older->VgetDevicePhysicalID(), 71u) << "DSP type 0 keeps its device";
    EXPECT_EQ (platform->VgetDevicePhysicalID(), 72u);
    EXPECT_EQ (generic->VgetDevicePermID(), 4);

    const auto platformKey = platform->VgetParameterKey();
    control->VsetPlatformParameterOffset (5);
    control->VsetPlatformParameterModuleName ("Matrix");
    // The path is put together from the element's INST, the new module name, the HANDLE and the
    // new offset, so both edits can be read off it. Since the key is made from the path, it has to
    // change with them.
    EXPECT_EQ (platform->VgetControlPath(), "/dspcName/1/Matrix/gain/5/1");
    EXPECT_NE (platform->VgetParameterKey(), platformKey) << "the key follows the path";
    EXPECT_EQ (older->VgetModuleDefinitionName(), "PanelGain");

    // Taken while the parameter still has type 0. Changing the type also changes how its key is
    // formed, so the key must be computed again.
    const auto olderKey = older->VgetParameterKey();
    control->VsetParameterDSPType (1);
    EXPECT_EQ (older->VgetDSPType(), 1);
    EXPECT_NE (older->VgetParameterKey(), olderKey) << "DSP type 1 keys by the parameter path";
    EXPECT_EQ (platform->VgetControlPath(), "/dspcName/1/Matrix/gain/5/1");

    // A control of another family edits no processor field, whatever it holds.
    auto* other = load ("GENERIC=\"TRUE\"", mixedChildren);
    // The list holds a processor parameter of type 1, which these edits would change in a DSP
    // control. Here the control's own kind is generic, so address 70 and type 1 must survive both
    // calls.
    other->VsetFirstLineParameterDevice (9, 90);
    other->VsetParameterDSPType (0);
    EXPECT_EQ (other->VgetParameterID (0)->VgetDevicePhysicalID(), 70u);
    EXPECT_EQ (other->VgetParameterDSPType(), 1);
    devices.clear();
    other->VcollectDeviceIDs (devices);
    EXPECT_TRUE (devices.isEmpty());
}

TEST_F (VControlBaseComponentTest, RemappedProtocolParametersTakeTheirDevicesKeyAttributes)
{
    // The map stores only a pointer to this object, so it is declared first and outlives the map.
    VDeviceGenericParameterID desk;
    desk.VaddKeyAttributeString ("Desk");
    VDeviceMaps maps;
    // Permanent ID 4 is the one in the generic child, so this address and these attributes belong
    // to that parameter.
    maps.deviceAddresses[4] = 0x0A000009;
    maps.keyAttributes[4] = &desk;

    const auto deviceAttribute = [] (VControlBaseComponent& control)
    {
        // Goes through the list and reads attribute 0 of the device part. The lists used here hold
        // one generic parameter, so the text is that one's, or empty if the attribute was not
        // taken over.
        juce::String text;
        for (int i = 0; i < control.VgetNumParameterIDs(); ++i)
            if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (control.VgetParameterID (i)))
                generic->VgetDeviceKeyAttributes().VgetKeyAttributeString (0, text);
        return text;
    };

    // Both when each ID follows its own device and when the list goes to all devices.
    auto* control = load ("", mixedChildren);
    control->VremapParameterDevices (maps);
    EXPECT_EQ (deviceAttribute (*control), "Desk");
    EXPECT_EQ (control->VgetParameterID (0)->VgetDevicePhysicalID(), 70u) << "no permanent ID: untouched";

    // The generic element is the last in the constant, so cutting from its tag to the end leaves
    // it alone.
    auto* all = load ("GENERIC=\"TRUE\" TO_ALL_DEVICES=\"TRUE\"", mixedChildren.fromFirstOccurrenceOf ("<GENERIC", true, false));
    // Gives the control one device to expand to. Expansion starts from a processor ID and the list
    // has none, so the single generic parameter must remain.
    maps.dspDeviceAddresses[1] = 0x0A000008;
    all->VremapParameterDevices (maps);
    EXPECT_EQ (deviceAttribute (*all), "Desk");
    EXPECT_EQ (all->VgetNumParameterIDs(), 1) << "no processor ID to expand from";
}

TEST_F (VControlBaseComponentTest, DefinitionHintsComeOnlyFromAProcessorDefinition)
{
    struct Case
    {
        // Names the case in a failure message; it is not passed to the control.
        const char* what;
        juce::String attributes, children;
        bool moduleTypeOne, miniNone, thirdPartyFlags;
    };
    // The first case is addressed with module type 3, but its definition says type 1, and the
    // definition decides. The last three have no processor definition, and share one fallback:
    // module type one is true, the mini control type is not "none", and both toggle and increment
    // are on.
    const Case cases[] = {
        { "meter of a module of type 1", "", dspChild (3), true, true, false },
        { "gain", "", dspChild (1), false, true, false },
        { "unknown module", "", dspChild (1, 0, 0, "Missing"), true, false, true },
        { "platform", "GRENMOOR=\"TRUE\"", mixedChildren.fromFirstOccurrenceOf ("<GRENMOOR", true, false), true, false, true },
        { "generic", "GENERIC=\"TRUE\"", mixedChildren.fromFirstOccurrenceOf ("<GENERIC", true, false), true, false, true },
    };
    for (const auto& c : cases)
    {
        // Toggle and increment are compared with the same expected flag, as the two agree in each
        // of the five cases.
        auto* control = load (c.attributes, c.children);
        EXPECT_EQ (control->VisModuleTypeOne(), c.moduleTypeOne) << c.what;
        EXPECT_EQ (control->VisMiniControlType (VDSPParameterDefinition::miniControlNone), c.miniNone) << c.what;
        EXPECT_EQ (control->VgetThirdToggle(), c.thirdPartyFlags) << c.what;
        EXPECT_EQ (control->VgetThirdIncrement(), c.thirdPartyFlags) << c.what;
        EXPECT_EQ (control->VgetThirdType(), 0) << c.what;
        EXPECT_FALSE (control->VisValueTypeFour()) << c.what;
    }
}
