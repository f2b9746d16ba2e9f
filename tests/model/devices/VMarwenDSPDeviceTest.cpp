/*
 * Checks a DSP device against its surroundings: the card modules in its schematic, its linked and
 * own control devices, project-wide options, the mapped physical unit, DXF drawing, design files
 * and point labels. Tests either load XML fragments through `loadIntoProject`, which gives devices
 * owned by the project, or create a lone device that the test owns. Results are mostly compared as
 * short strings, such as card modules by slot or link IDs in hex, so one comparison also catches
 * extra or missing items. The export and import tests pass designs through files in the
 * application data folder.
 */
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTestFiles.h"

#include "export/dxf/VDXFExportState.h"
#include "model/object/VObjectPropertyTable.h"
#include "support/VLogCapture.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"

#include "../../export/dxf/VDXFTestSupport.h"

#include <sys/stat.h>

using namespace VDXFTestSupport;

namespace
{
/** Loads device elements into the project as a project file does. */
bool loadIntoProject (VTestDSPProject& project, const juce::String& deviceElements)
{
    // The wrapper root lets one string hold several sibling devices, which XML would otherwise not
    // parse as one document.
    auto element = juce::parseXML ("<PROJECT>" + deviceElements + "</PROJECT>");
    if (element == nullptr || ! project.VloadContainerXML (*element))
        return false;
    // Links are resolved after the whole load, since a DSP device may name a control device that
    // follows it in the file. A failed load returns before this step.
    project.VresolveDSPDeviceReferences();
    return true;
}

juce::String idsOf (const VMarwenDSPDevice& device)
{
    // Hex, in stored order. The entry for the device's own control device shows as "ffff", and a
    // plain ID such as 5 as "5".
    juce::StringArray ids;
    for (auto id : device.VgetLinkedControlDeviceIDs())
        ids.add (juce::String::toHexString ((int) id));
    return ids.joinIntoString (" ");
}

/** The y value of the MTEXT entity that writes the text, as "text@y" in drawing order. */
juce::StringArray boxTexts (VMarwenDSPDevice& device, juce::Point<int> origin)
{
    // Draws the device into memory and reads the result back as DXF text, which is a run of line
    // pairs: a group code, then its value.
    juce::MemoryOutputStream out;
    int32_t handle = 100;
    EXPECT_TRUE (device.VgenerateDXFWithColour (out, origin, {}, &handle, 0));
    const auto lines = linesOf (out);
    juce::StringArray found;
    // Steps by two to stay on the group codes; stepping by one could take a value for a code.
    for (int i = 0; i + 1 < lines.size(); i += 2)
    {
        // Group code 0 starts an entity, so this finds the beginning of each MTEXT. Its text is
        // then looked up under code 1 and its y coordinate under code 20, both from this position
        // on.
        if (lines[i].trim() != "0" || lines[i + 1].trim() != "MTEXT")
            continue;
        // The text is written as `\U+` escapes, one for each character. Splitting at the backslash
        // gives tokens such as "U+0050", whose hex part turns back into "P".
        juce::String text;
        for (const auto& token : juce::StringArray::fromTokens (valueAfter (lines, "1", i), "\\", ""))
            if (token.startsWith ("U+"))
                text += juce::String::charToString ((juce::juce_wchar) token.substring (2).getHexValue32());
        // Keeps the option boxes apart from other texts in the drawing, such as the device's own
        // captions.
        if (text.startsWith ("Project"))
            found.add (text + "@" + valueAfter (lines, "20", i).trim());
    }
    return found;
}

// The permission bits alone, or -1 when the file cannot be read by `stat`, a value no real mode
// can equal.
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

TEST_F (VMarwenDSPDeviceTest, DefaultSchematicCarriesTheDefinitionAndTheFixedCardModules)
{
    struct Case
    {
        // `modules` is the expected `VcardModules` result joined with spaces; an empty string
        // means that no card module may exist.
        int32_t type;
        const char* modules;
        bool wallPanel;
    };
    // Stored Dante count 0 is clamped to the card's minimum 2, the network logic count
    // to 4; FIXED_ARCHI keeps every network card out; the wall-panel device gets the
    // Dante card alone.
    for (const auto& c : { Case { VTestDSPDevices::dsp, "31:65524:2 31:65525:2 32:65520:8 33:65510:4", false },
                           Case { VTestDSPDevices::fixedDSP, "", false },
                           Case { VTestDSPDevices::wallPanel, "31:65524:2 31:65525:2", true } })
    {
        SCOPED_TRACE (c.type);
        std::unique_ptr<VMarwenDSPDevice> device (VnewDevice (c.type));
        ASSERT_NE (device, nullptr);
        // The class follows from the type ID: only the wall-panel type may give the I/O device
        // class.
        EXPECT_EQ (dynamic_cast<VMarwenQDPIODevice*> (device.get()) != nullptr, c.wallPanel);
        auto* schematic = device->VgetSchematic();
        ASSERT_NE (schematic, nullptr);
        EXPECT_EQ (schematic->VgetDSPType(), 1);
        EXPECT_EQ (schematic->VgetSamplingRates(), juce::Array<int32_t> ({ 48000, 96000 }));
        EXPECT_EQ (VcardModules (*device).joinIntoString (" "), c.modules);
        // Holds for the fixed device too, although it has no Dante module: the count belongs to
        // the device's own points, not to the schematic.
        EXPECT_EQ (device->VgetDantePointCount(), 2);
        EXPECT_TRUE (device->VisDSPDevice());
        EXPECT_TRUE (device->VisNewDevice());
    }

    // Without a template the device stays without a schematic and says so.
    schematicTemplate.reset();
    // Creation itself still succeeds here. What is missing is the child, and the error names the
    // class whose `VcreateDefaultChild` failed.
    std::unique_ptr<VMarwenDSPDevice> bare (VnewDevice (VTestDSPDevices::wallPanel));
    ASSERT_NE (bare, nullptr);
    EXPECT_EQ (bare->VgetChildCount(), 0);
    EXPECT_TRUE (log->VgetErrors().contains ("VMarwenQDPIODevice::VcreateDefaultChild: Error creating child schematic"));
}

TEST_F (VMarwenDSPDeviceTest, CardChangesReachTheSchematicsCardModules)
{
    std::unique_ptr<VMarwenDSPDevice> device (VnewDevice (VTestDSPDevices::dsp));
    ASSERT_NE (device, nullptr);
    // Card slots count from 0 here but from 1 in the modules, so the card at index 0 appears as
    // "1:65527:8" and the one at index 1 as "2:65526:8".
    ASSERT_TRUE (device->VsetOptionCard (0, 600100));
    ASSERT_TRUE (device->VsetOptionCard (1, 600103));
    // Row 184 sets the Dante count and row 185 the network logic count. Both Dante modules follow
    // the one count, so 8 gives "31:65524:8" and "31:65525:8", while 12 gives "33:65510:12".
    EXPECT_TRUE (device->VupdateObjectProperty (184, 8));
    EXPECT_TRUE (device->VupdateObjectProperty (185, 12));
    EXPECT_EQ (VcardModules (*device).joinIntoString (" "),
               "1:65527:8 2:65526:8 31:65524:8 31:65525:8 32:65520:8 33:65510:12");

    // An emptied slot loses its module.
    ASSERT_TRUE (device->VsetOptionCard (1, VCardConnectivityComponent::noCard));
    EXPECT_FALSE (VcardModules (*device).joinIntoString (" ").contains ("2:65526"));

    // With FIXED_ARCHI the counts change the device's points but no card module.
    std::unique_ptr<VMarwenDSPDevice> fixed (VnewDevice (VTestDSPDevices::fixedDSP));
    ASSERT_NE (fixed, nullptr);
    EXPECT_TRUE (fixed->VupdateObjectProperty (184, 8));
    EXPECT_TRUE (fixed->VupdateObjectProperty (185, 12));
    // The update was really accepted: the device's own count moved from 2 to 8 while the schematic
    // stayed without modules.
    EXPECT_EQ (fixed->VgetDantePointCount(), 8);
    EXPECT_TRUE (VcardModules (*fixed).isEmpty());
}

TEST_F (VMarwenDSPDeviceTest, ARebuildOfTheCardPointsLeavesTheSchematicWithTheDefinitionsSettings)
{
    // The rebuild applies the definition once at its end, not after each placement:
    // what it leaves must be the same.
    std::unique_ptr<VMarwenDSPDevice> device (VnewDevice (VTestDSPDevices::dsp));
    ASSERT_NE (device, nullptr);
    auto* schematic = device->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    const auto cores = schematic->VgetCoreCount();
    // Puts the schematic out of step first, with type 0 and one core too many. Without this the
    // checks below would pass even if the rebuild applied nothing.
    schematic->VsetDSPTypeAndCoreCount (0, cores + 1);
    ASSERT_TRUE (device->VreConstructIOPointsFromDefinition());
    EXPECT_EQ (schematic->VgetDSPType(), 1);
    EXPECT_EQ (schematic->VgetCoreCount(), cores);
    EXPECT_EQ (schematic->VgetSamplingRates(), juce::Array<int32_t> ({ 48000, 96000 }));
}

TEST_F (VMarwenDSPDeviceTest, LinkedControlDeviceIDsLoadWithTheOwnEntryFirstAndSaveWithoutIt)
{
    VTestDSPProject project;
    // The fragment holds two control devices inside the DSP device and one beside it with number
    // 5, while nothing in it has number 7. That covers an own, a found and an unresolved link.
    ASSERT_TRUE (loadIntoProject (project, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\" COMP_ID=\"3\" QUENBY_ID=\"5 7\">"
                                           "<MARWEN_CONTROL_DEVICE DEF_ID=\"701012\" PASSWORD=\"a&amp;b\"/>"
                                           "<MARWEN_CONTROL_DEVICE DEF_ID=\"701012\" PASSWORD=\"second\"/>"
                                           "</MARWEN_DSP_DEVICE>"
                                           "<MARWEN_CONTROL_DEVICE DEF_ID=\"701012\" COMP_ID=\"5\"/>"));
    // A JUCE array returns a null pointer for an index it does not hold, so the check on the next
    // line also covers an empty project.
    auto* device = project.dspDevices()[0];
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (idsOf (*device), "ffff 5 7");
    EXPECT_FALSE (device->VisNewDevice());
    ASSERT_NE (device->VgetControlDevice(), nullptr);
    EXPECT_EQ (device->VgetControlDevice()->VgetPassword(), "a&b"); // only the first element is used

    // The own entry resolves to the own control device, 5 to the project's child, 7 to none.
    const auto linked = device->VgetLinkedControlDevices();
    // The unresolved ID keeps its place as a null entry, so this list runs parallel to the ID list
    // and callers must check each pointer.
    ASSERT_EQ (linked.size(), 3);
    EXPECT_EQ (linked[0], static_cast<VBaseDevice*> (device->VgetControlDevice()));
    EXPECT_EQ (linked[1], dynamic_cast<VBaseDevice*> (project.VgetChildByCompID (5)));
    EXPECT_NE (linked[1], nullptr);
    EXPECT_EQ (linked[2], nullptr);

    // Options off: none written; the IDs without the own entry.
    auto text = VsaveText (*device);
    // The own entry is put in at load and left out at save. Written to the file, it would be added
    // a second time by the next load.
    EXPECT_TRUE (text.contains (" QUENBY_ID=\"5 7\"")) << text;
    // The search for the common ending covers the schedule, controller and web attributes at once.
    EXPECT_FALSE (text.contains ("_OPTION")) << text;
    EXPECT_LT (text.indexOf ("<SCHEMATIC"), text.indexOf ("<MARWEN_CONTROL_DEVICE"));

    device->VsetScheduleOption (true);
    text = VsaveText (*device);
    EXPECT_TRUE (text.contains (" SCHEDULE_OPTION=\"TRUE\"")) << text;
    // An option that is off leaves no attribute at all, rather than one with a false value.
    EXPECT_FALSE (text.contains ("CONTROLLER_OPTION") || text.contains ("WEB_OPTION"));

    // The saved element loads back to the same links and option.
    VTestDSPProject second;
    ASSERT_TRUE (loadIntoProject (second, text));
    ASSERT_EQ (second.dspDevices().size(), 1);
    EXPECT_EQ (idsOf (*second.dspDevices()[0]), "ffff 5 7");
    EXPECT_TRUE (second.dspDevices()[0]->VhasScheduleOption());

    // Only the own entry: no QUENBY_ID at all.
    VTestDSPProject third;
    ASSERT_TRUE (loadIntoProject (third, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\"><MARWEN_CONTROL_DEVICE DEF_ID=\"701012\"/>"
                                         "</MARWEN_DSP_DEVICE>"));
    // The own entry exists even without a `QUENBY_ID` attribute, so the list is not empty although
    // nothing is linked.
    EXPECT_EQ (idsOf (*third.dspDevices()[0]), "ffff");
    EXPECT_FALSE (VsaveText (*third.dspDevices()[0]).contains ("QUENBY_ID"));
}

TEST_F (VMarwenDSPDeviceTest, AControlDeviceElementOfAnotherClassFailsTheDeviceLoad)
{
    // A DSP device type where the control device belongs: refused, never used as one.
    for (const char* type : { "701008", "700070", "" })
    {
        // The three cases are a DSP device type, the site master type and an element with no type
        // at all.
        SCOPED_TRACE (type);
        VTestDSPProject project;
        // For the empty case the whole attribute is left out, which is not the same as an
        // attribute with an empty value.
        const juce::String defID = juce::String (type).isEmpty() ? juce::String() : " DEF_ID=\"" + juce::String (type) + "\"";
        EXPECT_FALSE (loadIntoProject (project, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\"><MARWEN_CONTROL_DEVICE" + defID
                                                    + "/></MARWEN_DSP_DEVICE>"));
        // The DSP device itself must be gone too, not kept in the project without its control
        // device.
        EXPECT_TRUE (project.dspDevices().isEmpty());
    }
}

TEST_F (VMarwenDSPDeviceTest, AChildOfAKindThatSavesUnderAnotherNameFailsTheDeviceLoad)
{
    // A module's type in the schematic's element: it would save as a COMPONENT, which the
    // device does not read, so the file would lose it between a save and the next load.
    VLogCapture log;
    VTestDSPProject project;
    EXPECT_FALSE (loadIntoProject (project, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\" COMP_ID=\"3\"><SCHEMATIC DEF_ID=\"138\"/>"
                                            "</MARWEN_DSP_DEVICE>"));
    EXPECT_TRUE (project.dspDevices().isEmpty());
    EXPECT_TRUE (log.text().contains ("A SCHEMATIC element holds an object saved as COMPONENT. Type ID:138")) << log.text();

    // The device saved as it is reads back and saves the same text.
    VTestDSPProject source;
    // Here the element has no child of its own. Saving, loading and saving again must give the
    // same text, which shows that the device writes nothing it cannot read back.
    ASSERT_TRUE (loadIntoProject (source, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\" COMP_ID=\"3\"/>"));
    ASSERT_EQ (source.dspDevices().size(), 1);
    const auto saved = VsaveText (*source.dspDevices()[0]);
    VTestDSPProject reloaded;
    ASSERT_TRUE (loadIntoProject (reloaded, saved));
    ASSERT_EQ (reloaded.dspDevices().size(), 1);
    EXPECT_EQ (VsaveText (*reloaded.dspDevices()[0]), saved);
}

TEST_F (VMarwenDSPDeviceTest, LinkingAndUnlinkingControlDevices)
{
    VTestDSPProject project;
    // Both objects belong to the project from here on, so neither is deleted by the test.
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    auto* panel = VnewDevice<VMarwenControlDevice> (VTestDSPDevices::touchPanel, &project, false);
    ASSERT_NE (device, nullptr);
    ASSERT_NE (panel, nullptr);

    // The three results of adding are a refusal by kind, a first success and a refusal of the
    // duplicate. Removing works the same way: a second removal finds nothing and returns false.
    EXPECT_FALSE (device->VaddControlDevice (device)); // not a control device
    EXPECT_TRUE (device->VaddControlDevice (panel));
    EXPECT_FALSE (device->VaddControlDevice (panel));
    EXPECT_TRUE (device->VisControlDeviceLinked (panel));
    EXPECT_TRUE (device->VhasLinkedControlDevices());
    EXPECT_TRUE (device->VremoveControlDevice (panel));
    EXPECT_FALSE (device->VremoveControlDevice (panel));
    EXPECT_FALSE (device->VhasLinkedControlDevices());
}

TEST_F (VMarwenDSPDeviceTest, OptionsAreSwitchedThroughTheProject)
{
    // Prompts are answered from a queue, so an answer has to be queued before the call that asks
    // the question.
    VScriptedPromptService::Guard prompts;
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    auto* other = VnewDevice (VTestDSPDevices::dsp, &project);
    ASSERT_NE (device, nullptr);
    ASSERT_NE (other, nullptr);
    const auto enable = VUtility::VgetCaptionText (721);

    VObjectPropertyTable table;
    // The table is read while both options are still off, so row 166 must show the caption for the
    // off state.
    ASSERT_TRUE (device->VfillObjectProperties (table, true, true));
    EXPECT_EQ (table.VgetEntry (166).VgetValue().toString(), VUtility::VgetCaptionText (269));

    // Another device has the controller: question 283; yes moves it here.
    other->VsetControllerOption (true);
    // Answer 0 is the first button, which agrees to the move. The project then clears the option
    // everywhere before this device sets its own, so that one device at most holds it.
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_TRUE (device->VupdateObjectProperty (167, enable));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (283));
    EXPECT_TRUE (device->VhasControllerOption());
    EXPECT_FALSE (other->VhasControllerOption());
    EXPECT_FALSE (device->VupdateObjectProperty (167, enable)); // already on

