// The CAN controller of a first-line DSP device: bus IDs, page creation from the
// built-in templates, and the controller inside a saved project and a clone.
#include "model/devices/VMarwenDSPDeviceSupport.h"

#include "control/panel/VCANControllerContainer.h"
#include "control/panel/VControlCANControlComponent.h"
#include "control/panel/VControlPanelCANContainer.h"
#include "core/VEmbeddedResources.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedPromptService.h"

#include <memory>

namespace
{
/** The fixture's DSP unit with a CAN bus. */
constexpr int32_t canDSP = 701001;

/** A controller whose editors are plain objects, named after the page each was made for. */
class VRecordingController : public VCANControllerContainer
{
public:
    juce::StringArray made;

protected:
    // The returned object is a bare placeholder, so the page name recorded here is the only trace
    // of which page an editor was asked for. Ownership passes to the caller: the test below
    // deletes the objects from the array and holds the single one in a unique_ptr.
    VBaseObject* vcreateEditor (VBaseObject*, VControlPanelCANContainer* page) override
    {
        made.add (page->VgetName());
        return new VBaseObject();
    }
};

// Adds a standalone controller, one without a parent, to the device fixture. The log, the
// definition library helpers and the configuration folder used by the tests come from the base
// fixture.
class VCANControllerContainerTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        // The factory's result stays owned by the first pointer until the cast is known to have
        // worked. If it fails, ASSERT_NE leaves SetUp and the object is still freed once. After a
        // good cast both pointers hold the same object, so release() must follow with no early
        // return in between.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VCANControllerContainer::objectTypeID, nullptr, nullptr));
        controller.reset (dynamic_cast<VCANControllerContainer*> (object.get()));
        ASSERT_NE (controller, nullptr);
        object.release();
    }

    void TearDown() override
    {
        // Reverses SetUp: the controller and its pages are destroyed while everything the base
        // fixture set up is still there.
        controller.reset();
        VMarwenDSPDeviceTest::TearDown();
    }

    // Flattens each CAN page to name, bus ID and template in child order, for example "Panel 1
    // (ID:5)|5|CAN_K1_xml". One list comparison then checks the number of pages, their order and
    // all three fields. A child of another type is skipped and has to be caught by a child count
    // instead.
    static juce::StringArray pageNames (const VBaseContainer& container)
    {
        juce::StringArray names;
        for (int i = 0; i < container.VgetChildCount(); ++i)
            if (auto* page = dynamic_cast<VControlPanelCANContainer*> (container.VgetChild (i)))
                names.add (page->VgetName() + "|" + juce::String (page->VgetBusID()) + "|" + page->VgetTemplateResource());
        return names;
    }

    // The result is compared for equality with a whole log line, so the spacing around the colons
    // is part of what is checked.
    static juce::String creationError (const juce::String& resource, int busID)
    {
        return "VCANControllerContainer::VcreateSpecificChild: Error creating child web panel :" + resource + " ID :"
             + juce::String (busID);
    }

    std::unique_ptr<VCANControllerContainer> controller;
};
} // namespace

TEST_F (VCANControllerContainerTest, TheFreeBusIDIsTheLowestUnusedOneAnd99WhenAllAreTaken)
{
    // Asking for a free ID reserves nothing: ID 0 is still free right after it was returned.
    EXPECT_EQ (controller->VgetFreeCANBusID(), 0) << "an empty controller";
    EXPECT_TRUE (controller->VisCANBusIDFree (0));

    // Leaves a gap at 2 below the taken ID 3. A result of 2 therefore shows a search from the
    // bottom; the number of pages would give 3 and the highest ID plus one would give 4.
    for (int busID : { 0, 1, 3 })
        ASSERT_NE (controller->VcreateSpecificChild ("CAN_S4_xml", "Panel", busID), nullptr) << busID;
    EXPECT_EQ (controller->VgetFreeCANBusID(), 2);
    EXPECT_FALSE (controller->VisCANBusIDFree (3));
    EXPECT_TRUE (controller->VisCANBusIDFree (2));

    // The 13 IDs here and the 3 above fill the range 0 to 15, which gives the 16 pages that
    // busIDCount must equal. With no ID left the controller answers with its marker, a number
    // outside that range.
    for (int busID : { 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 })
        ASSERT_NE (controller->VcreateSpecificChild ("CAN_K1_xml", "Panel", busID), nullptr) << busID;
    EXPECT_EQ (controller->VgetChildCount(), VCANControllerContainer::busIDCount);
    EXPECT_EQ (controller->VgetFreeCANBusID(), VCANControllerContainer::noFreeBusID);
}

