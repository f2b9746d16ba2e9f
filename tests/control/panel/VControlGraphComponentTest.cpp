// The graph control: band IDs built from its curve records, band values offline
// (the module's current values) and online (one proxy per band), band counts, the
// module's graph settings and the page expansion's band count.
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "compiler/modules/VDSPValue.h"
#include "control/panel/VControlComponentListener.h"
#include "control/panel/VControlGraphComponent.h"
#include "control/panel/VControlGraphComponentListener.h"
#include "control/panel/VControlMeterComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "core/VEmbeddedResources.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/object/VObjectTypeTable.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/params/VGraphControlParameter.h"
#include "VControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

/** A graph whose curve records a test may change behind its back. */
class VTestRecordGraph : public VControlGraphComponent
{
public:
    using VControlGraphComponent::vgetGraphControlRecord;
};

namespace
{
// The factory makes a graph for this type ID, and load() relies on it. The page test writes the
// same number as DEF_ID in its XML, so the two have to change together.
constexpr int32_t graphKindID = 112010;
// This is the ID attribute of the definition that SetUp() builds, and modules take it as their
// object type. It is a different number from module type 3, which the MT and MODTYPE attributes
// carry.
constexpr int32_t eqModuleType = 66431;

/** The first parameter: module 3 "PanelEQ" (module type 3) on device 77, permanent ID 21. */
const char* const eqChild = "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelEQ\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" DEVICE_PERM_ID=\"21\" MT=\"3\""
                            " C=\"255\" A=\"0\" P=\"1\"/>";

/** A curve record of module 3 naming the parameter numbers of the test module (the
    record reads only those its type uses). */
juce::String graphRecord (int type, int bands, const juce::String& extra = {})
{
    // Type 7 names Level (5) and Mute (6) where the other types name Gain (1) and Bypass (4). That
    // keeps the parameters of curves 0 and 7 apart, so a test can change one module value and
    // expect one curve to react. The extra text goes in last and must not repeat an attribute
    // already written, because XML forbids duplicates.
    return "<GRAPH_CONTROL GRAPH_TYPE=\"" + juce::String (type) + "\" GRAPH_MODULE_ID=\"3\" GRAPH_MODULE_DEF_NAME=\"PanelEQ\""
         + (type == 7 ? " GRAPH_GAIN_PARAM_ID=\"5\" GRAPH_BYPASS_PARAM_ID=\"6\""
                      : " GRAPH_GAIN_PARAM_ID=\"1\" GRAPH_FREQ_PARAM_ID=\"2\" GRAPH_BAND_PARAM_ID=\"3\" GRAPH_BYPASS_PARAM_ID=\"4\"")
         + " GRAPH_SLOPE_PARAM_ID=\"3\" GRAPH_ANGLE_PARAM_ID=\"3\" GRAPH_TYPE_PARAM_ID=\"6\" GRAPH_NUM_BAND=\"" + juce::String (bands) + "\" "
         + extra + "/>";
}

/** The 32-bit key of a value of the test module at an aux (channel 255). */
uint32_t eqKey (int aux, int parameter)
{
    // The aux comes before the parameter here: eqKey (2, 4) is the Bypass of band 2 and eqKey (1,
    // 5) the Level of band 1. Swapping the two still compiles and addresses another value.
    return VDSPValue::VmakeKey (VDSPParameterAddress (3, 255, (uint8_t) aux, (uint8_t) parameter));
}

/** Records what a graph tells its views. */
struct VRecordingGraphView : public VControlGraphComponentListener,
                             public VControlComponentListener
{
    // The curve numbers are kept in order of arrival, so a test can check both which curve was
    // reported and how often. A change of the whole graph arrives here as the single number
    // allCurves.
    void VgraphCurveChanged (VControlGraphComponent*, int32_t curve) override { curves.add (curve); }
    void VcontrolOnlineStateChanged (VControlBaseComponent*, bool usable) override { states.add (usable); }
    void VcontrolValueChanged (VControlBaseComponent*) override {}

    juce::Array<int32_t> curves;
    juce::Array<bool> states;
};

/** For one test: the factory cannot make first-party value proxies, so the proxy
    manager has none to give. No other thread creates objects meanwhile. */
class VNoFirstPartyProxies
{
public:
    // The row belongs to the factory's shared type table, not to this object, so the change made
    // below is seen by every caller of the factory until the destructor runs.
    VNoFirstPartyProxies() : row (VObjectTypeTable::VfindRow (VDSPPeloraProxy::objectType))
    {
        // The creator has to be saved before it is cleared, since the destructor has no other
        // source to restore it from. If it stayed null, later tests in the same process could not
        // make new proxies.
        saved = row->objectClass->create;
        row->objectClass->create = nullptr;
    }
    ~VNoFirstPartyProxies() { row->objectClass->create = saved; }

private:
    const VObjectTypeRow* row;
    VObjectClass::Creator saved = nullptr;
};
} // namespace