    // A site manager in the project keeps the scheduler: warning 286, option stays off.
    auto* site = VnewDevice<VBorelineSMDevice> (VTestDSPDevices::siteMaster, &project, false);
    ASSERT_NE (site, nullptr);
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (device->VupdateObjectProperty (166, enable));
    // Two prompts in total: the question about the controller and this warning. The repeated
    // switch-on above therefore asked nothing.
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[1].text, VUtility::VgetMessageText (286));
    EXPECT_FALSE (device->VhasScheduleOption());

    // Outside a project nothing switches.
    std::unique_ptr<VMarwenDSPDevice> alone (VnewDevice (VTestDSPDevices::dsp));
    // With no project there is nobody to ask whether another device holds the option, so the
    // change is refused without being stored.
    EXPECT_FALSE (alone->VupdateObjectProperty (166, enable));
    EXPECT_FALSE (alone->VhasScheduleOption());
}

TEST_F (VMarwenDSPDeviceTest, RoleConfigurationsChangeWhenTheUnitRunsOtherRolesOrOtherHashes)
{
    /** A first-line DSP unit reporting its roles. */
    struct RoleUnit : VTestPhysicalDevice
    {
        using VTestPhysicalDevice::VTestPhysicalDevice;
        // The unit's answer, set anew for each row of the table below.
        bool scheduler = false, controller = false;
        juce::String schedulerHash, controllerHash;
        // Returning true says that the unit reports roles at all. The plain test device used at
        // the end gives no such answer.
        bool VgetProjectRoleDigests (bool& s, juce::String& sh, bool& c, juce::String& ch) const override
        {
            s = scheduler;
            sh = schedulerHash;
            c = controller;
            ch = controllerHash;
            return true;
        }
    };

    // The lookup and the unit are declared before the device, so they outlive it while it is
    // attached to them.
    VTestPhysicalDeviceLookup lookup;
    RoleUnit unit (0x77);
    lookup.Vadd (unit);
    std::unique_ptr<VMarwenDSPDevice> device (VnewDevice (VTestDSPDevices::dsp));
    ASSERT_NE (device, nullptr);

    // The same table for both roles: option, what the unit runs, the unit's hash, the hash asked about.
    struct Case { const char* what; bool option, runs; const char* unitHash; const char* hash; bool changed; };
    // The hash matters only when both sides have the role on. When just one side has it, the
    // result is changed even for equal hashes, and when neither has it, different hashes do not
    // count.
    const Case cases[] = {
        { "both on, same hash", true, true, "abc", "abc", false },
        { "both on, other hash", true, true, "abc", "abd", true },
        { "on here, off in the unit", true, false, "abc", "abc", true },
        { "off here, on in the unit", false, true, "abc", "abc", true },
        { "both off, hashes ignored", false, false, "abc", "xyz", false },
    };
    for (const bool scheduler : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (scheduler ? "scheduler: " : "controller: ") + c.what);
            // One role at a time follows the row. The other is off both here and in the unit, so a
            // result for the wrong role would show up.
            device->VsetScheduleOption (scheduler && c.option);
            device->VsetControllerOption (! scheduler && c.option);
            unit.scheduler = scheduler && c.runs;
            // The hash of the other role is not cleared: in the controller rounds the scheduler
            // hash is still "abc" from the last scheduler row. The other role must all the same
            // report no change for an empty hash, because it is off on both sides.
            unit.controller = ! scheduler && c.runs;
            (scheduler ? unit.schedulerHash : unit.controllerHash) = c.unitHash;
            // Attached again in every round, after the unit's fields have been set for the row.
            ASSERT_TRUE (device->VattachPhysicalDevice (0x77));
            EXPECT_EQ (scheduler ? device->VisScheduleConfigChanged (c.hash) : device->VisControllerConfigChanged (c.hash),
                       c.changed);
            // The other role agrees with the unit throughout.
            EXPECT_FALSE (scheduler ? device->VisControllerConfigChanged ({}) : device->VisScheduleConfigChanged ({}));
        }
    }

    // No answer without a mapped first-line DSP unit.
    device->VsetScheduleOption (true);
    unit.scheduler = false;
    // Confirms a true answer with the first unit, so the false answers that follow come from the
    // change of unit and not from the options.
    ASSERT_TRUE (device->VisScheduleConfigChanged ("abc"));
    VTestPhysicalDevice panel (0x78);
    lookup.Vadd (panel);
    ASSERT_TRUE (device->VattachPhysicalDevice (0x78));
    EXPECT_FALSE (device->VisScheduleConfigChanged ("abc")) << "a unit that reports no roles";
    // Detaching leaves the option on, so the last check depends on the missing unit alone.
    device->VdetachPhysicalDevice();
    EXPECT_FALSE (device->VisScheduleConfigChanged ("abc")) << "no unit";
}

