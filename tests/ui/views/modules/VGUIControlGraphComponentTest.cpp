// The graph control view: plot geometry, the range boxes and show buttons kept in
// the module, thumbs per slot, thumb drags and side values sent through the model,
// and leaving the model's graph listeners.
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlGraphComponent.h"
#include "control/panel/VControlGraphComponentListener.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VObjectTypeTable.h"
#include "ui/views/modules/VGUIControlGraphComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int32_t graphKindID = 112010;
// Must equal the ID in the DEFINITION text of SetUp, which checks this when the definition is
// loaded.
constexpr int32_t moduleType = 66432;

// Goes in front of the graph records in each load. Its module name and ID, GraphEQ and 3, are the
// ones the graph records refer to.
const char* const firstParameter = "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"GraphEQ\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" DEVICE_PERM_ID=\"21\" MT=\"3\""
                                   " C=\"255\" A=\"0\" P=\"1\"/>";

// Builds one graph slot. The type is also the curve index the tests use afterwards, so record (5,
// 1) is read back as curve 5. The parameter IDs 1 to 7 match the DSP_PARAMETER entries of the
// definition in SetUp. Several records may be joined to fill several slots.
juce::String record (int type, int bands)
{
    return "<GRAPH_CONTROL GRAPH_TYPE=\"" + juce::String (type) + "\" GRAPH_MODULE_ID=\"3\" GRAPH_MODULE_DEF_NAME=\"GraphEQ\""
           " GRAPH_GAIN_PARAM_ID=\"1\" GRAPH_FREQ_PARAM_ID=\"2\" GRAPH_BAND_PARAM_ID=\"3\" GRAPH_BYPASS_PARAM_ID=\"4\""
           " GRAPH_ANGLE_PARAM_ID=\"5\" GRAPH_TYPE_PARAM_ID=\"6\" GRAPH_SLOPE_PARAM_ID=\"7\" GRAPH_NUM_BAND=\""
           + juce::String (bands) + "\"/>";
}

struct CountingGraphListener : public VControlGraphComponentListener
{
    // Counts whatever it is told, without regard to the graph or the curve.
    void VgraphCurveChanged (VControlGraphComponent*, int32_t) override { ++calls; }
    int calls = 0;
};
} // namespace

/** The control definitions and a module "GraphEQ" with one value per band: 1 gain
    (one decimal), 2 frequency, 3 bandwidth (two decimals, 0.01 to 4), 4 bypass,
    5 phase (one decimal, 0 to 180), 6 family, 7 order. */