/**
    A fresh data folder, the log captured, the control definitions and a DSP module
    "PanelEQ" whose every parameter has one value per band (channel 255): 1 Gain
    (-150 to 150, one decimal, dB), 2 Frequency (20 to 20000, default 1000, Hz),
    3 Q, 4 Bypass (Off/On), 5 Level, 6 Mute.
*/
class VControlGraphComponentTest : public VTempDataFolder
{
protected:
    // The order matters: the data folder and the log capture come first, then the libraries are
    // emptied and filled. The DSP definition must be in place before a test builds a module or
    // converts a band value, because units, limits, defaults and value names come from it.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        // The library manager is a single instance that outlives the fixture, so definitions left
        // by an earlier test are dropped before this test adds its own.
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::controlLibrary).VloadLibraryXML ("PeloraControlComponentConf_xml"));
        // These attributes are shared by the six parameters. The AUX policy is what gives a
        // parameter one value per band, with the band number as the aux.
        const juce::String parameter = "MODTYPE=\"3\" DUPLICATE_POLICY=\"AUX\" D_STEP=\"1\" ";
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66431\" NAME=\"PanelEQ\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" " + parameter + "DEFAULT=\"0\" D_MIN=\"-150\" D_MAX=\"150\" PRECISION=\"1\" UNIT=\"dB\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Frequency\" " + parameter + "DEFAULT=\"1000\" D_MIN=\"20\" D_MAX=\"20000\" UNIT=\"Hz\"/>"
            "<DSP_PARAMETER ID=\"3\" NAME=\"Q\" " + parameter + "DEFAULT=\"10\" D_MIN=\"1\" D_MAX=\"100\" PRECISION=\"1\"/>"
            "<DSP_PARAMETER ID=\"4\" NAME=\"Bypass\" " + parameter + "DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\" MAP_STR=\"TRUE\" STR_0=\"Off\" STR_1=\"On\"/>"
            "<DSP_PARAMETER ID=\"5\" NAME=\"Level\" " + parameter + "DEFAULT=\"-30\" D_MIN=\"-150\" D_MAX=\"150\" PRECISION=\"1\" UNIT=\"dB\"/>"
            "<DSP_PARAMETER ID=\"6\" NAME=\"Mute\" " + parameter + "DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), eqModuleType);
        // The library takes over ownership of the definition, so the local pointer is empty
        // afterwards.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    // Teardown runs from users to providers. The graphs go first because they hold proxies and may
    // be attached to a module, then the modules go. The processor pool has to finish its work
    // before the manager that hands out the proxies is deleted. The log is released late so that
    // messages from these steps are still captured.
    void TearDown() override
    {
        graphs.clear();
        modules.clear();
        VProxyProcessorPool::VdeleteInstance(); // waits for the proxies' running reads and writes
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A graph made by the factory and loaded with the first parameter and the records. */
    VControlGraphComponent* load (const juce::String& records, const juce::String& first = eqChild)
    {
        // The unique pointer owns the object until the cast has proved its type, so an object of a
        // wrong type is deleted on the early return.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (graphKindID, nullptr, nullptr));
        auto* graph = dynamic_cast<VControlGraphComponent*> (object.get());
        // Google Test's ASSERT macros return without a value, which a function with a return type
        // does not allow. That is why this helper uses EXPECT followed by an explicit return.
        EXPECT_NE (graph, nullptr) << "the factory builds a graph for the palette's graph";
        if (graph == nullptr)
            return nullptr;
        // Ownership passes to the graphs array, which TearDown() clears. Tests therefore hold
        // plain pointers and never delete a graph themselves.
        object.release();
        graphs.add (graph);
        // The first parameter is placed ahead of the curve records. Passing an empty string as
        // first leaves it out, which gives a graph that has no device to address.
        auto element = juce::parseXML ("<COMPONENT COMP_ID=\"9\">" + first + records + "</COMPONENT>");
        EXPECT_NE (element, nullptr) << records;
        EXPECT_TRUE (graph->VloadXML (*element)) << records;
        return graph;
    }

    /** The module placed in a design with a band count, its current values built. */
    VDSPModuleComponent* makeModule (int bands)
    {
        // The band count is set before the value list is generated, because the list holds a value
        // for each band that exists at that moment. Generated earlier, it would lack the values
        // the graphs later read.
        auto* module = modules.add (new VDSPModuleComponent());
        module->VsetObjectTypeID (eqModuleType);
        module->VobjectInitialize();
        module->VsetInputGroupCount (1);
        module->VsetBandCount (bands);
        module->vreGenerateCurrentValueList (true, false, 0, 0);
        EXPECT_NE (module->VgetCurrentValueList(), nullptr);
        return module;
    }

    /** Every band proxy of a graph, once each. */
    static std::set<VDSPProxy*> proxiesOf (VControlGraphComponent& graph)
    {
        // A set is used because several bands may share one proxy, as the bands of a kind do in
        // curve 8. Counts taken from it are counts of distinct proxies and can be lower than
        // bandIDCount().
        std::set<VDSPProxy*> all;
        for (int curve = 0; curve < VControlGraphComponent::numCurves; ++curve)
            for (int kind = 0; kind < VControlGraphComponent::numKinds; ++kind)
                for (auto* proxy : graph.VgetBandProxies (curve, kind))
                    all.insert (proxy);
        return all;
    }

    static int bandIDCount (VControlGraphComponent& graph, int curve)
    {
        // The sum covers every kind of one curve. Kinds the curve's type does not use add 0, so
        // the result is used kinds times bands: curve 0 with three bands gives 4 x 3 = 12.
        int count = 0;
        for (int kind = 0; kind < VControlGraphComponent::numKinds; ++kind)
            count += graph.VgetNumBandParameters (curve, kind);
        return count;
    }

    std::unique_ptr<VLogCapture> log;
    juce::OwnedArray<VControlGraphComponent> graphs;
    juce::OwnedArray<VDSPModuleComponent> modules;
};

//==============================================================================
// Bands