TEST_F (VCANControllerContainerTest, PagesOutsideTheBusOrFromBadTemplatesAreRefusedAndLogged)
{
    // Both templates stay registered until the test ends, so they cover the whole loop. The first
    // is cut off inside a tag and does not parse; the second parses but holds no CAN_PANEL
    // element. T_Missing_xml is deliberately registered nowhere.
    VUtility::VScopedTestResource broken ("T_Broken_xml", "<PELORA><CAN_PANEL NAME=\"x\"");
    VUtility::VScopedTestResource noPage ("T_NoPage_xml", "<PELORA><MINI_PANEL/></PELORA>");
    const struct
    {
        juce::String resource;
        int busID;
        juce::String firstLine; // logged before the creation error, when any
    } cases[] = {
        { "CAN_S4_xml", 16, {} },
        { "CAN_S4_xml", 256, {} }, // never narrowed to bus ID 0
        { "CAN_S4_xml", -1, {} },
        { "T_Broken_xml", 0, "VControlPanelCANContainer->VloadContainerXMLFromResource: Cannot Parse XML from resource:T_Broken_xml" },
        { "T_NoPage_xml", 0, "VControlPanelCANContainer->VloadContainerXMLFromResource: Node NOT found:" },
        { "T_Missing_xml", 0, "Cannot Parse XML from resource:T_Missing_xml" },
    };
    for (const auto& c : cases)
    {
        // The log and the modified flag are reset for each case, so what is checked afterwards
        // comes from this one call.
        log->clear();
        controller->VsetModified (false);
        EXPECT_EQ (controller->VcreateSpecificChild (c.resource, "Panel 1", c.busID), nullptr) << c.resource << c.busID;
        EXPECT_EQ (controller->VgetChildCount(), 0);
        EXPECT_FALSE (controller->VisModified());
        const auto errors = log->errors();
        // Guards the index below: with an empty list, size() - 1 would be -1.
        ASSERT_FALSE (errors.isEmpty());
        // The creation error must be the last line. What the template loader reports about a bad
        // resource comes before it, which is why that text is searched for in the joined log.
        EXPECT_EQ (errors[errors.size() - 1], creationError (c.resource, c.busID));
        if (c.firstLine.isNotEmpty())
        {
            EXPECT_TRUE (errors.joinIntoString ("\n").contains (c.firstLine)) << errors.joinIntoString ("\n");
        }
        else
        {
            // A bus ID outside the range produces the creation error alone, with no line about the
            // template, although CAN_S4_xml itself is a good one.
            EXPECT_EQ (errors.size(), 1);
        }
    }
    // After six refusals ID 0 is still the lowest free one, so a failed creation leaves no ID
    // taken.
    EXPECT_EQ (controller->VgetFreeCANBusID(), 0);
}

TEST_F (VCANControllerContainerTest, PagesAreNamedByBusIDAndKeepTheirTemplate)
{
    // The three IDs are not consecutive. The third page sits at child index 2 but is named
    // "(ID:5)", so the suffix must come from the bus ID and not from the position.
    const struct
    {
        const char* resource;
        int busID;
    } cases[] = { { "CAN_S4K1_xml", 0 }, { "CAN_S4_xml", 1 }, { "CAN_K1_xml", 5 } };
    for (const auto& c : cases)
    {
        auto* page = controller->VcreateSpecificChild (c.resource, "Panel 1", c.busID);
        ASSERT_NE (page, nullptr) << c.resource;
        EXPECT_EQ (page->VgetParent(), controller.get());
        EXPECT_EQ (page->VgetContainerWidth(), 200);
        EXPECT_EQ (page->VgetContainerHeight(), 400);
    }
    EXPECT_EQ (pageNames (*controller), (juce::StringArray { "Panel 1 (ID:0)|0|CAN_S4K1_xml", "Panel 1 (ID:1)|1|CAN_S4_xml",
                                                             "Panel 1 (ID:5)|5|CAN_K1_xml" }));
    EXPECT_TRUE (controller->VisModified());
}

