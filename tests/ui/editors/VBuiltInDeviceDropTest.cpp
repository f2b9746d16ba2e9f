// Every definition of the built-in device libraries, created as the user creates it:
// dropped from the palette onto the project editor (the editor's own drop handler),
// or, for the console definitions that no palette offers, made by the object factory
// with their default children. Each row names what the device starts with; a DSP
// definition whose default schematic cannot be made fails its row, and so does one
// whose schematic holds modules over each other or under the drawing's title block.
#include "support/VLogCapture.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/containers/VDocumentContainer.h"
#include "core/VDSPDesignInfo.h"
#include "core/VXmlReader.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/console/VBorConsoleDevice.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VDocumentEditor.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/editors/VProjectEditor.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VDragAndDropData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using VBuiltInDropEditor = VWithTestViews<VProjectEditor>;

/** A module of a schematic as "type:inputs/outputs", a card module as "slot@type:points". */
juce::String builtInDropModule (VBaseObject& child)
{
    if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (&child))
        return juce::String (card->VgetSlot()) + "@" + juce::String (card->VgetObjectTypeID()) + ":"
             + juce::String (card->VgetInputGroupCount());
    if (auto* module = dynamic_cast<VConnectivityComponent*> (&child))
        return juce::String (module->VgetObjectTypeID()) + ":" + juce::String (module->VgetInputCount()) + "/"
             + juce::String (module->VgetOutputCount());
    return juce::String (child.VgetObjectTypeID());
}

/** Where a module of a schematic shows: a card module as tall as the column fitting
    reserves for it, any other as its points need (ten units a point, fifty for head
    and foot), a hundred wide, as the views draw them. */
juce::Rectangle<int> builtInDropModuleArea (VBaseObject& child)
{
    auto* module = dynamic_cast<VSizableComponent*> (&child);
    if (module == nullptr)
        return {};
    int points = 0;
    if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (&child))
        points = card->VgetPointsPerCard();
    else if (auto* connected = dynamic_cast<VConnectivityComponent*> (&child))
        points = juce::jmax (connected->VgetInputCount(), connected->VgetOutputCount());
    return { module->VgetX(), module->VgetY(), juce::jmax (100, module->VgetWidth()),
             juce::jmax (module->VgetHeight(), 10 * points + 50) };
}

/** Every pair of modules of a device's schematics that lie over each other, as
    "name over name": a user could neither see nor wire the one beneath. */
juce::StringArray builtInDropOverlaps (const VBaseContainer& device)
{
    juce::StringArray overlaps;
    for (int i = 0; i < device.VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (device.VgetChild (i)))
            for (int a = 0; a < schematic->VgetChildCount(); ++a)
                for (int b = a + 1; b < schematic->VgetChildCount(); ++b)
                    if (builtInDropModuleArea (*schematic->VgetChild (a)).intersects (builtInDropModuleArea (*schematic->VgetChild (b))))
                        overlaps.add (builtInDropModule (*schematic->VgetChild (a)) + " over " + builtInDropModule (*schematic->VgetChild (b)));
    return overlaps;
}

/** Every module of a device's schematics that lies under the title block, which the
    editor and the exported picture draw in the bottom-right corner of the drawing. */
juce::StringArray builtInDropUnderTitleBlock (const VBaseContainer& device)
{
    juce::StringArray under;
    for (int i = 0; i < device.VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (device.VgetChild (i)))
        {
            const juce::Rectangle<int> block (schematic->VgetContainerWidth() - VDocumentEditor::titleBlockWidth,
                                              schematic->VgetContainerHeight() - VDocumentEditor::titleBlockHeight,
                                              VDocumentEditor::titleBlockWidth, VDocumentEditor::titleBlockHeight);
            for (int m = 0; m < schematic->VgetChildCount(); ++m)
                if (builtInDropModuleArea (*schematic->VgetChild (m)).intersects (block))
                    under.add (builtInDropModule (*schematic->VgetChild (m)));
        }
    return under;
}

/** What a device holds: per child its type, and for a schematic its DSP type and modules. */
juce::String builtInDropChildren (const VBaseContainer& device)
{
    juce::StringArray children;
    for (int i = 0; i < device.VgetChildCount(); ++i)
    {
        auto* child = device.VgetChild (i);
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (child))
        {
            juce::StringArray modules;
            for (int m = 0; m < schematic->VgetChildCount(); ++m)
                modules.add (builtInDropModule (*schematic->VgetChild (m)));
            children.add ("schematic " + juce::String (schematic->VgetDSPType()) + " [" + modules.joinIntoString (" ") + "]");
        }
        else if (auto* named = dynamic_cast<VNamedComponent*> (child))
        {
            children.add (juce::String (child->VgetObjectTypeID()) + " \"" + named->VgetName() + "\"");
        }
        else if (child != nullptr)
        {
            children.add (juce::String (child->VgetObjectTypeID()));
        }
    }
    return children.isEmpty() ? juce::String ("nothing") : children.joinIntoString (" + ");
}