class VGUIControlGraphComponentTest : public VTempDataFolder
{
protected:
    // Prepares what the factory and the modules look up: the control library from its resource and
    // one DSP definition. A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        // The manager is a single shared instance, so definitions left by an earlier test are
        // dropped first.
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::controlLibrary).VloadLibraryXML ("PeloraControlComponentConf_xml"));
        const juce::String p = "MODTYPE=\"3\" DUPLICATE_POLICY=\"AUX\" D_STEP=\"1\" ";
        // Limits and defaults are whole numbers, and PRECISION says how many of their digits are
        // decimals: a gain of -800 to 800 with one decimal is -80.0 to 80.0 dB, and a bandwidth of
        // 1 to 400 with two is 0.01 to 4.00.
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66432\" NAME=\"GraphEQ\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" " + p + "DEFAULT=\"0\" D_MIN=\"-800\" D_MAX=\"800\" PRECISION=\"1\" UNIT=\"dB\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Frequency\" " + p + "DEFAULT=\"1000\" D_MIN=\"20\" D_MAX=\"20000\" UNIT=\"Hz\"/>"
            "<DSP_PARAMETER ID=\"3\" NAME=\"Bandwidth\" " + p + "DEFAULT=\"100\" D_MIN=\"1\" D_MAX=\"400\" PRECISION=\"2\"/>"
            "<DSP_PARAMETER ID=\"4\" NAME=\"Bypass\" " + p + "DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\"/>"
            "<DSP_PARAMETER ID=\"5\" NAME=\"Phase\" " + p + "DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1800\" PRECISION=\"1\"/>"
            "<DSP_PARAMETER ID=\"6\" NAME=\"Family\" " + p + "DEFAULT=\"1\" D_MIN=\"0\" D_MAX=\"3\"/>"
            "<DSP_PARAMETER ID=\"7\" NAME=\"Order\" " + p + "DEFAULT=\"1\" D_MIN=\"0\" D_MAX=\"7\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        // Loading returns the ID it read, which ties the text above to moduleType.
        ASSERT_EQ (definition->VloadXML (element.get()), moduleType);
        // The library takes over the definition, so the local pointer is empty afterwards.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    // Views go first, because a deleted view leaves the listener list of its graph and that graph
    // must still exist. Graphs go before the modules assigned to them. The shared instances
    // follow, so the next test does not inherit their state, and the base fixture closes last.
    void TearDown() override
    {
        views.clear();
        graphs.clear();
        modules.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    // Creates a graph through the object factory and loads it from XML. The graphs array keeps it
    // until TearDown, so the returned pointer must not be deleted. Null is returned if the factory
    // gives nothing or another class.
    VControlGraphComponent* load (const juce::String& records)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (graphKindID, nullptr, nullptr));
        auto* graph = dynamic_cast<VControlGraphComponent*> (object.get());
        EXPECT_NE (graph, nullptr);
        if (graph == nullptr)
            return nullptr;
        // Ownership passes from the smart pointer to the array here, after the cast is known to
        // have worked; an object of the wrong class is still freed by the early return.
        object.release();
        graphs.add (graph);
        auto element = juce::parseXML ("<COMPONENT COMP_ID=\"9\">" + juce::String (firstParameter) + records + "</COMPONENT>");
        EXPECT_TRUE (graph->VloadXML (*element)) << records;
        return graph;
    }

    // Makes a module of the test definition with one input group and one band. It is not yet tied
    // to a graph; the tests do that with VassignDSPModuleObject.
    VDSPModuleComponent* makeModule()
    {
        auto* module = modules.add (new VDSPModuleComponent());
        // The type has to be known before the initialisation, and the group and band counts before
        // the value list is generated from them.
        module->VsetObjectTypeID (moduleType);
        module->VobjectInitialize();
        module->VsetInputGroupCount (1);
        module->VsetBandCount (1);
        module->vreGenerateCurrentValueList (true, false, 0, 0);
        return module;
    }

    /** A view made by the factory, sized, refreshed and given the model's data. */
    VGUIControlGraphComponent* show (VControlGraphComponent* graph, int w = 750, int h = 250)
    {
        // The model gets the same size as the view, so the two agree before the first refresh.
        graph->VsetSize (w, h);
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (501309, nullptr, static_cast<VComponent*> (graph)));
        auto* view = dynamic_cast<VGUIControlGraphComponent*> (object.get());
        EXPECT_NE (view, nullptr) << "the factory builds the graph view";
        if (view == nullptr)
            return nullptr;
        EXPECT_EQ (view->VgetControlModel(), graph) << "the model is the factory's context";
        // From here the views array owns the view. Repeated calls for one graph add further views,
        // and the earlier ones stay alive beside them.
        object.release();
        views.add (view);
        view->VobjectInitialize();
        // The size comes before the data, because the number of computed columns follows the plot
        // width: 750 gives 600.
        view->setSize (w, h);
        view->VrefreshFromDataModel();
        view->VobtainDataFromModel();
        return view;
    }

    // Takes the value in shown units, such as 12.0 dB or 1000.0 Hz, and converts it to the
    // parameter's own scale. The kinds used here are 0 gain, 1 frequency, 2 bandwidth and 4 phase,
    // one less than the parameter IDs for the first three.
    static void setBand (VControlGraphComponent& graph, int curve, int kind, int band, double value)
    {
        graph.VupdateNetworkDSPValue (curve, kind, band, graph.VconvertToParameterValue (value, curve, kind));
    }

    // The counterpart of setBand: reads the model back in shown units, so a test can compare with
    // plain dB, Hz or degrees.
    static double shown (VControlGraphComponent& graph, int curve, int kind, int band)
    {
        return graph.VgetBandDisplayValues (curve, kind)[band];
    }

    std::unique_ptr<VLogCapture> log;
    juce::OwnedArray<VGUIControlGraphComponent> views;
    juce::OwnedArray<VControlGraphComponent> graphs;
    juce::OwnedArray<VDSPModuleComponent> modules;
};