TEST_F (VMarwenDSPDeviceTest, DrawingPutsTheOptionBoxesUnderTheDevice)
{
    auto& state = VDXFExportState::VgetInstance();
    juce::ignoreUnused (state);
    std::unique_ptr<VMarwenDSPDevice> device (VnewDevice (VTestDSPDevices::dsp));
    ASSERT_NE (device, nullptr);
    device->VsetPosition (40, 70);
    const juce::Point<int> origin { 0, 600 };
    // The drawing's y axis runs opposite to the device's, so position and height are subtracted
    // from the origin. With origin 600 and y 70, a device of height h gives 530 - h.
    const int y0 = origin.y - device->VgetHeight() - device->VgetY();
    // The division is in whole numbers, so 15 / 2 is 7: an offset of 29 puts the text at y0 + 22
    // and one of 46 at y0 + 39.
    auto textAt = [y0] (const char* text, int offset) { return juce::String (text) + "@" + juce::String (y0 + offset - 15 / 2); };

    EXPECT_TRUE (boxTexts (*device, origin).isEmpty());
    device->VsetScheduleOption (true);
    device->VsetControllerOption (true);
    // The controller comes first and the scheduler 17 further on. With the controller off, the
    // scheduler moves to the first place, so no gap remains.
    EXPECT_EQ (boxTexts (*device, origin), juce::StringArray (textAt ("Project Controller", 29), textAt ("Project Scheduler", 46)));
    device->VsetControllerOption (false);
    EXPECT_EQ (boxTexts (*device, origin), juce::StringArray (textAt ("Project Scheduler", 29)));

    // A definition without SCHEDULER draws no box for the option.
    std::unique_ptr<VMarwenDSPDevice> wall (VnewDevice (VTestDSPDevices::wallPanel));
    // The flag can be set on a device whose definition lacks the option; drawing looks at the
    // definition as well.
    wall->VsetScheduleOption (true);
    EXPECT_TRUE (boxTexts (*wall, origin).isEmpty());
}