/** Every drawing area and every place in a saved project file, by where it stands:
    "<path> area" for each element with a container size, "<path> place" for each
    with a position. A path names each element by its tag, its `NAME` and its rank
    among the siblings of both. */
std::map<juce::String, juce::String> builtInDropPlaces (const juce::File& file)
{
    std::map<juce::String, juce::String> places;
    const std::function<void (const juce::XmlElement&, const juce::String&)> walk
        = [&] (const juce::XmlElement& element, const juce::String& path)
    {
        if (element.hasAttribute ("CONTAINER_WIDTH"))
            places[path + " area"] = element.getStringAttribute ("CONTAINER_WIDTH") + " x " + element.getStringAttribute ("CONTAINER_HEIGHT");
        if (element.hasAttribute ("X"))
            places[path + " place"] = element.getStringAttribute ("X") + ", " + element.getStringAttribute ("Y") + ", "
                                    + element.getStringAttribute ("WIDTH") + " x " + element.getStringAttribute ("HEIGHT");
        std::map<juce::String, int> seen;
        for (auto* child : element.getChildIterator())
        {
            const auto name = child->getTagName() + "[" + child->getStringAttribute ("NAME") + "]";
            walk (*child, path + "/" + name + "#" + juce::String (seen[name]++));
        }
    };
    if (auto root = VUtility::VparseXmlFile (file))
        walk (*root, {});
    return places;
}

/** The classes whose default child is a DSP schematic made from the definition's `CHILD`. */
bool builtInDropHoldsSchematic (VBaseObject* device)
{
    if (dynamic_cast<VMarwenDSPDevice*> (device) != nullptr || dynamic_cast<VGrenmoorDSPDevice*> (device) != nullptr
        || dynamic_cast<VBorelineDSPDevice*> (device) != nullptr)
        return true;
    auto* console = dynamic_cast<VBorConsoleDevice*> (device);
    return console != nullptr && console->VgetKind() == VBorConsoleDevice::dspKind;
}

class BuiltInDeviceDrops : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VloadAllDefinitions());
        VbuildSharedDrawingResources();
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project.reset (dynamic_cast<VProjectContainer*> (object.get()));
        ASSERT_NE (project, nullptr);
        object.release();
        project->VsetName ("Drops");
        project->VsetContainerSize (4000, 3000);
        editor = std::make_unique<VBuiltInDropEditor> (project.get());
        editor->VinstantiateContainerGUIComponent();
    }

    void TearDown() override
    {
        VremoveModalDialogResultListener (editor.get());
        editor.reset();
        project.reset();
        VdeleteAllDialogs();
        VDSPDesignInfo::Vclear();
        VreleaseSharedDrawingResources();
        manager().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** The IDs of every definition of the two device libraries. */
    static juce::Array<int> deviceDefinitionIDs()
    {
        juce::Array<int> ids;
        for (auto slot : { VDefinitionLibraryManager::marwenDeviceLibrary, VDefinitionLibraryManager::borelineDeviceLibrary })
        {
            ids.addArray (manager().VgetLibrary (slot).VgetDefinitionIDList());
        }
        return ids;
    }

    /** Creates the device of a definition the way the user does; null when nothing was made. */
    VBaseObject* create (int32_t definitionID, juce::String& problem)
    {
        auto* definition = manager().VgetDefinition (definitionID);
        const int before = project->VgetChildCount();
        const juce::DragAndDropTarget::SourceDetails drag {
            VDragAndDropData::VmakeDescription (VDragAndDropData::deviceDefinitionKind, reinterpret_cast<intptr_t> (definition)),
            nullptr, { 100 + 20 * before, 100 }
        };
        if (! editor->isInterestedInDragSource (drag))
        {
            problem = "the project editor refuses the drag";
            return nullptr;
        }
        editor->itemDropped (drag);
        // The new device's dialog opens once the drop is over.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        // A card-configurable device opens the option dialog; the user closes it.
        while (dialogs.launcher.VcloseDialog (0)) {}

        if (dynamic_cast<VBorelineDeviceDefinition*> (definition) != nullptr)
        {
            // The consoles are on no palette: a drop of one makes nothing, and the
            // device is made as a console project makes it.
            if (project->VgetChildCount() != before)
                problem = "a console definition was dropped into the project";
            std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (definitionID, project.get(), nullptr));
            auto* console = dynamic_cast<VBaseContainer*> (made.get());
            if (console == nullptr)
                return nullptr;
            console->VcreateDefaultChild();
            project->VaddChild (made.release());
        }
        return project->VgetChildCount() > before ? project->VgetChild (project->VgetChildCount() - 1) : nullptr;
    }

    /** Creates every device of the given rows; one problem text per row that does not hold. */
    juce::StringArray check (const std::map<int, juce::String>& rows)
    {
        juce::StringArray problems;
        for (int id : deviceDefinitionIDs())
        {
            VLogCapture log (4);
            juce::String problem;
            auto* device = create (id, problem);
            const juce::String name = juce::String (id) + " " + manager().VgetDefinition (id)->VgetName() + ": ";
            auto* container = dynamic_cast<VBaseContainer*> (device);
            const auto holds = container != nullptr ? builtInDropChildren (*container) : juce::String ("no device");
            if (problem.isNotEmpty())
                problems.add (name + problem);
            const auto row = rows.find (id);
            if (row == rows.end())
                problems.add (name + "no row; it holds " + holds);
            else if (row->second != holds)
                problems.add (name + "holds " + holds + ", expected " + row->second);
            if (builtInDropHoldsSchematic (device) && ! holds.startsWith ("schematic"))
                problems.add (name + "a DSP device without its default schematic");
            if (container != nullptr)
            {
                for (const auto& overlap : builtInDropOverlaps (*container))
                    problems.add (name + "modules lie over each other: " + overlap);
                for (const auto& module : builtInDropUnderTitleBlock (*container))
                    problems.add (name + "a module lies under the title block: " + module);
            }
            for (const auto& line : log.errors())
                if (line.contains ("Error creating child"))
                    problems.add (name + "logged \"" + line + "\"");
        }
        return problems;
    }

    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
    std::unique_ptr<VProjectContainer> project;
    std::unique_ptr<VBuiltInDropEditor> editor;
};

