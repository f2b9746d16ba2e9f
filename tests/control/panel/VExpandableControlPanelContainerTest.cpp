/*
 * Checks how an expandable panel page multiplies the elements of a template by inputs, outputs and
 * bands and binds their parameters to DSP modules. A template is loaded from a resource, expand()
 * passes the counts on, and the tests then read the page's children in order. A template element
 * stands for the first cell itself, and copies for the further cells follow behind the templates.
 * Modules belong to the tests and reach the page as plain pointers, so their lifetime against the
 * page's is part of what is checked.
 */
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "core/VEmbeddedResources.h"
#include "model/params/VDSPPeloraParameterID.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "VControlPanelTestSupport.h"

namespace
{
constexpr int32_t labelType = 112100;
constexpr int32_t graphType = 112010;
constexpr int32_t failingType = 112999;

/** An expandable page whose items are the test stand-ins (the panel controls and
    drawing elements are not in the factory yet); one type cannot be made at all. */
class VTestExpandablePage : public VExpandableControlPanelContainer
{
public:
    VTestExpandablePage()
    {
        VsetObjectTypeID (130021);
        VobjectInitialize();
    }

    // Called for template elements while loading and for copies while expanding, which lets the
    // tests count or refuse both. The label and graph types lie inside the general range below, so
    // they have to be compared first.
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        ++made;
        if (type == labelType)
            return VmakePanelItem<VTestPanelLabel> (type, parent);
        if (type == graphType)
            return VmakePanelItem<VTestGraphControl> (type, parent);
        // Refused only on request. Otherwise the type falls through to the range below and becomes
        // a plain control, which is how its template can be loaded at all.
        if (type == failingType && refuseFailingType)
            return nullptr;
        if (type >= 112000 && type < 117000)
            return VmakePanelItem<VControlBaseComponent> (type, parent);
        return VExpandableControlPanelContainer::vcreateObject (type, parent);
    }

    bool loadTemplate (const juce::String& body)
    {
        // The resource object lasts until this function returns, so the load has to happen within
        // the same scope.
        const VUtility::VScopedTestResource resource ("T_Expandable_xml", "<PELORA><EXPANABLE_PANEL NAME=\"T\">" + body
                                                                              + "</EXPANABLE_PANEL></PELORA>");
        return VloadContainerXMLFromResource ("T_Expandable_xml");
    }

    // Reorders the arguments so that tests can leave out the rarely used ones: offset and input
    // names come last here but stand before the used counts in the page's own method.
    bool expand (int32_t inputs, int32_t outputs, int32_t bands, const juce::Array<VCompilableComponent*>& modules = {},
                 int32_t usedInputs = 0, int32_t usedOutputs = 0, int32_t offset = 0,
                 const juce::StringArray* inputNames = nullptr)
    {
        return VexpandMultiChannelControlElements (inputs, outputs, bands, offset, inputNames, nullptr, usedInputs,
                                                   usedOutputs, modules);
    }

    // Returns the matching children in child order, which several tests compare directly. Asking
    // for a base class also returns children of its derived types.
    template <class Item>
    juce::Array<Item*> items() const
    {
        juce::Array<Item*> found;
        for (int i = 0; i < VgetChildCount(); ++i)
            if (auto* item = dynamic_cast<Item*> (VgetChild (i)))
                found.add (item);
        return found;
    }

    // Counts each request to create an object, refused ones included.
    int made = 0;
    // Switched on between loading and expanding, so that the template exists and only its copies
    // fail.
    bool refuseFailingType = false;
};

// Looks at the first parameter only and gives null when the control has none or it is of another
// type.
VDSPPeloraParameterID* ownParameter (VControlBaseComponent* control)
{
    return dynamic_cast<VDSPPeloraParameterID*> (control->VgetFirstParameterID());
}

// The caller keeps ownership and hands the page only the raw pointer, so the module has to be kept
// alive for as long as a test uses it.
std::unique_ptr<VDSPModuleComponent> makeModule (int32_t dspType, uint16_t objectID)
{
    auto module = std::make_unique<VDSPModuleComponent>();
    module->VobjectInitialize();
    module->VsetDSPType (dspType);
    module->VsetObjectID (objectID);
    module->VsetName ("Module " + juce::String (objectID));
    return module;
}

// A copy starts one width plus the offset after the one before, 50 + 5 = 55, so the controls stand
// at X 10, 65, 120 and so on.
const char* const perInputControl = "<COMPONENT DEF_ID=\"112000\" NAME=\"Gain\" X=\"10\" Y=\"20\" WIDTH=\"50\" HEIGHT=\"30\""
                                    " PER_INPUT=\"TRUE\" MULTI_X_OFFSET=\"5\" ONLINE_DISABLE=\"TRUE\">"
                                    "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"GAIN\" MT=\"1\" C=\"0\" A=\"0\" P=\"1\"/></COMPONENT>";
} // namespace

class VExpandableControlPanelContainerTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture>();
    }
    // Undoes SetUp in reverse: the log capture goes before the data folder's own clean-up runs.
    void TearDown() override
    {
        log.reset();
        VTempDataFolder::TearDown();
    }

    std::unique_ptr<VLogCapture> log;
};

// Follows one page through three expansions: a first one, a repeated one that must do nothing, and
// one with fewer inputs.
TEST_F (VExpandableControlPanelContainerTest, ALandedTemplateExpandsPerInputOnceForTheSameCountsAndAnewForOthers)
{
    VTestExpandablePage page;
    ASSERT_TRUE (page.VloadContainerXMLFromResource ("Pelora_BDELAY_C_xml"));
    ASSERT_EQ (page.VgetChildCount(), 7);

    const juce::StringArray names ({ "Mic", "Line", "Aux" });
    ASSERT_TRUE (page.expand (3, 0, 0, {}, 0, 0, 0, &names));
    // Three of the seven template elements repeat per input: the row label and two controls. Three
    // inputs need two copies of each, so 7 + 6 = 13.
    ASSERT_EQ (page.VgetChildCount(), 13);
    // The row label stands once per input, 30 apart downwards, named after its input.
    juce::StringArray rows;
    for (auto* label : page.items<VTestPanelLabel>())
        if (label->VisPerInput())
            rows.add (juce::String (label->VgetY()) + " " + label->cell + " " + label->shownName);
    EXPECT_EQ (rows, juce::StringArray ({ "80 1:0:0 Mic", "110 1:1:0 Line", "140 1:2:0 Aux" }));
    juce::StringArray channels;
    for (auto* control : page.items<VControlBaseComponent>())
        if (control->VisPerInput())
            channels.add ("P" + juce::String (ownParameter (control)->VgetParamID()) + " channel "
                          + juce::String (ownParameter (control)->VgetChannelID()));
    // Templates first (input stream P0, output stream P1), then the copies of each.
    EXPECT_EQ (channels, juce::StringArray ({ "P0 channel 0", "P1 channel 0", "P0 channel 1", "P0 channel 2",
                                              "P1 channel 1", "P1 channel 2" }));
    EXPECT_EQ (page.VgetContainerWidth(), 430);
    EXPECT_EQ (page.VgetContainerHeight(), 174);

    // The same counts and names again change nothing, not even the undo steps.
    juce::Array<VBaseObject*> before;
    // The pointers are kept to show that the repeated call leaves the very same objects in place
    // and does not rebuild equal ones.
    for (int i = 0; i < page.VgetChildCount(); ++i)
        before.add (page.VgetChild (i));
    const auto undoEntries = page.VgetUndoEntryCount();
    // A separate list with equal texts, so the names have to be compared by content and not by
    // address.
    const juce::StringArray sameNames ({ "Mic", "Line", "Aux" });
    ASSERT_TRUE (page.expand (3, 0, 0, {}, 0, 0, 0, &sameNames));
    ASSERT_EQ (page.VgetChildCount(), 13);
    for (int i = 0; i < page.VgetChildCount(); ++i)
        EXPECT_EQ (page.VgetChild (i), before[i]);
    EXPECT_EQ (page.VgetUndoEntryCount(), undoEntries);

    // Another count replaces every copy.
    ASSERT_TRUE (page.expand (2, 0, 0, {}, 0, 0, 0, &sameNames));
    EXPECT_EQ (page.VgetChildCount(), 10);
    // The seven templates stand in front, so only the children from index 7 on are copies that
    // have to be new objects.
    for (int i = 7; i < page.VgetChildCount(); ++i)
        EXPECT_FALSE (before.contains (page.VgetChild (i)));
    EXPECT_EQ (page.VgetExpandedInputs(), 2);
    // One input fewer takes one row of 30 off the height: 174 - 30 = 144.
    EXPECT_EQ (page.VgetContainerHeight(), 144);
}

TEST_F (VExpandableControlPanelContainerTest, APerOutputElementOfAModuleWithoutOutputsStandsOncePerInput)
{
    VTestExpandablePage page;
    ASSERT_TRUE (page.loadTemplate ("<COMPONENT DEF_ID=\"112100\" X=\"10\" Y=\"10\" WIDTH=\"40\" HEIGHT=\"20\""
                                    " PER_OUTPUT=\"TRUE\" MULTI_X_OFFSET=\"2\"/>"));
    // With no outputs at all, the element marked per output is repeated over the 4 inputs instead
    // of vanishing.
    ASSERT_TRUE (page.expand (4, 0, 0));
    const auto labels = page.items<VTestPanelLabel>();
    ASSERT_EQ (labels.size(), 4);
    juce::StringArray placed;
    for (auto* label : labels)
        placed.add (juce::String (label->VgetX()) + "," + juce::String (label->VgetY()) + " " + label->cell
                    + (label->expansionCopy != 0 ? " copy" : ""));
    // The step is the width plus the offset, 40 + 2 = 42. The first entry is the template itself
    // and so is not marked as a copy.
    EXPECT_EQ (placed, juce::StringArray ({ "10,10 4:0:0", "52,10 4:0:1 copy", "94,10 4:0:2 copy", "136,10 4:0:3 copy" }));
}