TEST_F (VControlGraphComponentTest, BandCountsAreHeldToTheLimitsOfEachGraphType)
{
    // One record of each type 0 to 9 is loaded, so that every slot has a record when the band
    // count changes.
    juce::String records;
    for (int type = 0; type < 10; ++type)
        records << graphRecord (type, 2);
    auto* graph = load (records);
    ASSERT_EQ (bandIDCount (*graph, 0), 8) << "four kinds of two bands";

    struct Case { int32_t requested; std::array<int, 10> bands; };
    // The rows hold the expected count by graph type. Type 0 is held to 1 to 8, types 1 to 6 stay
    // at 1, type 7 is held to 10 to 31, and types 8 and 9 to 1 to 10. The request is cut to 8 bits
    // first: 256 becomes 0 and gives the lowest counts, while 261 becomes 5, which type 0 takes as
    // 5 and type 7 raises to 10.
    const Case cases[] = {
        { 40, { 8, 1, 1, 1, 1, 1, 1, 31, 10, 10 } },
        { 0, { 1, 1, 1, 1, 1, 1, 1, 10, 1, 1 } },
        { 256, { 1, 1, 1, 1, 1, 1, 1, 10, 1, 1 } },   // taken as an 8-bit number
        { 261, { 5, 1, 1, 1, 1, 1, 1, 10, 5, 5 } },
        { 12, { 8, 1, 1, 1, 1, 1, 1, 12, 10, 10 } },
    };
    // This is the number of kinds each type uses. It turns a band count into an ID count: for a
    // request of 40, type 0 has 4 x 8 = 32 IDs and type 7 has 2 x 31 = 62.
    const int kindsPerType[10] = { 4, 4, 4, 3, 3, 4, 4, 2, 4, 1 };
    for (const auto& c : cases)
    {
        // The requests run one after another on the same graph, so the table also covers shrinking
        // and growing again: type 0 goes through 8, 1, 1, 5 and 8 bands. IDs left over from a
        // larger count would make the sum below too high.
        graph->VsetBandCount (c.requested);
        uint8_t counts[10];
        graph->VgetBandCounts (counts);
        for (int type = 0; type < 10; ++type)
        {
            SCOPED_TRACE (juce::String (c.requested) + " type " + juce::String (type));
            EXPECT_EQ (counts[type], c.bands[(size_t) type]);
            EXPECT_EQ (graph->VgetGraphControl (type)->VgetNumBands(), c.bands[(size_t) type]) << "the record keeps the count";
            EXPECT_EQ (bandIDCount (*graph, type), kindsPerType[type] * c.bands[(size_t) type]);
        }
    }

    // A graph without records keeps its counts at 0.
    auto* empty = load ("");
    // The count of 40 would be valid for several types, but without a record there is no curve to
    // apply it to, so both the counts and the enable flags stay 0.
    empty->VsetBandCount (40);
    uint8_t counts[10], flags[10];
    empty->VgetBandCounts (counts);
    empty->VgetCurveEnableFlags (flags);
    for (int type = 0; type < 10; ++type)
        EXPECT_EQ (counts[type] + flags[type], 0);
    graph->VgetCurveEnableFlags (flags);
    EXPECT_EQ (flags[9], 1);
}

TEST_F (VControlGraphComponentTest, ARecordExpandsIntoOneOwnProcessorIDPerKindAndBand)
{
    // The replace applies to the first record alone. It removes the module number 3 that
    // graphRecord() writes, leaving the 4 given as extra text as the single GRAPH_MODULE_ID. The
    // first parameter still names module 3, so the checks can tell which of the two sources an ID
    // took its module from.
    auto* graph = load (graphRecord (0, 3, "GRAPH_MODULE_ID=\"4\"").replace ("GRAPH_MODULE_ID=\"3\" ", "")
                        + graphRecord (7, 0) + graphRecord (8, 3));
    uint8_t counts[10];
    graph->VgetBandCounts (counts);
    EXPECT_EQ (counts[0], 3);
    // A band count of 0 read from a record stays 0. The lower limit of 10 for type 7 applies when
    // VsetBandCount() is called, not when a record is loaded.
    EXPECT_EQ (counts[7], 0);

    // Gain, frequency, bandwidth and bypass of bands 0 to 2: channel 255, aux the band.
    ASSERT_EQ (bandIDCount (*graph, 0), 12);
    // The index is the kind and the value is the parameter number the record gives it. A value of
    // -1 marks kinds 3 and 4, which type 0 does not use and which must have no IDs.
    const int numbers[] = { 1, 2, 3, -1, -1, 4 };
    for (int kind = 0; kind < 6; ++kind)
    {
        if (numbers[kind] < 0)
        {
            EXPECT_EQ (graph->VgetNumBandParameters (0, kind), 0) << kind;
            continue;
        }
        for (int band = 0; band < 3; ++band)
        {
            auto* id = graph->VgetBandParameterID (0, kind, band);
            ASSERT_NE (id, nullptr) << kind << " " << band;
            EXPECT_EQ (id->VgetParamID(), numbers[kind]);
            EXPECT_EQ (id->VgetChannelID(), 255);
            EXPECT_EQ (id->VgetAuxID(), band);
            EXPECT_EQ (id->VgetModuleID(), 4) << "the record's module";
            EXPECT_EQ (id->VgetModuleDefinitionName(), "PanelEQ");
            EXPECT_EQ (id->VgetModuleType(), 3);
            EXPECT_EQ (id->VgetDevicePhysicalID(), 77u) << "the first parameter's device";
            EXPECT_EQ (id->VgetDevicePermID(), 21);
            EXPECT_EQ (id->VgetDSPType(), 0);
        }
    }
    EXPECT_EQ (graph->VgetCurveKeys (0).size(), 12u);
    // eqKey() builds its key with module 3 although this record names module 4, and the key is
    // still expected in the set. Finding a value's curve therefore does not depend on the module
    // number.
    EXPECT_EQ (graph->VgetCurveKeys (0).count (eqKey (2, 4)), 1u);
    // Band 0 of each kind gives its definition.
    ASSERT_NE (graph->VgetBandDefinition (0, 0), nullptr);
    EXPECT_EQ (graph->VgetBandDefinition (0, 1)->VgetUnit(), "Hz");

    EXPECT_EQ (bandIDCount (*graph, 7), 0) << "a record without bands makes no IDs";
    // The fixed numbers 0, 1, 3 and 4, every band at aux 0.
    ASSERT_EQ (bandIDCount (*graph, 8), 12);
    // Curve 8 uses kinds 7 to 10, not the kinds of curve 0. Since the aux is 0 for every band, the
    // three bands of a kind have the same address, which is why they end up sharing one proxy.
    for (int kind = 7; kind <= 10; ++kind)
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (graph->VgetBandParameterID (8, kind, band)->VgetAuxID(), 0);
    EXPECT_EQ (graph->VgetBandParameterID (8, 9, 0)->VgetParamID(), 3);
}

TEST_F (VControlGraphComponentTest, AFilesBandCountAboveTheTypesMostIsHeldForTheView)
{
    // Views draw as many bands as the count says out of the 32 kept per kind.
    auto* graph = load (graphRecord (0, 200) + graphRecord (9, 255));
    // The view's count is cut from 200 to 8, and the IDs follow the cut count: four kinds of 8
    // bands make 32. VsetBandCount() differs from loading here, as it also writes the limited
    // count back into the record.
    EXPECT_EQ (graph->VgetBandCount (0), 8);
    EXPECT_EQ (graph->VgetBandCount (9), 10);
    EXPECT_EQ (bandIDCount (*graph, 0), 32);
    EXPECT_EQ (bandIDCount (*graph, 9), 10);
    EXPECT_EQ (graph->VgetGraphControl (0)->VgetNumBands(), 200) << "the record keeps the file's count";
}