/** What each built-in definition's device starts with. */
const std::map<int, juce::String>& builtInDeviceRows()
{
    // Schematics list their modules as "type:inputs/outputs" (3 audio in, 4 audio out,
    // 73 logic in, 74 logic out) and card modules as "slot@type:points" (slots 1-24 the
    // option cards, 32 the preset trigger, 33 and 34 the network logic and voltage
    // cards). Devices whose pages come from a driver or protocol start with none.
    static const std::map<int, juce::String> rows {
        // First-line processors: the IO modules of the definition, the cards of its
        // option slots (MDSP-1616 starts with CARD_AIN8 and CARD_AOUT8 in slots 1 and
        // 2), its network cards and, where the definition asks, the preset trigger.
        { 701008, "schematic 1 [3:8/8 4:8/8 73:4/4 74:4/4 33@65511:64 33@65510:64 34@65509:64 34@65508:64 32@65520:8]" },
        { 701009, "schematic 1 [3:16/16 4:16/16 73:4/4 74:4/4 1@65527:8 2@65526:8 33@65511:64 33@65510:64 34@65509:64 34@65508:64]" },
        // The processor platform: its schematic without card modules.
        { 701500, "schematic 1 [3:16/16 4:16/16]" },
        // Wall-panel I/O units and the amplifier: their fixed default designs.
        { 701023, "schematic 1 [3:2/2 1:2/2 4:2/2]" },
        { 701025, "schematic 1 [3:2/2 1:2/2 4:2/2 117:2/2]" },
        { 701028, "schematic 1 [3:2/2 1:2/2 4:2/2]" },
        { 701030, "schematic 1 [3:2/2 1:2/2 4:4/4]" },
        // Second-line processors, placed as card-based devices or as consoles.
        { 700000, "schematic 0 [3:12/12 4:8/8 73:8/8 74:8/8]" },
        { 700001, "schematic 0 [3:8/8 4:4/4 73:4/4 74:4/4]" },
        { 700002, "schematic 0 [3:12/12 4:8/8]" },
        { 200000, "schematic 0 [3:12/12 4:8/8 73:8/8 74:8/8]" },
        { 200001, "schematic 0 [3:8/8 4:4/4 73:4/4 74:4/4]" },
        { 200002, "schematic 0 [3:12/12 4:8/8]" },
        // Controllers and panels: their first page.
        { 701012, "130020 \"Page 1\"" },
        { 200238, "130020 \"Page 1\"" },
        { 701021, "130023 \"Wall Panel\"" },
        { 701026, "130023 \"Wall Panel\"" },
        { 700100, "130007 \"Page 1\"" },
        { 200150, "130007 \"Page 1\"" },
        { 700104, "130013 \"Page 1\"" },
        { 200160, "130013 \"Page 1\"" },
        { 700110, "130008 \"Wall Panel\"" },
        { 200100, "130008 \"Wall Panel\"" },
        // Site masters: web server, third-party control list and scheduler.
        { 700070, "130014 \"Web Server\" + 130016 \"Third Party Control\" + 130017 \"Scheduler\"" },
        { 200200, "130014 \"Web Server\" + 130016 \"Third Party Control\" + 130017 \"Scheduler\"" },
        // Dante, generic and third-party devices: pages come with their driver.
        { 700057, "nothing" },
        { 701002, "nothing" },   // the plain Dante device a unit found on the network becomes
        { 702000, "nothing" },
        { 701004, "nothing" },
        { 701005, "nothing" },
        { 900001, "nothing" },
        { 900002, "nothing" },
    };
    return rows;
}
} // namespace