TEST_F (VGUIControlGraphComponentTest, ThePlotFollowsTheViewSize)
{
    auto* graph = load (record (0, 1));
    setBand (*graph, 0, 0, 0, 12.0);
    setBand (*graph, 0, 1, 0, 1000.0);
    setBand (*graph, 0, 2, 0, 1.0);

    auto* view = show (graph);
    // 150 of the width and 50 of the height go to the surroundings of the plot.
    EXPECT_EQ (view->VgetPlotWidth(), 600);
    EXPECT_EQ (view->VgetPlotHeight(), 200);
    ASSERT_EQ (view->VgetSummedMagnitude().size(), 600u);
    const auto& summed = view->VgetSummedMagnitude();
    // The curve is sampled once per column, so the 12 dB top at 1000 Hz may fall between two
    // columns; hence the tolerance.
    EXPECT_NEAR (*std::max_element (summed.begin(), summed.end()), 12.0, 0.2) << "one slot is its own curve";
    juce::Image image (juce::Image::ARGB, 750, 250, true);
    {
        juce::Graphics g (image);
        view->paint (g);
    }
    EXPECT_EQ (view->VgetLastPlottedColumns(), 600);

    // Gains past the range are clamped in the sum as soon as the range changes.
    auto* narrowRange = show (graph);
    // Entry n of this box stands for 80 - 10 * (n - 1), so 9 gives 0. The synchronous notification
    // runs the handler before the call returns, and the next lines can read the result.
    narrowRange->VgetMaximumBox().setSelectedId (9, juce::sendNotificationSync);   // 0 dB
    EXPECT_EQ (narrowRange->VgetMaximumGain(), 0.0);
    EXPECT_EQ (*std::max_element (narrowRange->VgetSummedMagnitude().begin(), narrowRange->VgetSummedMagnitude().end()), 0.0);

    // The model holds no view below the minimum width, but a layout may squeeze it.
    auto* narrow = show (graph);
    EXPECT_EQ (graph->VgetWidth(), 750);
    // Takes all of the 150 that surround the plot and leaves no column. This resizes the view
    // alone; the model keeps 750.
    narrow->setSize (150, 250);
    narrow->VobtainDataFromModel();
    // Calls the listener method directly, so the recalculation runs with no columns to fill.
    narrow->VgraphCurveChanged (graph, VControlGraphComponent::allCurves);
    EXPECT_LT (narrow->VgetPlotWidth(), 1);
    EXPECT_TRUE (narrow->VgetSummedMagnitude().empty());
    EXPECT_TRUE (narrow->VgetMagnitude (0).empty()) << "nothing is computed";
    juce::Image small (juce::Image::ARGB, 150, 250, true);
    {
        juce::Graphics g (small);
        narrow->paint (g);
    }
    EXPECT_EQ (narrow->VgetLastPlottedColumns(), 0);
    EXPECT_EQ (narrow->VgetMaximumBox().getX(), 70) << "the side panel still lays out";
}

TEST_F (VGUIControlGraphComponentTest, EnabledSlotsAddUpWithinTheRange)
{
    // A peak at 20 Hz and a low shelf: together they pass the top of the range there.
    auto* graph = load (record (0, 1) + record (2, 1));
    setBand (*graph, 0, 0, 0, 30.0);
    // 20 Hz is the left end of the axis, so this peak stands at column 0, where the low shelf
    // lifts as well.
    setBand (*graph, 0, 1, 0, 20.0);
    setBand (*graph, 0, 2, 0, 1.0);
    setBand (*graph, 2, 0, 0, 30.0);
    setBand (*graph, 2, 1, 0, 1000.0);
    setBand (*graph, 2, 2, 0, 1.0);
    auto* view = show (graph);

    const auto& peak = view->VgetMagnitude (0);
    const auto& shelf = view->VgetMagnitude (2);
    const auto& summed = view->VgetSummedMagnitude();
    ASSERT_EQ (summed.size(), 600u);
    // Makes sure the two really exceed the limit; otherwise the clamping below would be checked on
    // a sum that never needed it.
    EXPECT_GT (peak[0] + shelf[0], 40.0);
    EXPECT_EQ (summed[0], 40.0) << "clamped to the maximum gain";
    for (size_t i = 0; i < summed.size(); ++i)
    {
        EXPECT_EQ (summed[i], juce::jlimit (-40.0, 40.0, peak[i] + shelf[i])) << i;
        // The limit is 3.1416 in single precision, slightly more than pi. It is written out in
        // full because the comparison is exact.
        EXPECT_EQ (view->VgetSummedPhase()[i], juce::jlimit (-3.1415998935699463, 3.1415998935699463, view->VgetPhase (0)[i] + view->VgetPhase (2)[i])) << i;
        // Stops at the first column that differs instead of reporting up to 600 of them.
        if (HasFailure())
            break;
    }
}