TEST_F (VMarwenDSPDeviceTest, ADesignFileRoundTripPutsTheCardModulesBack)
{
    VTestDSPProject project;
    ASSERT_TRUE (loadIntoProject (project, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\"><MARWEN_CONTROL_DEVICE DEF_ID=\"701012\"/>"
                                           "</MARWEN_DSP_DEVICE>"));
    auto* source = project.dspDevices()[0];
    // The loaded element has no schematic, so one is made here before the cards are set and the
    // design is exported.
    ASSERT_TRUE (source->VcreateDefaultChild());
    ASSERT_TRUE (source->VsetOptionCard (0, 600100));
    ASSERT_TRUE (source->VsetOptionCard (1, 600103));
    // A value that can be recognised after the import, to show that the control device travels
    // with the design.
    source->VgetControlDevice()->VupdateObjectProperty (VMarwenControlDevice::accessPasswordRow, "master");
    // Without modules in the source, their absence from the file below would prove nothing.
    ASSERT_FALSE (VcardModules (*source).isEmpty());

    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("design.xml");
    ASSERT_TRUE (source->VexportSchematic (file));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("XML_TYPE=\"1\"")) << text;
    // The schematic has to be present and to stand before the control device in the file.
    const int schematicAt = text.indexOf ("<SCHEMATIC");
    const int controlAt = text.indexOf ("<MARWEN_CONTROL_DEVICE");
    EXPECT_GE (schematicAt, 0);
    EXPECT_GT (controlAt, schematicAt);
    // "6552" is a prefix that matches the card types 65520 to 65527, and 65510 is the network
    // logic module. The file leaves them out because the importing device places modules for its
    // own cards.
    for (const char* card : { "6552", "65510" })
        EXPECT_FALSE (text.contains ("DEF_ID=\"" + juce::String (card))) << card;
    EXPECT_EQ (modeOf (file), 0600); // the control device's password travels with it
    // Leaving the modules out of the file must not take them out of the live schematic.
    EXPECT_FALSE (VcardModules (*source).isEmpty()); // the device keeps its own

    // Imported into a device with the two cards: their modules come back.
    auto* target = VnewDevice (VTestDSPDevices::dsp, &project);
    ASSERT_TRUE (target->VsetOptionCard (0, 600100));
    ASSERT_TRUE (target->VsetOptionCard (1, 600103));
    // Kept for comparing addresses only. The import replaces the schematic, so this pointer must
    // not be followed afterwards.
    auto* oldSchematic = target->VgetSchematic();
    juce::String message;
    // Loading the project has already resolved links once, so the test looks for a rise and not
    // for a fixed number.
    const int resolvedBefore = project.resolved;
    ASSERT_TRUE (target->VimportSchematic (file, message)) << message;
    EXPECT_NE (target->VgetSchematic(), oldSchematic);
    // The new schematic takes the place of the old one instead of joining it, and the control
    // device is not counted among the children.
    EXPECT_EQ (target->VgetChildCount(), 1);
    // Both Dante modules come back with 64 groups, the card's maximum, where a new default
    // schematic has 2; the other cards have their usual counts.
    EXPECT_EQ (VcardModules (*target).joinIntoString (" "),
               "1:65527:8 2:65526:8 31:65524:64 31:65525:64 32:65520:8 33:65510:4");
    ASSERT_NE (target->VgetControlDevice(), nullptr);
    EXPECT_EQ (target->VgetControlDevice()->VgetAccessPassword(), "master");
    // The imported control device is the device's own, so it brings the own entry and no link to
    // others.
    EXPECT_EQ (idsOf (*target), "ffff");
    EXPECT_GT (project.resolved, resolvedBefore);
    EXPECT_GT (project.synchronised, 0);
}