TEST_F (VControlGraphComponentTest, ARecordOfAnotherTypeOrAGraphWithoutParameterBuildsNothing)
{
    // This graph does not come from the factory, so its type ID is set and it is initialised by
    // hand before it can load XML.
    auto* graph = dynamic_cast<VTestRecordGraph*> (graphs.add (new VTestRecordGraph()));
    graph->VsetObjectTypeID (graphKindID);
    graph->VobjectInitialize();
    auto element = juce::parseXML (juce::String ("<COMPONENT>") + eqChild + graphRecord (1, 1) + graphRecord (2, 1) + "</COMPONENT>");
    ASSERT_TRUE (graph->VloadXML (*element));
    ASSERT_EQ (bandIDCount (*graph, 1), 4);

    // The record stays in slot 1 but now says it is of type 3. Expansion compares the slot with
    // the record's type and refuses the curve when they differ.
    graph->vgetGraphControlRecord (1)->VsetGraphType (3);
    log->clear();
    graph->vexpandDSPParameterBasedOnBand();
    EXPECT_TRUE (log->contains ("VControlGraphComponent->vexpandDSPParameterBasedOnBand: Invalid mismatch graphType:3"));
    // The four IDs made when the XML was loaded must be gone. A refused curve is left empty and
    // does not keep the bands of its earlier expansion.
    EXPECT_EQ (bandIDCount (*graph, 1), 0);
    EXPECT_EQ (bandIDCount (*graph, 2), 4) << "the other curves expand";

    auto* bare = load (graphRecord (0, 2), "");
    EXPECT_EQ (bandIDCount (*bare, 0), 0);
    EXPECT_TRUE (log->contains ("VControlGraphComponent::vexpandDSPParameterBasedOnBand: NO Control Parameter detected! ignore controlling of graph"));
}