TEST_F (VGUIControlGraphComponentTest, TheRangeBoxesFollowTheModuleAndStoreTheirChoice)
{
    auto* graph = load (record (0, 1));
    auto* module = makeModule();
    graph->VassignDSPModuleObject (module);

    struct Case { double maximum, minimum; int maximumID, minimumID; };
    // Values on the boxes' steps of ten find their entry: 40 is entry 5 of the maximum box since
    // 80 - 10 * 4 = 40, and -60 is entry 6 of the minimum box. Values outside the lists still
    // select something: a maximum of 90 gives entry 4, which is 50 dB, and one of -5 gives entry
    // 9, which is 0 dB.
    const Case cases[] = { { 90, -5, 4, 3 }, { -5, -90, 9, 8 }, { 40, -40, 5, 4 }, { 20, -60, 7, 6 } };
    for (const auto& c : cases)
    {
        // The two leading zeros are the magnitude and phase show flags in their automatic state.
        graph->VsetModuleGraphAttributes (0, 0, c.maximum, c.minimum);
        auto* view = show (graph);
        EXPECT_EQ (view->VgetMaximumBox().getSelectedId(), c.maximumID) << c.maximum;
        EXPECT_EQ (view->VgetMinimumBox().getSelectedId(), c.minimumID) << c.minimum;
        view->VrefreshFromDataModel();
        EXPECT_EQ (view->VgetMaximumBox().getNumItems(), 9) << "a second refresh does not repeat the items";
        EXPECT_EQ (view->VgetMinimumBox().getNumItems(), 8);
    }

    // A range that leaves nothing to divide by is not taken.
    graph->VsetModuleGraphAttributes (0, 0, -20, -10);
    auto* broken = show (graph);
    EXPECT_GT (broken->VgetMaximumGain(), broken->VgetMinimumGain());

    // Changing a box stores the range in the module.
    auto* view = show (graph);
    // Entry 7 of the minimum box is -70 dB. The view and the module must both have it when the
    // call returns.
    view->VgetMinimumBox().setSelectedId (7, juce::sendNotificationSync);
    double maximum = 0, minimum = 0;
    int32_t magnitude = 0, phase = 0;
    ASSERT_TRUE (graph->VgetModuleGraphAttributes (maximum, minimum, magnitude, phase));
    EXPECT_EQ (minimum, -70.0);
    EXPECT_EQ (view->VgetMinimumGain(), -70.0);
}

// Opening a project and looking at a graph must not ask to save it: showing the view
// (also with a range the boxes cannot show exactly, and automatic show flags) leaves
// the module's attributes and its modified mark as they were.
TEST_F (VGUIControlGraphComponentTest, ShowingTheViewLeavesTheModuleUnmodified)
{
    // The first range matches box entries, the second falls between the steps of ten, and the
    // third lies outside both lists.
    const std::pair<double, double> ranges[] = { { 40, -40 }, { 25, -35 }, { 90, -5 } };
    for (const auto& range : ranges)
    {
        auto* graph = load (record (0, 1));
        auto* module = makeModule();
        graph->VassignDSPModuleObject (module);
        graph->VsetModuleGraphAttributes (0, 0, range.first, range.second);
        // Cleared after the attributes are set, so a mark found later can come only from showing
        // the view.
        module->VsetModified (false);

        auto* view = show (graph);
        // Gives notifications that were posted rather than sent at once the time to arrive; a late
        // one could still write to the module.
        VTestEnvironment::VrunMessageLoop (50);
        EXPECT_FALSE (module->VisModified()) << range.first;
        double maximum = 0, minimum = 0;
        // Starts at -1, so the zeros expected below must have been written by the call.
        int32_t magnitude = -1, phase = -1;
        ASSERT_TRUE (graph->VgetModuleGraphAttributes (maximum, minimum, magnitude, phase));
        EXPECT_EQ (maximum, range.first);
        EXPECT_EQ (minimum, range.second);
        EXPECT_EQ (magnitude, 0);
        EXPECT_EQ (phase, 0);
        // For 25 and 90 the plotted range differs from the stored one: the view uses the entry it
        // could select, while the module keeps its own numbers.
        EXPECT_EQ (view->VgetMaximumGain(), 80.0 - 10.0 * (view->VgetMaximumBox().getSelectedId() - 1))
            << "the plot shows the range its box shows";
    }
}