TEST_F (VMarwenDSPDeviceTest, ALinkToAModuleTheDesignDoesNotHoldIsDroppedSoItsExportImportsAgain)
{
    // A damaged design links module 1 to a module 6 it does not hold. Kept, the link
    // joined the first card module the import placed, which takes number 6, and the
    // design the device exported no longer imported: the link goes when the design
    // is read, with a log line, and the links that name held modules stay.
    const auto design = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/compiler/fixtures/SchematicLine1.xml").loadFileAsString();
    const auto damaged = VAppDataFolder::VgetDataFolder().getChildFile ("damaged.xml");
    // One extra link goes in after the first existing one. Were that closing tag not in the
    // fixture, the text would stay as it was and the log check below would fail.
    ASSERT_TRUE (VTestFiles::VwriteText (damaged, design.replaceFirstOccurrenceOf (
        "</LA_LNK>", "</LA_LNK>\n<LA_LNK DEF_ID=\"290000\" SRCID=\"1\" DSTID=\"6\">\n</LA_LNK>")));

    VTestDSPProject project;
    ASSERT_TRUE (loadIntoProject (project, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\"><MARWEN_CONTROL_DEVICE DEF_ID=\"701012\"/>"
                                           "</MARWEN_DSP_DEVICE>"));
    auto* source = project.dspDevices()[0];
    ASSERT_TRUE (source->VcreateDefaultChild());
    // The card in slot 0 makes the import place a card module, which is what could take the free
    // number 6.
    ASSERT_TRUE (source->VsetOptionCard (0, 600100));
    juce::String message;
    ASSERT_TRUE (source->VimportSchematic (damaged, message)) << message;
    // The import succeeds in spite of the damage; the dropped link shows only in the log.
    EXPECT_TRUE (log->contains ("to module 6, which the schematic does not hold"));
    // Module 1 is where the added link started. None of the links on its outputs may end at a card
    // module, which is where a kept link to number 6 would have led.
    auto* first = dynamic_cast<VConnectivityComponent*> (source->VgetSchematic()->VgetChildByCompID (1));
    ASSERT_NE (first, nullptr);
    for (int o = 0; o < first->VgetOutputCount(); ++o)
        for (auto* link : first->VgetOutputPoint (o)->VgetOutputLinks())
            EXPECT_EQ (dynamic_cast<VDSPPhysicalIOCardComponent*> (source->VgetSchematic()->VgetChildByCompID (link->VgetDestinationID())),
                       nullptr) << link->VgetDestinationID();

    const auto exported = VAppDataFolder::VgetDataFolder().getChildFile ("exported.xml");
    ASSERT_TRUE (source->VexportSchematic (exported));
    // The target has the same card as the source, so its import places modules in the same way and
    // would meet the same number again.
    auto* target = VnewDevice (VTestDSPDevices::dsp, &project);
    ASSERT_TRUE (target->VsetOptionCard (0, 600100));
    EXPECT_TRUE (target->VimportSchematic (exported, message)) << message;
}