TEST_F (VControlGraphComponentTest, DisplayedNumbersConvertThroughTheKindsDefinition)
{
    auto* graph = load (graphRecord (0, 1));
    struct Case { double displayed; int kind; int32_t raw; };
    // Gain has one decimal, so the displayed number is multiplied by 10, rounded and held to -150
    // to 150: 2.44 gives 24 and 20.0 gives 200, then 150. With a definition a half goes upwards,
    // so 2.45 gives 25 and -0.05 gives 0, while without one -2.5 gives -3. Numbers beyond 32 bits
    // stop at the limit and do not wrap. The lowest value is written as a subtraction because
    // 2147483648 does not fit an int.
    const Case cases[] = {
        { 2.44, 0, 24 }, { 20.0, 0, 150 }, { -20.0, 0, -150 }, { -0.05, 0, 0 }, { 2.45, 0, 25 },
        { 3.0e12, 0, 150 }, { std::nan (""), 0, 0 },
        { 440.4, 1, 440 }, { 5.0, 1, 20 },
        // Kind 3 is not used by the curve: no definition, rounded half away from zero.
        { -2.5, 3, -3 }, { 2.5, 3, 3 }, { 1.0e12, 3, 2147483647 }, { -1.0e12, 3, -2147483647 - 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (graph->VconvertToParameterValue (c.displayed, 0, c.kind), c.raw) << c.displayed << " kind " << c.kind;
    EXPECT_EQ (graph->VconvertToParameterValue (-2.5, 42, 0), -3) << "a curve outside the graph has no definition";
}

//==============================================================================
// Online

TEST_F (VControlGraphComponentTest, OnlineEveryBandTakesItsProxyAndAChangeReachesItsBandOnly)
{
    // Curve 0 has four kinds of 3 bands and curve 7 two kinds of 10, and no address occurs in
    // both. That makes 12 + 20 = 32 proxies with one user each.
    auto* graph = load (graphRecord (0, 3) + graphRecord (7, 10));
    VRecordingGraphView view;
    graph->VaddGraphListener (&view);
    graph->VaddListener (&view);

    const auto proxies = proxiesOf (*graph);
    EXPECT_EQ (proxies.size(), 12u + 20u);
    for (auto* proxy : proxies)
        EXPECT_EQ (proxy->VgetProxyUsers(), 1);
    ASSERT_EQ (graph->VgetBandProxies (0, 0).size(), 3u);
    EXPECT_EQ (VDSPProxyManager::VgetInstance()->VgetProxyCount (77), 32);
    EXPECT_FALSE (graph->VisProxiesReady());

    auto* gainOfBand1 = graph->VgetBandProxies (0, 0)[1];
    // Setting the proxy's value does not touch the graph. The callback is invoked by hand so that
    // the test needs no message loop, and it is there that the graph copies the value. The raw 25
    // has one decimal, so it becomes 2.5.
    gainOfBand1->VsetProxyValue (25);
    graph->changeListenerCallback (gainOfBand1);
    EXPECT_EQ (graph->VgetBandRawValues (0, 0)[1], 25);
    EXPECT_EQ (graph->VgetBandRawValues (0, 0)[0], 0);
    EXPECT_DOUBLE_EQ (graph->VgetBandRealValues (0, 0)[1], 2.5);
    EXPECT_EQ (graph->VgetBandValueText (0, 0, 1), "2.5dB");
    EXPECT_EQ (view.curves, juce::Array<int32_t> { 0 });
    graph->changeListenerCallback (gainOfBand1);
    EXPECT_EQ (view.curves.size(), 1) << "an unchanged value tells nobody";

    // Ready once every band proxy is online with a value.
    for (auto* proxy : proxies)
    {
        // These calls change the proxies alone. The graph looks at their state again when the next
        // callback arrives, which is why the callback below is needed even though the gain itself
        // has not changed.
        proxy->VsetProxyOnlineFlag (true);
        proxy->VmarkValueValid();
    }
    graph->changeListenerCallback (gainOfBand1);
    EXPECT_TRUE (graph->VisProxiesReady());
    EXPECT_EQ (view.states.getLast(), true);

    // The refresh takes every proxy's value and tells the views once, for all curves.
    graph->VgetBandProxies (7, 5)[9]->VsetProxyValue (1);
    view.curves.clear();
    // No callback was sent for the value just set on band 9, so the graph can learn of it only by
    // asking the proxies itself.
    graph->VrefreshFromFirstProxy();
    EXPECT_EQ (graph->VgetBandRawValues (7, 5)[9], 1);
    EXPECT_EQ (view.curves, juce::Array<int32_t> { VControlGraphComponent::allCurves });

    // The view is a local object, while the graph lives until TearDown(). It must be removed from
    // both listener lists before the test returns, or the graph would keep pointers to a destroyed
    // view.
    graph->VremoveGraphListener (&view);
    graph->VremoveListener (&view);
    // The local set still holds the pointers after the release. They stay usable because releasing
    // gives up the graph's use of a proxy and does not delete it; the proxy manager keeps them
    // until TearDown().
    graph->VreleaseDSPProxies();
    for (auto* proxy : proxies)
        EXPECT_EQ (proxy->VgetProxyUsers(), 0);
    EXPECT_TRUE (proxiesOf (*graph).empty());
}

TEST_F (VControlGraphComponentTest, AReadAsksEveryProxyOnlineWithoutAValueOnceThoughBandsShareIt)
{
    // Curve 8 keeps every band of a kind at aux 0: its three bands share one proxy.
    auto* graph = load (graphRecord (0, 2) + graphRecord (8, 3));
    const auto& shared = graph->VgetBandProxies (8, 9);
    ASSERT_EQ (shared.size(), 3u);
    ASSERT_EQ (shared[0], shared[2]);
    auto* sharedProxy = shared[0];
    auto* offline = graph->VgetBandProxies (0, 0)[0];
    auto* holding = graph->VgetBandProxies (0, 0)[1];

    const auto proxies = proxiesOf (*graph);
    // One proxy is left offline and another gets a valid value next. These are the two reasons for
    // not sending a read, and the remaining proxies must each be asked.
    for (auto* proxy : proxies)
        proxy->VsetProxyOnlineFlag (proxy != offline);
    holding->VmarkValueValid();
    graph->VreadParameterValues();
    for (auto* proxy : proxies)
        EXPECT_EQ (proxy->VgetReadRequestCount(), proxy == offline || proxy == holding ? 0 : 1);
    // Three bands point to this proxy, yet it gets a single request. A read per band would give 3.
    EXPECT_EQ (sharedProxy->VgetReadRequestCount(), 1);
}

TEST_F (VControlGraphComponentTest, BandValuesGoToTheirProxyAndTheSameValueOnlyWhenForced)
{
    auto* graph = load (graphRecord (0, 3));
    VRecordingGraphView view;
    graph->VaddGraphListener (&view);
    auto* proxy = graph->VgetBandProxies (0, 1)[2];

    EXPECT_TRUE (graph->VupdateNetworkDSPValue (0, 1, 2, 440));
    EXPECT_EQ (proxy->VgetWriteRequestCount(), 1);
    EXPECT_EQ ((int) proxy->VgetLastWrittenValue(), 440);
    EXPECT_EQ (graph->VgetBandValueText (0, 1, 2), "440Hz");
    EXPECT_TRUE (view.curves.isEmpty()) << "the view that sent the value knows it";

    // The result is true although nothing is written, so true means that the value was accepted,
    // not that a write was sent. The write count is what shows the difference.
    EXPECT_TRUE (graph->VupdateNetworkDSPValue (0, 1, 2, 440));
    EXPECT_EQ (proxy->VgetWriteRequestCount(), 1);
    graph->VsetForceValueSend (1);
    EXPECT_TRUE (graph->VupdateNetworkDSPValue (0, 1, 2, 440));
    EXPECT_EQ (proxy->VgetWriteRequestCount(), 2);
    EXPECT_TRUE (proxy->VwasLastWriteForced());

    // The three calls go just past one range each: band 32 where 0 to 31 exist, curve 10 where 0
    // to 9 exist, and kind -1. The log text lists curve, kind and band in that order.
    EXPECT_FALSE (graph->VupdateNetworkDSPValue (0, 1, 32, 1));
    EXPECT_FALSE (graph->VupdateNetworkDSPValue (10, 0, 0, 1));
    EXPECT_FALSE (graph->VupdateNetworkDSPValue (0, -1, 0, 1));
    EXPECT_TRUE (log->contains ("VControlGraphComponent->VupdateNetworkDSPValue: Invalid band 0:1:32"));
    graph->VremoveGraphListener (&view);
}

TEST_F (VControlGraphComponentTest, AByteBlockBandTakesOnlyByteBlocks)
{
    auto* graph = load (graphRecord (9, 2));
    ASSERT_EQ (graph->VgetNumBandParameters (9, VControlGraphComponent::blockKind), 2);
    EXPECT_EQ (graph->VgetBandParameterID (9, VControlGraphComponent::blockKind, 1)->VgetParamID(), 6);
    VRecordingGraphView view;
    graph->VaddGraphListener (&view);
    auto* proxy = graph->VgetBandProxies (9, VControlGraphComponent::blockKind)[0];

    // A plain number is put in a band that takes blocks. The graph must leave the stored block
    // empty and tell no view, as nothing it shows has changed.
    proxy->VsetProxyValue (5);
    graph->changeListenerCallback (proxy);
    EXPECT_TRUE (graph->VgetBandBlockValues (9, VControlGraphComponent::blockKind)[0].isEmpty());
    EXPECT_TRUE (view.curves.isEmpty());

    const char bytes[] = { 1, 2, 3 };
    proxy->VsetProxyValue (juce::MemoryBlock (bytes, sizeof (bytes)));
    graph->changeListenerCallback (proxy);
    EXPECT_EQ (graph->VgetBandBlockValues (9, VControlGraphComponent::blockKind)[0], juce::MemoryBlock (bytes, sizeof (bytes)));
    EXPECT_EQ (view.curves, juce::Array<int32_t> { 9 });
    // The comparison is by content, so a repeated callback with the same three bytes is recognised
    // as no change.
    graph->changeListenerCallback (proxy);
    EXPECT_EQ (view.curves.size(), 1) << "the same block again changes nothing";
    graph->VremoveGraphListener (&view);
}

TEST_F (VControlGraphComponentTest, AMissingBandProxyFailsTheRemapAndKeepsThoseTaken)
{
    auto* graph = load (graphRecord (0, 3));
    const auto taken = proxiesOf (*graph);
    ASSERT_EQ (taken.size(), 12u);
    // The log is emptied first so that the message checked at the end can come only from the
    // second graph.
    log->clear();
    {
        // The proxies of curve 0 exist already; those of curve 7 cannot be made.
        const VNoFirstPartyProxies noProxies;
        // The second graph addresses the same module and device, so curve 0 finds the 12 existing
        // proxies and needs no factory. Curve 7 would need 20 new ones, which the cleared creator
        // prevents.
        auto* other = load (graphRecord (0, 3) + graphRecord (7, 10));
        EXPECT_FALSE (other->vremapAllDSPProxy());
        EXPECT_EQ (proxiesOf (*other), taken);
    }
    EXPECT_TRUE (log->contains ("VControlGraphComponent::vremapAllDSPProxy: Cannot obtain DSP Proxy"));
    // Two users are expected, one per graph. The second graph mapped its proxies while loading and
    // again in the explicit remap, so mapping twice must not count the same graph twice.
    for (auto* proxy : taken)
        EXPECT_EQ (proxy->VgetProxyUsers(), 2);
}

TEST_F (VControlGraphComponentTest, ProxyValueIsCopiedUnderItsLockWhileAThreadWritesIt)
{
    auto* graph = load (graphRecord (9, 1));
    auto* proxy = graph->VgetBandProxies (9, VControlGraphComponent::blockKind)[0];
    ASSERT_NE (proxy, nullptr);
    // Byte values: every copy is a deep copy, so one taken outside the lock would read
    // a block the writer is freeing.
    proxy->VsetProxyValue (juce::MemoryBlock (4096, true));
    std::atomic<bool> stop { false };
    std::thread writer ([proxy, &stop]
                        {
                            // The loop ends by itself after 20000 writes if the stop flag comes
                            // late. The size changes from 4096 to 4159 bytes with each write, so
                            // the blocks differ from one to the next and the graph has something
                            // new to copy.
                            for (int i = 0; ! stop && i < 20000; ++i)
                                proxy->VsetProxyValue (juce::MemoryBlock ((size_t) (4096 + i % 64), true));
                        });
    for (int i = 0; i < 2000; ++i)
        graph->changeListenerCallback (proxy);
    stop = true;
    // The thread must be joined before the test returns: destroying a joinable std::thread ends
    // the program, and TearDown() deletes the proxy it writes to.
    writer.join();
    // Which write was copied last depends on timing, so only the smallest size used can be
    // checked.
    EXPECT_GE (graph->VgetBandBlockValues (9, VControlGraphComponent::blockKind)[0].getSize(), (size_t) 4096);
}

TEST_F (VControlGraphComponentTest, GoingOnlineOnANewDeviceMovesEveryBandAndTheFirstParameter)
{
    auto* graph = load (graphRecord (0, 2));
    // The four kinds of two bands are mapped again on device 91, giving 8 proxies there. The first
    // parameter has to move too, because later expansions take the device from it.
    graph->VgoOnlineOnNewDevice (91, nullptr);
    EXPECT_TRUE (graph->VisOnline());
    EXPECT_EQ (VDSPProxyManager::VgetInstance()->VgetProxyCount (91), 8);
    for (auto* proxy : proxiesOf (*graph))
        EXPECT_EQ (proxy->VgetParameterID()->VgetDevicePhysicalID(), 91u);
    EXPECT_EQ (graph->VgetFirstParameterID()->VgetDevicePhysicalID(), 91u);

    // A later expansion builds the bands for the device the graph now addresses.
    graph->VsetBandCount (3);
    EXPECT_EQ (graph->VgetBandParameterID (0, 0, 2)->VgetDevicePhysicalID(), 91u);
}

//==============================================================================
// Offline

TEST_F (VControlGraphComponentTest, OfflineTheModulesValuesReachTheirCurveOnly)
{
    auto* module = makeModule (3);
    auto* graph = load (graphRecord (0, 3) + graphRecord (7, 3));
    VRecordingGraphView view;
    graph->VaddGraphListener (&view);
    // Attaching a module switches the graph to offline work: the proxies are given up, every band
    // is read from the module's list, and the views hear of it once.
    graph->VassignDSPModuleObject (module);
    EXPECT_TRUE (proxiesOf (*graph).empty()) << "offline the proxies are released";
    EXPECT_EQ (view.curves, juce::Array<int32_t> { VControlGraphComponent::allCurves });
    EXPECT_EQ (graph->VgetBandRawValues (0, 1)[2], 1000) << "every band read from the module";
    EXPECT_EQ (graph->VgetBandRawValues (7, 0)[1], -30);
    EXPECT_EQ (graph->VgetBandValueText (7, 0, 1), "-3.0dB");

    view.curves.clear();
    // Level is used by curve 7 and not by curve 0, so the key finds one curve. The raw -60 with
    // one decimal is displayed as -6.0.
    ASSERT_TRUE (module->VsetCurrentValue (eqKey (1, 5), -60));
    EXPECT_EQ (view.curves, juce::Array<int32_t> { 7 });
    EXPECT_EQ (graph->VgetBandRawValues (7, 0)[1], -60);
    EXPECT_DOUBLE_EQ (graph->VgetBandDisplayValues (7, 0)[1], -6.0);
    ASSERT_TRUE (module->VsetCurrentValue (eqKey (2, 4), 1));
    // The extra parentheses keep the comma inside the braces from being read as another argument
    // of the macro.
    EXPECT_EQ (view.curves, (juce::Array<int32_t> { 7, 0 }));
    EXPECT_EQ (graph->VgetBandValueText (0, 5, 2), "On");

    // A band value sent offline goes into the module's list and marks it.
    module->VsetModified (false);
    view.curves.clear();
    EXPECT_TRUE (graph->VupdateNetworkDSPValue (0, 0, 2, -20));
    juce::var stored;
    ASSERT_TRUE (module->VgetCurrentValue (eqKey (2, 1), stored));
    EXPECT_EQ ((int) stored, -20);
    EXPECT_TRUE (module->VisModified());
    // The module's list changed as a result of the graph's own send, and that must not come back
    // as a notice to the view that caused it.
    EXPECT_TRUE (view.curves.isEmpty());

    // Proxy messages are not for an offline graph.
    graph->changeListenerCallback (nullptr);
    EXPECT_TRUE (log->contains ("VControlGraphComponent::changeListenerCallback: Received DSP proxy update while NOT in online mode!"));
    graph->VremoveGraphListener (&view);
}

TEST_F (VControlGraphComponentTest, ANewBandCountOfTheModuleExpandsAndReadsEveryCurve)
{
    auto* module = makeModule (3);
    auto* graph = load (graphRecord (0, 3));
    graph->VassignDSPModuleObject (module);
    VRecordingGraphView view;
    graph->VaddGraphListener (&view);

    // This property carries the module's band count. The graph has to expand first and read
    // afterwards: 4 kinds of 5 bands make 20 IDs, and band 4, which did not exist before, gets the
    // Frequency default of 1000.
    ASSERT_TRUE (module->VupdateObjectProperty (VDSPModuleComponent::filterTapsProperty, 5));
    EXPECT_EQ (graph->VgetBandCount (0), 5);
    EXPECT_EQ (bandIDCount (*graph, 0), 20);
    EXPECT_EQ (graph->VgetBandRawValues (0, 1)[4], 1000) << "the new band's value was read";
    EXPECT_EQ (view.curves.getLast(), VControlGraphComponent::allCurves);
    graph->VremoveGraphListener (&view);
}

TEST_F (VControlGraphComponentTest, SendingOfflineWithoutAModuleOrInAnotherModeFails)
{
    auto* graph = load (graphRecord (0, 1));
    graph->VassignDSPModuleObject (nullptr);
    EXPECT_FALSE (graph->VupdateNetworkDSPValue (0, 0, 0, 7));
    EXPECT_TRUE (log->contains ("VControlGraphComponent->VupdateNetworkDSPValue: Error DSP module object null under offline edit mode"));
    // The value is stored in the graph before the send is tried, so a failed send still leaves 7
    // as the band's value.
    EXPECT_EQ (graph->VgetBandRawValues (0, 0)[0], 7) << "the value is still kept";

    graph->VcurrentValueUpdatedHandler (eqKey (0, 1), false);
    EXPECT_TRUE (log->contains ("VControlGraphComponent::VcurrentValueUpdatedHandler: Received data update while NOT in offline mode!"));
}

TEST_F (VControlGraphComponentTest, GraphSettingsAreKeptInTheModulesEditingAttributes)
{
    auto* graph = load (graphRecord (0, 1));
    graph->VsetModuleGraphAttributes (1, 0, 20.0, -60.0);   // no module: nothing happens
    double maximum = 0, minimum = 0;
    int32_t magnitude = 0, phase = 0;
    EXPECT_FALSE (graph->VgetModuleGraphAttributes (maximum, minimum, magnitude, phase));

    auto* module = makeModule (1);
    graph->VassignDSPModuleObject (module);
    // Attaching the module does not create editing attributes. They come into being with the first
    // settings stored, so a module whose graph was never adjusted has none.
    ASSERT_EQ (module->VgetEditingAttributes(), nullptr);
    module->VsetModified (false);
    graph->VsetModuleGraphAttributes (1, 0, 20.0, -60.0);
    ASSERT_NE (module->VgetEditingAttributes(), nullptr);
    EXPECT_TRUE (module->VisModified());
    ASSERT_TRUE (graph->VgetModuleGraphAttributes (maximum, minimum, magnitude, phase));
    EXPECT_EQ (maximum, 20.0);
    EXPECT_EQ (minimum, -60.0);
    EXPECT_EQ (magnitude, 1);
    EXPECT_EQ (phase, 0);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (module->VsaveXML (out, 1, nullptr, nullptr));
    auto saved = juce::parseXML (out.toString());
    ASSERT_NE (saved, nullptr) << out.toString();
    const juce::XmlElement* attributes = nullptr;
    // The attributes are found by what they contain, not by element name or position, so other
    // children of the saved module do not disturb the check.
    for (auto* child : saved->getChildIterator())
        if (child->hasAttribute ("GRAPH_MAX"))
            attributes = child;
    ASSERT_NE (attributes, nullptr) << out.toString();
    EXPECT_EQ (attributes->getStringAttribute ("GRAPH_MAX"), "20");
    // The saved XML spells this attribute GARPH_MIN, and the lookup needs exactly that spelling.
    // JUCE returns an empty string for a name it does not find.
    EXPECT_EQ (attributes->getStringAttribute ("GARPH_MIN"), "-60");
    EXPECT_EQ (attributes->getStringAttribute ("GRAPH_SHOW_MAG"), "1");

    // The modified mark is cleared first, so that it can show whether storing equal settings marks
    // the module again.
    module->VsetModified (false);
    graph->VsetModuleGraphAttributes (1, 0, 20.0, -60.0);
    EXPECT_FALSE (module->VisModified()) << "the stored values again are no change";
}

//==============================================================================
// Copies, re-pointing and pages

TEST_F (VControlGraphComponentTest, ADeepCloneExpandsTheCopy)
{
    auto* graph = load (graphRecord (0, 3) + graphRecord (7, 12));
    auto* copy = load ("");
    // The target starts with a first parameter and no records. A deep clone brings the records
    // over and expands them: 4 x 3 = 12 IDs for curve 0 and 2 x 12 = 24 for curve 7. The shallow
    // clone below leaves curve 0 without bands.
    graph->VobjectClone (copy, true);
    uint8_t counts[10];
    copy->VgetBandCounts (counts);
    EXPECT_EQ (counts[0], 3);
    EXPECT_EQ (counts[7], 12);
    EXPECT_EQ (bandIDCount (*copy, 0), 12);
    EXPECT_EQ (bandIDCount (*copy, 7), 24);

    auto* shallow = load ("");
    graph->VobjectClone (shallow, false);
    EXPECT_EQ (bandIDCount (*shallow, 0), 0);

    std::unique_ptr<VBaseObject> meter (VBaseObject::VcreateObject (112003, nullptr, nullptr));
    ASSERT_NE (dynamic_cast<VControlMeterComponent*> (meter.get()), nullptr);
    // The target is a valid control of another class. The clone has to check the type before
    // copying, and it reports the mismatch in the log.
    graph->VobjectClone (meter.get(), true);
    EXPECT_TRUE (log->contains ("VControlGraphComponent::VobjectClone: Invalid object type!"));
}

TEST_F (VControlGraphComponentTest, RepointingReachesEveryBandAndTheRecords)
{
    auto* graph = load (graphRecord (0, 2) + graphRecord (7, 10));
    graph->VsetParameterModuleID (12);
    // The permanent ID has to be set before the device maps are applied, because the physical
    // address is looked up by it: 30 leads to 0x1234. In the opposite order the bands would be
    // looked up under their old ID 21.
    graph->VsetParameterDevicePermID (30);
    VDeviceMaps maps;
    maps.deviceAddresses[30] = 0x1234;
    graph->VremapParameterDevices (maps);
    graph->VsetParameterDSPType (1);

    for (int curve : { 0, 7 })
    {
        EXPECT_EQ (graph->VgetGraphControl (curve)->VgetModuleID(), 12) << curve;
        for (int kind = 0; kind < VControlGraphComponent::numKinds; ++kind)
            for (int band = 0; band < graph->VgetNumBandParameters (curve, kind); ++band)
            {
                auto* id = graph->VgetBandParameterID (curve, kind, band);
                EXPECT_EQ (id->VgetModuleID(), 12);
                EXPECT_EQ (id->VgetDevicePermID(), 30);
                EXPECT_EQ (id->VgetDevicePhysicalID(), 0x1234u);
                EXPECT_EQ (id->VgetDSPType(), 1);
            }
    }
    EXPECT_EQ (graph->VgetFirstParameterID()->VgetModuleID(), 12);
    // The records are saved with the new module.
    juce::MemoryOutputStream out;
    ASSERT_TRUE (graph->VsaveXML (out, 0, nullptr, nullptr));
    // An index of -1 means the text does not occur. The search covers the records' own attribute
    // name, so the first parameter, which writes its module as MID, cannot affect the result.
    EXPECT_EQ (out.toString().indexOf ("GRAPH_MODULE_ID=\"3\""), -1) << out.toString();
}

TEST_F (VControlGraphComponentTest, PageExpansionGivesTheGraphTheModulesBandCount)
{
    auto page = VmakePanelPage<VExpandableControlPanelContainer> (130021);
    ASSERT_NE (page, nullptr);
    // The page loads its XML by resource name, so this object must exist before the load and stay
    // alive while the page reads it.
    const VUtility::VScopedTestResource resource (
        "T_GraphPage_xml", "<PELORA><EXPANABLE_PANEL NAME=\"T\"><COMPONENT DEF_ID=\"112010\" DYN_FREQ_MAX=\"TRUE\">" + juce::String (eqChild)
                               + graphRecord (7, 10) + graphRecord (0, 3) + "</COMPONENT></EXPANABLE_PANEL></PELORA>");
    ASSERT_TRUE (page->VloadContainerXMLFromResource ("T_GraphPage_xml"));
    ASSERT_EQ (page->VgetChildCount(), 1);
    auto* graph = dynamic_cast<VControlGraphComponent*> (page->VgetChild (0));
    ASSERT_NE (graph, nullptr) << "the page builds the palette's graph";

    // The 15 is the module's band count. Each curve holds it to its own limits, so curve 7 takes
    // 15 and has 2 x 15 = 30 IDs, while curve 0 stops at 8.
    ASSERT_TRUE (page->VexpandMultiChannelControlElements (1, 0, 15, 0, nullptr, nullptr, 0, 0, {}));
    EXPECT_EQ (graph->VgetBandCount (7), 15);
    EXPECT_EQ (graph->VgetBandCount (0), 8);
    EXPECT_EQ (bandIDCount (*graph, 7), 30);
}

//==============================================================================
// Scales

TEST_F (VControlGraphComponentTest, LevelLabelsAndTheFrequencyAxis)
{
    const auto labels = VControlGraphComponent::VgetLevelLabels();
    // The labels run from +80dB to -80dB in steps of 10, which makes 17. The size is asserted
    // first because the next line reads index 8, the middle entry. Zero is padded with two spaces
    // to the same five characters as its neighbours.
    ASSERT_EQ (labels.size(), 17);
    EXPECT_EQ (labels[8], "  0dB");
    EXPECT_EQ (VControlGraphComponent::VgetMaximumLevelLabels(), juce::StringArray ({ "+80dB", "+70dB", "+60dB", "+50dB", "+40dB",
                                                                                     "+30dB", "+20dB", "+10dB", "  0dB" }));
    EXPECT_EQ (VControlGraphComponent::VgetMinimumLevelLabels(), juce::StringArray ({ "-10dB", "-20dB", "-30dB", "-40dB", "-50dB",
                                                                                     "-60dB", "-70dB", "-80dB" }));
    // The axis is logarithmic from 20 to 20000 Hz, a factor of 1000 or three decades. A position
    // is the decades above 20 Hz divided by 3, so 200 Hz lies one decade up, at 1/3.
    EXPECT_DOUBLE_EQ (VControlGraphComponent::frequencyLogRange, 3.0);
    EXPECT_DOUBLE_EQ (VControlGraphComponent::VgetFrequencyAxisPosition (20.0), 0.0);
    EXPECT_DOUBLE_EQ (VControlGraphComponent::VgetFrequencyAxisPosition (200.0), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (VControlGraphComponent::VgetFrequencyAxisPosition (20000.0), 1.0);
    // A band value that is no frequency gives no infinite or undefined position.
    for (double none : { 0.0, -50.0, std::nan (""), HUGE_VAL })
        EXPECT_EQ (VControlGraphComponent::VgetFrequencyAxisPosition (none), 0.0) << none;
}