TEST_F (VGUIControlGraphComponentTest, AutomaticShowFlagsFollowTheEnabledSlots)
{
    struct Case { juce::String records; bool magnitude, phase; };
    // Slots 0, 1, 2 and 7 call for the magnitude plot, slot 3 for the phase plot, and slots 5 and
    // 6 for both. One slot that needs a plot is enough to show it, as the second row has it.
    const Case cases[] = {
        { record (0, 1) + record (1, 1) + record (2, 1) + record (7, 10), true, false },
        { record (0, 1) + record (5, 1), true, true },
        { record (6, 1), true, true },
        { record (3, 1), false, true },
    };
    for (const auto& c : cases)
    {
        auto* graph = load (c.records);
        auto* module = makeModule();
        graph->VassignDSPModuleObject (module);
        // Zero flags leave the choice to the view; an explicit flag of 1 or 2 would fix it.
        graph->VsetModuleGraphAttributes (0, 0, 40, -40);
        auto* view = show (graph);
        EXPECT_EQ (view->VisShowingMagnitude(), c.magnitude) << c.records;
        EXPECT_EQ (view->VisShowingPhase(), c.phase) << c.records;
    }
}

TEST_F (VGUIControlGraphComponentTest, ChoosingARangeSavesTheShownPlotsWithIt)
{
    auto* graph = load (record (0, 1));
    auto* module = makeModule();
    graph->VassignDSPModuleObject (module);
    auto* view = show (graph);
    // No range or flags were set, so this is the automatic choice for a lone slot 0.
    EXPECT_TRUE (view->VisShowingMagnitude());
    EXPECT_FALSE (view->VisShowingPhase());

    view->VgetMaximumBox().setSelectedId (7, juce::sendNotificationSync);   // "+20dB"
    EXPECT_EQ (view->VgetMaximumBox().getText(), "+20dB");
    juce::MemoryOutputStream out;
    ASSERT_TRUE (module->VsaveXML (out, 1, nullptr, nullptr));
    // Storing the range also turns the automatic flags into explicit ones: 2 for the magnitude,
    // which is shown, and 1 for the phase, which is hidden.
    EXPECT_TRUE (out.toString().contains (" GRAPH_MAX=\"20\" GRAPH_SHOW_MAG=\"2\" GRAPH_SHOW_PHASE=\"1\"")) << out.toString();
    EXPECT_FALSE (out.toString().contains ("GARPH_MIN")) << "the default minimum is not written";

    // The phase button switches the plot on and stores it.
    view->VgetPhaseButton().setToggleState (true, juce::sendNotificationSync);
    double maximum = 0, minimum = 0;
    int32_t magnitude = 0, phase = 0;
    ASSERT_TRUE (graph->VgetModuleGraphAttributes (maximum, minimum, magnitude, phase));
    EXPECT_EQ (phase, 2);
    EXPECT_TRUE (view->VisShowingPhase());
}

TEST_F (VGUIControlGraphComponentTest, ThumbsPerSlot)
{
    auto* graph = load (record (0, 8) + record (7, 31) + record (8, 1) + record (9, 1));
    // More bands than any slot asks for, so the counts below are set by the records: 8 and 31.
    graph->VsetBandCount (40);
    auto* view = show (graph);
    EXPECT_EQ (view->VgetThumbCount (0), 8);
    EXPECT_EQ (view->VgetThumbCount (7), 31);
    EXPECT_EQ (view->VgetThumbCount (8), 0);
    EXPECT_EQ (view->VgetThumbCount (9), 0);
    EXPECT_EQ (view->VgetThumb (7, 0)->VgetThumbType(), 0);
    EXPECT_EQ (view->VgetThumb (0, 7)->VgetThumbType(), 3);
    // Bands count from 0, so 30 is the last of 31. The test did not set this frequency; showing
    // the view did.
    EXPECT_EQ (shown (*graph, 7, 1, 30), 20000.0) << "the graphic equaliser's centres are written into the model";

    // Fewer bands: the extra thumbs go.
    graph->VsetBandCount (3);
    view->VobtainDataFromModel();
    EXPECT_EQ (view->VgetThumbCount (0), 3);
    EXPECT_EQ (view->VgetThumbCount (7), 10);

    // A thumb's centre stays on the plot whatever its band says.
    setBand (*graph, 0, 0, 0, 80.0);
    setBand (*graph, 0, 1, 0, 20000.0);
    view->VgraphCurveChanged (graph, 0);
    const auto centre = view->VgetThumb (0, 0)->VgetCentre();
    EXPECT_EQ (centre.x, 630);
    EXPECT_EQ (centre.y, 20);
}