TEST_F (VMarwenDSPDeviceTest, ADesignOfAnotherDSPTypeChangesNothing)
{
    VTestDSPProject project;
    ASSERT_TRUE (loadIntoProject (project, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\"><MARWEN_CONTROL_DEVICE DEF_ID=\"701012\"/>"
                                           "</MARWEN_DSP_DEVICE>"));
    auto* device = project.dspDevices()[0];
    ASSERT_TRUE (device->VcreateDefaultChild());
    // The schematic, the control device and the modules are noted first, so that a refused import
    // can be compared with them.
    auto* schematic = device->VgetSchematic();
    auto* control = device->VgetControlDevice();
    const auto modules = VcardModules (*device);

    // Type 0 differs from the definition's type 1 and gives message 261. Content without a
    // schematic gives 260.
    struct Case { const char* content; int message; };
    for (const auto& c : { Case { "<SCHEMATIC DSP_TYPE=\"0\"/><MARWEN_CONTROL_DEVICE DEF_ID=\"701012\"/>", 261 },
                           Case { "<NOTHING/>", 260 } })
    {
        const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("other.xml");
        // The header has the same `XML_TYPE` as an exported design, so the refusal comes from the
        // content that follows it.
        ASSERT_TRUE (VTestFiles::VwriteText (file, "<PELORA><PELORA_HEADER XML_TYPE=\"1\"/>" + juce::String (c.content) + "</PELORA>"));
        juce::String message;
        EXPECT_FALSE (device->VimportSchematic (file, message));
        EXPECT_EQ (message, VUtility::VgetMessageText (c.message));
        // Compares addresses, not contents: a design has to be refused before the old schematic
        // and control device are let go.
        EXPECT_EQ (device->VgetSchematic(), schematic);
        EXPECT_EQ (device->VgetControlDevice(), control);
        EXPECT_EQ (VcardModules (*device), modules);
    }
}