TEST_F (BuiltInDeviceDrops, EveryBuiltInDefinitionStartsWithWhatItsClassGivesIt)
{
    const auto problems = check (builtInDeviceRows());
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_F (BuiltInDeviceDrops, ADSPDefinitionAddedWithoutItsSchematicResourceFailsTheTable)
{
    // A new processor model, placed like the others, whose author forgot the template.
    auto& library = manager().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary);
    ASSERT_TRUE (library.VloadLibraryText (
        "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY><DEFINITION ID=\"701016\" NAME=\"MDSP-NEW\" DESC=\"New unit\""
        " CAT1=\"Pelora\" CAT2=\"MARWEN\" MANUFACTURER=\"Marwen\" PROCESSOR=\"MARWEN_DSP_P2\" MASTER_IO_CARD=\"CARD_MDSP_MASTER\""
        " CHILD=\"Schematic_MDSPNEW_xml\" NUM_IN=\"8\" NUM_OUT=\"8\" DSP_D_TYPE=\"1\"/></LIBRARY></PELORA>",
        "test"));
    auto rows = builtInDeviceRows();
    rows[701016] = "nothing";   // even a row that expects nothing does not pass it
    const auto problems = check (rows).joinIntoString ("\n");
    EXPECT_TRUE (problems.contains ("701016 MDSP-NEW: a DSP device without its default schematic")) << problems;
    EXPECT_TRUE (problems.contains ("701016 MDSP-NEW: logged \"VMarwenDSPDevice::VcreateDefaultChild: Error creating child schematic\""))
        << problems;
}

TEST_F (BuiltInDeviceDrops, EveryDrawingKeepsItsSizeAndEveryModuleItsPlaceWhenTheProjectIsReopenedAndSaved)
{
    // A new second-line schematic was made 870 wide; once its modules were drawn
    // (in its editor, or in the picture exported of it), they stood 100 wide, and
    // the load, which fits a drawing to its modules (300 right of and 200 below the
    // farthest), made it 960 wide when the project was reopened and saved with
    // nothing edited, the title block moved.
    for (int id : deviceDefinitionIDs())
    {
        juce::String problem;
        auto* device = dynamic_cast<VBaseContainer*> (create (id, problem));
        ASSERT_NE (device, nullptr) << id << " " << problem;
        // Its drawings drawn, as the export of their pictures draws them.
        for (int i = 0; i < device->VgetChildCount(); ++i)
            if (auto* drawing = dynamic_cast<VDocumentContainer*> (device->VgetChild (i)))
            {
                VDocumentEditor drawn (drawing);
                drawn.VsetExportFlag (true);
                EXPECT_TRUE (drawn.VinstantiateContainerGUIComponent()) << id;
            }
    }
    const auto folder = configRoot().getChildFile ("drops");
    ASSERT_TRUE (folder.createDirectory());

    const auto made = folder.getChildFile ("made.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (made));
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    std::unique_ptr<VProjectContainer> reopened (dynamic_cast<VProjectContainer*> (object.get()));
    ASSERT_NE (reopened, nullptr);
    object.release();
    juce::String message;
    ASSERT_TRUE (reopened->VloadProjectXML (made, message)) << message;
    const auto saved = folder.getChildFile ("saved.pjxml");
    ASSERT_TRUE (reopened->VsaveProjectXML (saved));

    const auto before = builtInDropPlaces (made);
    const auto after = builtInDropPlaces (saved);
    ASSERT_GT (before.size(), (size_t) deviceDefinitionIDs().size());
    juce::StringArray changed;
    for (const auto& [path, place] : before)
    {
        const auto found = after.find (path);
        const auto now = found != after.end() ? found->second : juce::String ("gone");
        if (now != place)
            changed.add (path + ": " + place + ", reopened " + now);
    }
    for (const auto& [path, place] : after)
        if (before.count (path) == 0)
            changed.add (path + ": new, " + place);
    EXPECT_TRUE (changed.isEmpty()) << changed.joinIntoString ("\n");
}