TEST_F (VGUIControlGraphComponentTest, DragsAndSideValuesAreSentAsBandValues)
{
    auto* graph = load (record (0, 1) + record (3, 1) + record (5, 1));
    setBand (*graph, 0, 0, 0, 0.0);
    setBand (*graph, 0, 1, 0, 1000.0);
    auto* view = show (graph);
    auto* thumb = view->VgetThumb (0, 0);
    ASSERT_NE (thumb, nullptr);
    const auto centre = thumb->VgetCentre();

    // The first argument is the action: 0 presses, 2 drags and 1 releases. Thumb type, curve and
    // band follow, then the position.
    view->VgraphThumbMouseAction (0, 3, 0, 0, centre.x, centre.y);
    EXPECT_TRUE (thumb->VisActive());
    view->VgraphThumbMouseAction (2, 3, 0, 0, 5000.0, 5000.0);   // below the plot and past its right edge
    // Positions outside the plot are held at its edges, so the far corner gives the lowest gain
    // and the highest frequency; the drag to -5000 gives the opposite pair.
    EXPECT_EQ (shown (*graph, 0, 0, 0), view->VgetMinimumGain());
    EXPECT_EQ (shown (*graph, 0, 1, 0), 20000.0);
    view->VgraphThumbMouseAction (2, 3, 0, 0, -5000.0, -5000.0);
    EXPECT_EQ (shown (*graph, 0, 0, 0), view->VgetMaximumGain());
    EXPECT_EQ (shown (*graph, 0, 1, 0), 20.0);
    view->VgraphThumbMouseAction (1, 3, 0, 0, 0, 0);

    // A crossover thumb moves only the frequency.
    setBand (*graph, 5, 0, 0, 3.0);
    view->VgraphThumbMouseAction (0, 1, 5, 0, 330.0, 120.0);
    EXPECT_FALSE (thumb->VisActive()) << "pressing another thumb deactivates the first";
    view->VgraphThumbMouseAction (2, 1, 5, 0, 0.0, 300.0);
    // The last argument, 300, is half of the 600 columns. The axis is logarithmic over three
    // decades from 20 Hz, so halfway is 1.5 decades up, about 632 Hz.
    EXPECT_NEAR (shown (*graph, 5, 1, 0), std::pow (10.0, 1.5 + std::log10 (20.0)), 1.0);

    struct Case { int thumbType, curve, kind; double value, sent; };
    // The side value is a fraction held within 0 to 1 and spread over the parameter's range: 1.0
    // and 50.0 both give the full bandwidth of 4.0, and 0.0 gives the smallest, 0.01. The phase
    // ends at 179.9, short of the 180 its definition allows, and -2.0 becomes 0.
    const Case cases[] = {
        { 3, 0, 2, 1.0, 4.0 }, { 3, 0, 2, 0.0, 0.01 }, { 3, 0, 2, 50.0, 4.0 }, { 4, 3, 4, 1.0, 179.9 }, { 4, 3, 4, -2.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        view->VgraphThumbSideValueChanged (c.thumbType, c.curve, 0, c.value);
        EXPECT_NEAR (shown (*graph, c.curve, c.kind, 0), c.sent, 1e-9) << c.thumbType << " " << c.value;
    }
    // The last case left the phase of slot 3 at 0, the edge of its range, and the computed curve
    // must still hold a finite number there.
    EXPECT_TRUE (std::isfinite (view->VgetPhase (3)[0]));
}

TEST_F (VGUIControlGraphComponentTest, ADeletedViewIsNoLongerTold)
{
    auto* graph = load (record (0, 1));
    CountingGraphListener counter;
    // Registered beside the view so that the test can tell a quiet model from a view that has left
    // the list.
    graph->VaddGraphListener (&counter);
    auto* view = show (graph);
    views.removeObject (view);   // deletes it
    // Makes the model notify its listeners. A view still registered would now be called after its
    // deletion.
    graph->VrefreshFromFirstProxy();
    EXPECT_GT (counter.calls, 0) << "the model did tell its listeners";
    // The counter lives on the stack and the graph until TearDown, so it has to leave the list
    // before the body ends.
    graph->VremoveGraphListener (&counter);
}