// Each panel type's page holds the controls its name states, each numbered once,
// inside the page and without an error line.
TEST_F (VCANControllerContainerTest, EachPanelTypeHoldsTheButtonsAndKnobItsNameStates)
{
    const struct
    {
        const char* resource;
        int buttons, knobs;
    } cases[] = { { "CAN_S4K1_xml", 4, 1 }, { "CAN_S4_xml", 4, 0 }, { "CAN_K1_xml", 0, 1 } };
    int busID = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resource);
        log->clear();
        // The pages of all three cases stay in the same controller, so each case takes the next
        // bus ID.
        auto* page = controller->VcreateSpecificChild (c.resource, "Panel", busID++);
        ASSERT_NE (page, nullptr);
        int buttons = 0, knobs = 0;
        juce::Array<int> numbers;
        for (int i = 0; i < page->VgetChildCount(); ++i)
        {
            // The cast to the common base comes first, so a child that is no CAN control ends the
            // test here instead of being left out of both counts.
            auto* control = dynamic_cast<VControlCANControlComponent*> (page->VgetChild (i));
            ASSERT_NE (control, nullptr) << "child " << i;
            buttons += dynamic_cast<VControlCANButtonComponent*> (control) != nullptr ? 1 : 0;
            knobs += dynamic_cast<VControlCANDialComponent*> (control) != nullptr ? 1 : 0;
            // Checked before the number is added to the list; the other way round, each control
            // would collide with itself.
            EXPECT_FALSE (numbers.contains (control->VgetControlID())) << "control number " << (int) control->VgetControlID();
            EXPECT_GT (control->VgetControlID(), 0);
            numbers.add (control->VgetControlID());
            // The whole rectangle of the control has to lie inside the 200 by 400 page, not just
            // its corner.
            EXPECT_TRUE (juce::Rectangle<int> (0, 0, 200, 400).contains (control->VgetBounds())) << "child " << i;
        }
        EXPECT_EQ (buttons, c.buttons);
        EXPECT_EQ (knobs, c.knobs);
        EXPECT_TRUE (log->errors().isEmpty()) << log->errors().joinIntoString ("\n");
    }
}

TEST_F (VCANControllerContainerTest, ANewControllerStaysEmptyAndEditsOnlyItsOwnPages)
{
    EXPECT_FALSE (controller->VcreateDefaultChild());
    EXPECT_EQ (log->count ("VCANControllerContainer::VcreateDefaultChild: CAN Controller does not support create default child"), 1);
    EXPECT_EQ (controller->VgetChildCount(), 0);

    // This page was never added to the controller, so asking for its editor must give null and one
    // log line.
    VControlPanelCANContainer stranger;
    EXPECT_EQ (controller->VcreateObjectEditorForChild (nullptr, &stranger), nullptr);
    EXPECT_EQ (log->count ("VCANControllerContainer->VcreateObjectEditorForChild: Child not found!"), 1);

    VRecordingController recording;
    // Built directly instead of through the factory, so the type ID has to be set by hand before
    // the object is initialised.
    recording.VsetObjectTypeID (VCANControllerContainer::objectTypeID);
    recording.VobjectInitialize();
    // The bus IDs run downwards, 2 and then 0. The expected "A" before "B" can therefore only be
    // child order, not the order of the IDs.
    ASSERT_NE (recording.VcreateSpecificChild ("CAN_S4_xml", "A", 2), nullptr);
    ASSERT_NE (recording.VcreateSpecificChild ("CAN_K1_xml", "B", 0), nullptr);
    int multiPage = 0;
    juce::Array<VBaseObject*> editors;
    EXPECT_TRUE (recording.VcreateObjectEditor (nullptr, multiPage, editors));
    EXPECT_EQ (multiPage, 1);
    EXPECT_EQ (recording.made.joinIntoString (","), "A (ID:2),B (ID:0)") << "one editor per page, in child order";
    EXPECT_EQ (editors.size(), 2);
    // The array holds plain pointers and does not delete them, so the editors are freed here.
    for (auto* editor : editors)
        delete editor;

    // Drops the two names recorded above, so the check below sees only the request for child 1.
    recording.made.clear();
    std::unique_ptr<VBaseObject> editor (recording.VcreateObjectEditorForChild (nullptr, dynamic_cast<VComponent*> (recording.VgetChild (1))));
    EXPECT_NE (editor, nullptr);
    EXPECT_EQ (recording.made.joinIntoString (","), "B (ID:0)");
}