TEST_F (VMarwenDSPDeviceTest, ACloneCopiesOptionsAndTheControlDeviceButNotTheLinks)
{
    VTestDSPProject project;
    ASSERT_TRUE (loadIntoProject (project, "<MARWEN_DSP_DEVICE DEF_ID=\"701008\" QUENBY_ID=\"9\" SCHEDULE_OPTION=\"TRUE\">"
                                           "<MARWEN_CONTROL_DEVICE DEF_ID=\"701012\" LOAD_PASSWORD=\"x\"/></MARWEN_DSP_DEVICE>"));
    auto* source = project.dspDevices()[0];
    // Created without a default child, and without a control device or an option, so what the
    // checks find afterwards was brought by the clone.
    auto* target = VnewDevice (VTestDSPDevices::dsp, &project, false);
    ASSERT_NE (target, nullptr);
    source->VobjectClone (target, true);

    EXPECT_TRUE (target->VhasScheduleOption());
    ASSERT_NE (target->VgetControlDevice(), nullptr);
    // The two devices must not share one control device, as each has its own to change and to
    // delete.
    EXPECT_NE (target->VgetControlDevice(), source->VgetControlDevice());
    EXPECT_EQ (target->VgetControlDevice()->VgetLoadPassword(), "x");
    // The link to 9 stays with the source. The clone starts with its own entry alone, which stands
    // for the copied control device.
    EXPECT_EQ (idsOf (*target), "ffff");
    EXPECT_EQ (idsOf (*source), "ffff 9");
}