// Expands the same template for a module of DSP type 0 and then for one of type 1, both with 6 of
// 8 inputs in use.
TEST_F (VExpandableControlPanelContainerTest, SecondLineCopiesBeyondTheInputsInUseAreDisabledOnline)
{
    VTestExpandablePage page;
    ASSERT_TRUE (page.loadTemplate (perInputControl));
    auto module = makeModule (0, 42);
    ASSERT_TRUE (page.expand (8, 0, 0, { module.get() }, 6, 0));

    const auto controls = page.items<VControlBaseComponent>();
    ASSERT_EQ (controls.size(), 8);
    for (int input = 0; input < 8; ++input)
    {
        SCOPED_TRACE (input);
        auto* control = controls[input];
        // Inputs 0 to 5 are in use and stay enabled, while 6 and 7 are disabled.
        EXPECT_EQ (control->VisOnlineDisabled(), input >= 6);
        auto* parameter = ownParameter (control);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->VgetChannelID(), input);
        // The template names DSP type 1, but binding writes the module's own ID and type into the
        // parameter, hence 42 and 0.
        EXPECT_EQ (parameter->VgetModuleID(), 42);
        EXPECT_EQ (parameter->VgetDSPType(), 0);
        // The last control, for input 7, stands at 10 + 55 * 7 = 395.
        EXPECT_EQ (control->VgetX(), 10 + 55 * input);
        EXPECT_EQ (control->VgetDSPModule(), module.get());
    }

    // A first-line module never disables a copy.
    auto firstLine = makeModule (1, 43);
    ASSERT_TRUE (page.expand (8, 1, 0, { firstLine.get() }, 6, 0));
    for (auto* control : page.items<VControlBaseComponent>())
        EXPECT_FALSE (control->VisOnlineDisabled());
    // The modules are declared after the page and are therefore destroyed before it. Dropping the
    // controls here means that none is still bound when they go.
    page.VremoveAllChildren();
}

TEST_F (VExpandableControlPanelContainerTest, ATemplateOfSeveralParametersStaysSingleAndEveryCellIsLogged)
{
    VTestExpandablePage page;
    ASSERT_TRUE (page.loadTemplate ("<COMPONENT DEF_ID=\"112000\" PER_INPUT=\"TRUE\">"
                                    "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"GAIN\" MT=\"1\" C=\"0\" A=\"0\" P=\"1\"/>"
                                    "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"GAIN\" MT=\"1\" C=\"0\" A=\"0\" P=\"2\"/></COMPONENT>"));
    // Taken after loading, so a higher count later could only come from the expansion.
    const auto made = page.made;
    ASSERT_TRUE (page.expand (3, 0, 0));
    EXPECT_EQ (page.VgetChildCount(), 1);
    EXPECT_EQ (page.made, made) << "no copy is even made";
    // The message appears once per input, the first included, although the template itself covers
    // that cell. The expansion still returns true.
    EXPECT_EQ (log->count ("VExpandableControlPanelContainer->VexpandMultiChannelControlElements: Cannot expand object with more than 1 DSP parameters"),
               3);
}