TEST_F (VCANControllerContainerTest, ADSPDeviceKeepsItsCANPagesThroughAProjectFileAndAClone)
{
    const juce::String common = " MANUFACTURER=\"Maker\" MASTER_IO_CARD=\"T_MASTER\" PROCESSOR=\"T_DSP_PROC\" DSP_D_TYPE=\"1\""
                                " CHILD=\"T_DspSchematic_xml\" DANTE_DEFAULT_TYPE=\"T_DANTE64 T_DANTE32_96K\""
                                " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"3\" SLOT_TYPE=\"T_AIN8 T_AOUT8\"";
    ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                               "<DEFINITION ID=\"701001\" NAME=\"T_DSP_CAN\" DESC=\"DSP unit with CAN\"" + common + " CAN=\"TRUE\"/>"));
    VScriptedPromptService::Guard prompts;
    // The unique_ptr owns the project; the cast pointer only borrows it and must not outlive it.
    std::unique_ptr<VBaseObject> projectObject (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (projectObject.get());
    ASSERT_NE (project, nullptr);

    auto* device = VnewDevice (canDSP, project);
    ASSERT_NE (device, nullptr);
    auto* canController = dynamic_cast<VCANControllerContainer*> (device->VgetCANControllerContainer());
    ASSERT_NE (canController, nullptr) << "a device with a CAN bus gets its controller";
    // IDs 0 and 3 leave a gap, so the free ID of the reloaded controller shows whether both IDs
    // came back: it must be 1.
    ASSERT_NE (canController->VcreateSpecificChild ("CAN_S4K1_xml", "Hall", 0), nullptr);
    ASSERT_NE (canController->VcreateSpecificChild ("CAN_K1_xml", "Lobby", 3), nullptr);
    const juce::StringArray expected { "Hall (ID:0)|0|CAN_S4K1_xml", "Lobby (ID:3)|3|CAN_K1_xml" };

    const auto file = configRoot().getChildFile ("can.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    const auto text = file.loadFileAsString();
    // The leading line break ties the match to a tag at the very start of a line. The later search
    // from start + 1 steps past this match, so finding a second one would mean two controllers
    // were written.
    const int start = text.indexOf ("\n<CAN_CONTROLLER");
    const int end = text.indexOf ("\n</CAN_CONTROLLER>");
    ASSERT_GE (start, 0) << text;
    ASSERT_GT (end, start);
    EXPECT_EQ (text.indexOf (start + 1, "\n<CAN_CONTROLLER"), -1) << "one controller element";
    // Cuts the text down to the controller's element, so the page count and the attribute checks
    // cannot be met by something elsewhere in the project file.
    const auto element = text.substring (start, end);
    int pages = 0;
    // The blank after the tag name keeps longer names that begin the same way out of the count.
    for (int at = element.indexOf ("<CAN_PANEL "); at >= 0; at = element.indexOf (at + 1, "<CAN_PANEL "))
        ++pages;
    EXPECT_EQ (pages, 2);
    for (const char* part : { "NAME=\"Hall (ID:0)\"", "BUS_ID=\"0\"", "RESOURCE=\"CAN_S4K1_xml\"", "NAME=\"Lobby (ID:3)\"",
                              "BUS_ID=\"3\"", "RESOURCE=\"CAN_K1_xml\"" })
        EXPECT_TRUE (element.contains (part)) << part << "\n" << element;

    // The file is loaded into a second project while the first still exists, so the pages compared
    // below must have been read from the file.
    std::unique_ptr<VBaseObject> reloadedObject (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* reloaded = dynamic_cast<VProjectContainer*> (reloadedObject.get());
    ASSERT_NE (reloaded, nullptr);
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message)) << message;
    VMarwenDSPDevice* loadedDevice = nullptr;
    for (int i = 0; i < reloaded->VgetChildCount() && loadedDevice == nullptr; ++i)
        loadedDevice = dynamic_cast<VMarwenDSPDevice*> (reloaded->VgetChild (i));
    ASSERT_NE (loadedDevice, nullptr);
    auto* loadedController = dynamic_cast<VCANControllerContainer*> (loadedDevice->VgetCANControllerContainer());
    ASSERT_NE (loadedController, nullptr);
    EXPECT_EQ (pageNames (*loadedController), expected);
    EXPECT_EQ (loadedController->VgetFreeCANBusID(), 1);

    // A copy of the device, made as the editors copy (object, then children), holds
    // pages of its own.
    std::unique_ptr<VBaseObject> copyObject (VBaseObject::VcreateObject (canDSP, nullptr, nullptr));
    auto* copy = dynamic_cast<VMarwenDSPDevice*> (copyObject.get());
    ASSERT_NE (copy, nullptr);
    device->VobjectClone (copy, true);
    device->VcloneChildrenTo (copy);
    auto* copiedController = dynamic_cast<VCANControllerContainer*> (copy->VgetCANControllerContainer());
    ASSERT_NE (copiedController, nullptr);
    // The copy must have a controller of its own. The next two checks then go one level down, to
    // equal page data held in different page objects.
    ASSERT_NE (copiedController, canController);
    EXPECT_EQ (pageNames (*copiedController), expected);
    EXPECT_NE (copiedController->VgetChild (0), canController->VgetChild (0));
    // Changes the original only after the copy was compared once. A page list shared by both would
    // now be one entry short in the copy.
    canController->VremoveChild (canController->VgetChild (0));
    EXPECT_EQ (pageNames (*copiedController), expected) << "the copy does not share the original's pages";
}