TEST_F (VMarwenDSPDeviceTest, ALabelReportedFromInsideReachesTheDevicesOwnPoint)
{
    std::unique_ptr<VMarwenDSPDevice> device (VnewDevice (VTestDSPDevices::dsp));
    ASSERT_TRUE (device->VsetOptionCard (0, 600100)); // eight audio inputs after the master's two
    // Collected after the card is set, since its eight points do not exist before that. The list
    // holds borrowed pointers to the device's points.
    juce::Array<VIO*> audioInputs;
    for (int i = 0; i < device->VgetInputListSize(); ++i)
        if (auto* point = device->VgetInputPoint (i); point != nullptr && point->VgetPointType() == 4)
            audioInputs.add (point);
    // Two master inputs and eight from the card make ten, so valid positions within the type run
    // from 0 to 9.
    ASSERT_EQ (audioInputs.size(), 10);

    // Builds a separate point that describes the change by kind, type and number. The device has
    // to find its own matching point from these, because the address of the reported one means
    // nothing to it.
    auto report = [&device] (int32_t type, int32_t number, const juce::String& text, int32_t byType)
    {
        VIO reported;
        reported.VsetPointKind (VIO::inputKind);
        reported.VsetPointType (type);
        reported.VsetPointNumber (number);
        // The last argument chooses how the number is read: 1 counts among the points of the same
        // type, 0 takes it as an index into the whole input list.
        return device->VapplyIOLabelChange (false, &reported, &reported, text, byType);
    };
    // By position among the points of the type, and by list index; blank text clears.
    EXPECT_TRUE (report (4, 3, "Lectern", 1));
    EXPECT_EQ (audioInputs[3]->VgetLabel(), "Lectern");
    EXPECT_TRUE (report (4, 0, "First", 0));
    EXPECT_EQ (device->VgetInputPoint (0)->VgetLabel(), "First");
    // Text made up of spaces counts as blank, so the earlier "Lectern" is removed rather than
    // replaced by three spaces.
    EXPECT_TRUE (report (4, 3, "   ", 1));
    EXPECT_EQ (audioInputs[3]->VgetLabel(), "");
    // A position beyond the points of the type is not found.
    EXPECT_FALSE (report (4, 10, "None", 1));
}

// The label of one of the device's own points reaches the matching point of the
// schematic's card module, and only that one.
TEST_F (VMarwenDSPDeviceTest, ALabelOfTheDevicesOwnPointReachesItsCardModulePoint)
{
    std::unique_ptr<VMarwenDSPDevice> device (VnewDevice (VTestDSPDevices::dsp));
    ASSERT_TRUE (device->VsetOptionCard (0, 600100));
    juce::Array<VIO*> audioInputs;
    for (int i = 0; i < device->VgetInputListSize(); ++i)
        if (auto* point = device->VgetInputPoint (i); point != nullptr && point->VgetPointType() == 4)
            audioInputs.add (point);
    ASSERT_EQ (audioInputs.size(), 10);

    // Lists every card output point with this label as "slot:index". An exact comparison therefore
    // also shows that no second point received it.
    auto labelled = [&device] (const juce::String& text)
    {
        juce::StringArray found;
        auto* schematic = device->VgetSchematic();
        // A device without a schematic gives an empty result, the same as a label that is nowhere
        // to be found.
        for (int i = 0; schematic != nullptr && i < schematic->VgetChildCount(); ++i)
            if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (schematic->VgetChild (i)))
                for (int k = 0; k < card->VgetOutputListSize(); ++k)
                    if (auto* point = card->VgetOutputPoint (k); point != nullptr && point->VgetLabel() == text)
                        found.add (juce::String (card->VgetSlot()) + ":" + juce::String (k));
        return found.joinIntoString (" ");
    };
    // The reverse direction of the previous test: a device input is published inwards and appears
    // on an output point of the module in slot 1, at index 4.
    EXPECT_TRUE (device->VpublishIOLabelChange (false, audioInputs[4], audioInputs[4], "Lectern"));
    EXPECT_EQ (labelled ("Lectern"), "1:4");
    // A point that is not the device's own changes nothing and is still accepted.
    VIO stranger;
    // True here means that nothing went wrong, not that a point was labelled; the empty search
    // result shows that none was.
    EXPECT_TRUE (device->VpublishIOLabelChange (false, &stranger, &stranger, "Nowhere"));
    EXPECT_EQ (labelled ("Nowhere"), "");
}