// Reads back the channel and aux of the controls to show which of the two a repetition changes.
TEST_F (VExpandableControlPanelContainerTest, ChannelAuxAndRangeFollowTheRepetitionOfEachTemplate)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        int32_t inputs, outputs, bands, offset;
        const char* cells; // channel/aux of every control in child order
    };
    // The template starts with channel 9 and aux 7, so either number in a result means the value
    // was left alone. Without aux, channels count through the cells: 2 inputs with 2 outputs give
    // 0 to 3. With aux, the channel follows the input and the aux the output, so input 1 with
    // output 0 gives 1/0.
    const Case cases[] = {
        { "per input, channels from the offset", "PER_INPUT=\"TRUE\"", 3, 0, 0, 4, "4/7 5/7 6/7" },
        { "per input and output, one channel per cell", "PER_INPUT=\"TRUE\" PER_OUTPUT=\"TRUE\"", 2, 2, 0, 0, "0/7 1/7 2/7 3/7" },
        { "aux per output of each input", "PER_INPUT=\"TRUE\" PER_OUTPUT=\"TRUE\" USE_AUX=\"TRUE\"", 2, 2, 0, 0, "0/0 0/1 1/0 1/1" },
        { "aux per output only", "PER_OUTPUT=\"TRUE\" USE_AUX=\"TRUE\"", 1, 3, 0, 0, "9/0 9/1 9/2" },
        { "aux per band", "PER_FREQUENCY=\"TRUE\" USE_AUX=\"TRUE\"", 1, 1, 2, 0, "9/0 9/1" },
        { "per card", "PER_CARD=\"TRUE\" USE_AUX=\"TRUE\"", 1, 1, 0, 0, "0/0" },
        { "no repetition keeps the template", "", 4, 4, 4, 0, "9/7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new page per case, so no children of an earlier template end up in the list.
        VTestExpandablePage page;
        ASSERT_TRUE (page.loadTemplate (juce::String ("<COMPONENT DEF_ID=\"112000\" ") + c.attributes
                                        + "><DSP_CONTROL DSP_TYPE=\"1\" MN=\"M\" MT=\"1\" C=\"9\" A=\"7\" P=\"1\"/></COMPONENT>"));
        ASSERT_TRUE (page.expand (c.inputs, c.outputs, c.bands, {}, 0, 0, c.offset));
        juce::StringArray cells;
        for (auto* control : page.items<VControlBaseComponent>())
            cells.add (juce::String (ownParameter (control)->VgetChannelID()) + "/" + juce::String (ownParameter (control)->VgetAuxID()));
        EXPECT_EQ (cells.joinIntoString (" "), c.cells);
    }
}

TEST_F (VExpandableControlPanelContainerTest, DynamicRangesNamesAndBandsComeFromTheCounts)
{
    VTestExpandablePage page;
    ASSERT_TRUE (page.loadTemplate ("<COMPONENT DEF_ID=\"112000\" DYN_INPUT_MAX=\"TRUE\" DYN_MAX_OFFSET=\"1\" DYN_INPUT_LABEL=\"TRUE\">"
                                    "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"M\" MT=\"1\" C=\"0\" A=\"0\" P=\"1\"/></COMPONENT>"
                                    "<COMPONENT DEF_ID=\"112010\" DYN_FREQ_MAX=\"TRUE\"/>"
                                    "<COMPONENT DEF_ID=\"112999\" PER_INPUT=\"TRUE\"/>"));
    const juce::StringArray names ({ "A", "B", "C" });
    page.refuseFailingType = true;
    ASSERT_TRUE (page.expand (3, 0, 5, {}, 0, 0, 0, &names));
    auto* control = page.items<VControlBaseComponent>()[0];
    // The maximum is the count less one plus the template's offset: 3 - 1 + 1 = 3 for the inputs.
    // The graph below has no offset, so 5 bands give 4.
    EXPECT_EQ (control->VgetMaxValue(), 3);
    EXPECT_TRUE (control->VhasDynamicNames());
    EXPECT_EQ (control->VgetDynamicDisplayNames(), names);
    auto* graph = page.items<VTestGraphControl>()[0];
    EXPECT_EQ (graph->bands, 5);
    EXPECT_EQ (graph->VgetMaxValue(), 4);

    // An item whose copies cannot be made keeps its template and is logged per copy.
    EXPECT_EQ (page.VgetChildCount(), 3);
    // Three inputs need two copies beside the template, and both are refused, hence two messages.
    // The expansion still succeeds.
    EXPECT_EQ (log->count ("VExpandableControlPanelContainer->VexpandMultiChannelControlElements: Error creating object, skipping this object"), 2);
}

// Shows that several modules are not bound blindly, and that the page lets go of a module as soon
// as it is destroyed.
TEST_F (VExpandableControlPanelContainerTest, ControlsBindToTheModuleOfTheirDefinitionAndForgetDestroyedModules)
{
    VTestExpandablePage page;
    ASSERT_TRUE (page.loadTemplate (perInputControl));
    auto first = makeModule (1, 10);
    auto second = makeModule (1, 11);
    // Of several modules none has the control's definition name here: nothing is bound.
    ASSERT_TRUE (page.expand (1, 0, 0, { first.get(), second.get() }));
    auto* control = page.items<VControlBaseComponent>()[0];
    EXPECT_EQ (control->VgetDSPModule(), nullptr);
    // The ID stays 0 because no module was bound. In the test with a single module, the control
    // was bound even though the DSP types differed.
    EXPECT_EQ (ownParameter (control)->VgetModuleID(), 0);
    // The page remembers both modules, whether or not a control is bound to them.
    EXPECT_EQ (page.VgetExpandedModules().size(), 2);

    // Destroyed while the page still lists it. The page has to drop the pointer without another
    // expansion and keep the first module.
    second.reset();
    EXPECT_EQ (page.VgetExpandedModules(), juce::Array<VCompilableComponent*> { first.get() });
}
