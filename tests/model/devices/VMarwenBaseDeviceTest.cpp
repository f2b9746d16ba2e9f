/*
 * Checks where a device gets its answers from: its definition, the physical device bound to it, or
 * values set on the device itself. Most tests build third-party device objects under different
 * type IDs, so one class meets definitions with and without maps, option cards or a known maker.
 * Tests that bind first add a unit to the fixture's lookup, because attaching and loading from XML
 * search it by ID. The helpers above the tests preset output values to markers and read drawn
 * texts back out of DXF, so a test can tell an untouched output from a written one.
 */
#include "model/devices/VDeviceTestSupport.h"

#include "model/devices/frame/VDeviceMaps.h"
#include "model/object/VBOMData.h"
#include "model/object/VObjectPropertyTable.h"
#include "export/dxf/VDXFExportState.h"
#include "texts/VTextTables.h"
#include "../../export/dxf/VDXFTestSupport.h"

using VMarwenBaseDeviceTest = VDeviceTest;

namespace
{
using namespace VDXFTestSupport;
using DevicePtr = std::unique_ptr<V3rdPartyDevice>;

DevicePtr makeDevice (int32_t type)
{
    // Takes ownership of the raw pointer from the fixture, so that the device is freed when the
    // test or the table row ends.
    return DevicePtr (VDeviceTest::VmakeDevice (type));
}

/** The device's go-online line with every output preset to a marker value. */
struct GoOnlineLine
{
    // Both flags start as true, so a false value afterwards was written by the device. A true
    // value alone does not show that.
    bool result = false, ready = true, online = true;
    juce::String mapped { "untouched" }, message { "untouched" };
    int32_t state = -7, attention = -7;

    explicit GoOnlineLine (VBaseDevice& device)
    {
        VDeviceMaps maps;
        // The constructor makes the call itself, so each object is a snapshot of one call. A
        // changed device needs a new GoOnlineLine.
        result = device.VcompileDeviceDesign (maps, ready, mapped, online, state, message, attention);
    }
};

/** A DXF text value read back: the writer spells every character as \U+XXXX. */
juce::String decodeDXFText (const juce::String& value)
{
    juce::String text;
    // Splitting at the backslash gives tokens such as "U+004D", whose part after "U+" is read as
    // hexadecimal 4D, the letter M. Tokens that do not start with "U+" are dropped.
    for (const auto& token : juce::StringArray::fromTokens (value, "\\", ""))
        if (token.startsWith ("U+"))
            text += juce::String::charToString ((juce::juce_wchar) token.substring (2).getHexValue32());
    return text;
}

/** The text and colour of every MTEXT the device draws. */
juce::StringArray drawnTexts (VMarwenBaseDevice& device, bool& ok)
{
    juce::MemoryOutputStream out;
    int32_t handle = 100;
    ok = device.VgenerateDXFWithColour (out, { 0, 600 }, {}, &handle, 0);
    const auto lines = linesOf (out);
    juce::StringArray texts;
    // DXF is a run of line pairs, a group code and then its value, so the walk goes in steps of
    // two, and a 0 code starts an entity. For MTEXT, group 1 holds the string and 420 the colour
    // as a decimal number: 12079698 comes out as "#b85252".
    for (int i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i].trim() == "0" && lines[i + 1].trim() == "MTEXT")
            texts.add (decodeDXFText (valueAfter (lines, "1", i)) + " #" + juce::String::toHexString (valueAfter (lines, "420", i).getIntValue()));
    return texts;
}
} // namespace

TEST_F (VMarwenBaseDeviceTest, AnswersComeFromTheDefinitionAndItsProcessor)
{
    auto device = makeDevice (VTestDevices::controlDevice);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetModelName(), "T_CTL_DEV");
    EXPECT_EQ (device->VgetPhysicalModel(), "PM-1");
    EXPECT_EQ (device->VgetProcessorName(), "T_PROC");
    EXPECT_FALSE (device->VisFixedArchitecture());
    EXPECT_TRUE (device->VhasFixedModules());
    EXPECT_TRUE (device->VcanExportDesign());
    EXPECT_FALSE (device->VcanImportDesign());
    EXPECT_TRUE (device->VhasControlMap());
    EXPECT_FALSE (device->VhasConfigMap());
    EXPECT_EQ (device->VgetDSPType(), 3);
    EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410000); // no device model entry
    const std::vector<int> figures { device->VgetMaxAudioIO(), device->VgetMaxNetworkIO(), device->VgetMaxLogicIO(),
                                     device->VgetMaxControlIO(), device->VgetMaxTriggerIO(), device->VgetMaxReservedIO(),
                                     device->VgetMaxHardwareChannels(), device->VgetHardwareModuleID(),
                                     device->VgetMaxCPUChannels(), device->VgetCPUModuleID(),
                                     device->VgetMaxSystemChannels(), device->VgetSystemModuleID() };
    // The first six figures are the IO limits. After them come a channel limit and a module ID in
    // turn for hardware, CPU and system. All twelve values differ, so two getters that were
    // swapped would show.
    EXPECT_EQ (figures, (std::vector<int> { 64, 32, 16, 8, 4, 2, 21, 11, 22, 12, 23, 13 }));
    EXPECT_EQ (device->VgetSeriesModels(), juce::StringArray ({ "S1", "S2" }));
    EXPECT_TRUE (device->VsupportsCAN());
    EXPECT_FALSE (device->VsupportsScheduler());
    EXPECT_TRUE (device->VsupportsController());
    EXPECT_EQ (device->VgetMaxPhantomChannels(), 8);
    EXPECT_EQ (device->VgetControlDriverType(), 1);
    EXPECT_EQ (device->VgetControlProtocolID(), 4000007);
    EXPECT_EQ (device->VgetDeviceObjectID(), device->VgetObjectID());
    EXPECT_EQ (device->VgetOwnerDeviceID(), (int32_t) device->VgetObjectID());
    // Counts come from the cards: the master's two Audio inputs.
    EXPECT_EQ (device->VgetDeviceIOCount (4, 0), 2);
    // The qualified call skips virtual dispatch and asks for the base class's own answer, whatever
    // a derived class returns.
    EXPECT_EQ (device->VBaseDevice::VgetManufacturer(), "Unknown");
}

TEST_F (VMarwenBaseDeviceTest, WithoutADefinitionTheNeutralAnswersHold)
{
    auto device = makeDevice (700999);
    ASSERT_NE (device, nullptr);
    // Everything below depends on type 700999 having no definition. If one were added under this
    // ID, the test stops here and does not go on to compare its values with the neutral ones.
    ASSERT_EQ (device->VgetMarwenDefinition(), nullptr);
    EXPECT_EQ (device->VgetModelName(), "");
    // The neutral answers are not all "no": without a definition the architecture counts as fixed,
    // while the defined control device in the test above answers false.
    EXPECT_TRUE (device->VisFixedArchitecture());
    EXPECT_FALSE (device->VhasConfigMap());
    EXPECT_FALSE (device->VhasControlMap());
    EXPECT_EQ (device->VgetMaxAudioIO(), 0);
    EXPECT_EQ (device->VgetDeviceImageName(), "device_default_png");
    EXPECT_EQ (device->VgetControlProtocolID(), 9999999);
    EXPECT_TRUE (device->VgetSeriesModels().isEmpty());
    EXPECT_FALSE (device->VsupportsCAN());

    // The control device above has a definition and gets the same 410000, so the number alone does
    // not show that the fallback was taken. The log line checked next does.
    EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410000);
    EXPECT_TRUE (log->contains ("VMarwenBaseDevice::VgetNetworkViewGUIObjectID: Cannot obtain Network View Object ID! "
                                "Trying Generic Object"));

    // Bound, the model and the image are the physical device's.
    VTestPhysicalDevice unit (0x11);
    unit.modelName = "Reported";
    unit.imageName = "Brand_png";
    lookup.Vadd (unit);
    ASSERT_TRUE (device->VattachPhysicalDevice (0x11));
    EXPECT_EQ (device->VgetModelName(), "Reported");
    EXPECT_EQ (device->VgetDeviceImageName(), "Brand_png");

    // This device is not bound, so the image name cannot come from a unit here.
    auto thirdParty = makeDevice (VTestDevices::thirdParty);
    EXPECT_EQ (thirdParty->VgetDeviceImageName(), "ThirdParty_png");
}

TEST_F (VMarwenBaseDeviceTest, RunStateAndPasswordsFollowTheBoundDeviceKind)
{
    auto device = makeDevice (VTestDevices::thirdParty);
    EXPECT_EQ (device->VgetDeviceRunState(), 0);
    EXPECT_FALSE (device->VhasDevicePassword());
    EXPECT_FALSE (device->VisDevicePasswordKnown());

    VTestPhysicalDevice secondLine (0x21), dante (0x22), other (0x23);
    secondLine.runState = 1;
    secondLine.password = true;
    secondLine.passwordKnown = true;
    // This unit's runState is left alone. The 2 expected for it below goes with this flag, while
    // the 1 of the first unit is its own runState passed through.
    dante.dantePhysical = true;
    for (auto* unit : { &secondLine, &dante, &other })
        lookup.Vadd (*unit);

    ASSERT_TRUE (device->VattachPhysicalDevice (0x21));
    EXPECT_EQ (device->VgetDeviceRunState(), 1);
    EXPECT_TRUE (device->VhasDevicePassword());
    EXPECT_TRUE (device->VisDevicePasswordKnown());
    // The next unit is attached without detaching the one before. The state has to follow the new
    // unit at once.
    ASSERT_TRUE (device->VattachPhysicalDevice (0x22));
    EXPECT_EQ (device->VgetDeviceRunState(), 2);
    ASSERT_TRUE (device->VattachPhysicalDevice (0x23));
    EXPECT_EQ (device->VgetDeviceRunState(), 0);
}

TEST_F (VMarwenBaseDeviceTest, PresetSynchronisationGoesToTheProjectAboveTheDevice)
{
    struct Project : VDocumentContainer
    {
        int calls = 0;
        void VsynchronizeProjectPresets() { ++calls; }
    };
    Project project;
    auto device = makeDevice (VTestDevices::thirdParty);
    device->VsynchronizeProjectPresets<Project>(); // outside a project: nothing
    device->VsetParent (&project);
    device->VsynchronizeProjectPresets<Project>();
    EXPECT_EQ (project.calls, 1);
    // The device belongs to its own pointer and not to the project, so the link is taken away
    // before the two objects are destroyed.
    device->VsetParent (nullptr);
}

TEST_F (VMarwenBaseDeviceTest, BindingIsSavedOnlyWhenSetAndRestoredOnLoad)
{
    VTestPhysicalDevice unit (16);
    lookup.Vadd (unit);
    VTestDocument document;
    auto* device = VmakeDevice (VTestDevices::thirdParty, &document);
    ASSERT_NE (device, nullptr);

    auto plain = VsaveText (*device);
    EXPECT_TRUE (plain.startsWith ("\n<THIRD_PARTY_DEVICE DEF_ID=\"701005\"")) << plain;
    EXPECT_TRUE (plain.endsWith ("\n</THIRD_PARTY_DEVICE>"));
    EXPECT_FALSE (plain.contains ("MAPPED_"));

    device->VsetModifiedFlag (false);
    ASSERT_TRUE (device->VattachPhysicalDevice (16));
    EXPECT_TRUE (device->VisModified());
    device->VsetDeviceAddress ("10.1.1.1");
    const auto saved = VsaveText (*device);
    EXPECT_TRUE (saved.contains (" MAPPED_DEVICE_ID=\"16\" MAPPED_CONTROL_IP=\"10.1.1.1\"")) << saved;

    // The second row shows that the ID and the binding are separate: with binding on load switched
    // off, 16 is still read as the mapped ID but no unit is bound.
    struct Case { const char* mapped; bool bindOnLoad; uint64_t expectedID; bool bound; };
    const Case cases[] = {
        { "16", true, 16, true },
        { "16", false, 16, false },
        { "0", true, 0, false },
        { "-5", true, 0, false },
        { "77", true, 77, false }, // no physical device has it: unbound, still mapped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mapped);
        // Only the ID is swapped in the saved text and the address stays as it was, so each row
        // also shows that the address loads whatever happens to the binding.
        auto element = juce::parseXML (saved.replace ("MAPPED_DEVICE_ID=\"16\"", juce::String ("MAPPED_DEVICE_ID=\"") + c.mapped + "\""));
        ASSERT_NE (element, nullptr);
        auto loaded = makeDevice (VTestDevices::thirdParty);
        // Loading is the step that binds, so the switch has to be cleared before VloadXML.
        // Clearing it afterwards would be too late.
        if (! c.bindOnLoad)
            loaded->VclearBindOnLoad();
        ASSERT_TRUE (loaded->VloadXML (*element));
        // A negative ID is dropped to 0 here. The Grenmoor device differs: it keeps -5 and writes
        // it back.
        EXPECT_EQ (loaded->VgetMappedDeviceID(), c.expectedID);
        EXPECT_EQ (loaded->VgetBoundPhysicalDevice() != nullptr, c.bound);
        EXPECT_EQ (loaded->VgetDeviceAddress(), "10.1.1.1");
        // Loading also sets the numeric form of the address, with no further call. The low 32 bits
        // are 0A, 01, 01 and 01 for 10.1.1.1.
        EXPECT_EQ (loaded->VgetDeviceAddressValue(), 0x0F0000000A010101ull);
    }
}

TEST_F (VMarwenBaseDeviceTest, FactoryBuildsTheThirdPartyDeviceWithItsPhysicalDevice)
{
    VTestPhysicalDevice unit (0x31);
    // The flag has to be set before the factory call, because the device registers with the unit
    // while it is being built. With it the registrations read "1/1/1", where the Grenmoor test
    // sees "1/0/0" for a unit without the flag.
    unit.danteProxy = true;
    VPhysicalDeviceFace* face = &unit;
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (701005, nullptr, face));
    auto* device = dynamic_cast<V3rdPartyDevice*> (object.get());
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetBoundPhysicalDevice(), face);
    EXPECT_EQ (unit.VregistrationsOf (*device), "1/1/1");
    EXPECT_EQ (device->VgetWidth(), 250);
    EXPECT_EQ (device->VgetHeight(), 120);
    object.reset();
    EXPECT_TRUE (unit.statusListeners.isEmpty());
}

TEST_F (VMarwenBaseDeviceTest, PropertiesShowTheOverridesOfAnUnknownMaker)
{
    // All rows set the same overrides, Acme and Box 7. What differs is whether the definition
    // names a maker: if it does, its values win over the overrides and both entries are locked.
    struct Case { int32_t type; const char* manufacturer; const char* model; bool readOnly; };
    const Case cases[] = {
        { VTestDevices::thirdParty, "Acme", "Box 7", false },        // "Unknown" maker: the overrides, editable
        { VTestDevices::configDevice, "Maker", "Mapped unit", true }, // a known maker: the definition's, locked
        { 700999, "Acme", "Box 7", false },                           // no definition: the overrides
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto device = makeDevice (c.type);
        device->VsetManufacturer ("Acme");
        device->VsetModel ("Box 7");
        VObjectPropertyTable table;
        ASSERT_TRUE (device->VfillObjectProperties (table, true, true));
        // Entry 20 holds the manufacturer and entry 42 the model.
        EXPECT_EQ (table.VgetEntry (20).VgetValue().toString(), c.manufacturer);
        EXPECT_EQ (table.VgetEntry (42).VgetValue().toString(), c.model);
        EXPECT_EQ (table.VgetEntry (20).VisReadOnly(), c.readOnly);
        EXPECT_EQ (table.VgetEntry (42).VisReadOnly(), c.readOnly);
    }

    // With no overrides set, an unknown maker still gets the texts of its definition, so the
    // entries are not left empty.
    auto unknownWithoutOverrides = makeDevice (VTestDevices::thirdParty);
    VObjectPropertyTable table;
    ASSERT_TRUE (unknownWithoutOverrides->VfillObjectProperties (table, true, true));
    EXPECT_EQ (table.VgetEntry (20).VgetValue().toString(), "Unknown");
    EXPECT_EQ (table.VgetEntry (42).VgetValue().toString(), "Third party unit");
}

TEST_F (VMarwenBaseDeviceTest, BillOfMaterialsListsOptionCardsWithTheirCounts)
{
    // Equal cards are added up even when they are not in neighbouring slots: 600140 in slots 0 and
    // 2 gives "2 x (A)". The Dante card is set separately and comes last in the text, and with no
    // cards the text is empty.
    struct Case { std::vector<int32_t> slots; bool danteCard; const char* options; };
    const Case cases[] = {
        { { 600140, 600141, 600140 }, true, "2 x (A), 1 x (B), 1 x (C)" },
        { { 600140, 600141, 600140 }, false, "2 x (A), 1 x (B)" },
        { {}, true, "1 x (C)" },
        { {}, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options);
        auto device = makeDevice (VTestDevices::danteDevice);
        for (int slot = 0; slot < (int) c.slots.size(); ++slot)
            ASSERT_TRUE (device->VsetOptionCard (slot, c.slots[(size_t) slot]));
        if (c.danteCard)
        {
            ASSERT_TRUE (device->VsetDanteOptionCard (600142));
        }

        // The array owns its rows and is made anew for each case, so the check for exactly one row
        // is not disturbed by the case before.
        juce::OwnedArray<VBOMData> rows;
        bool added = false;
        int32_t equipment = 0, cables = 0;
        device->VfillBOMList (new VBOMData(), true, added, rows, true, equipment, cables);
        ASSERT_EQ (rows.size(), 1);
        EXPECT_EQ (rows[0]->options, c.options);
        EXPECT_EQ (rows[0]->model, "Dante unit");
        EXPECT_EQ (rows[0]->manufacturer, "Maker");
    }

    auto device = makeDevice (VTestDevices::danteDevice);
    // In this list a model set on the device replaces the definition's "Dante unit", although the
    // maker is known. The property table above treats a known maker the other way round and shows
    // the definition's model.
    device->VsetModel ("Custom");
    juce::OwnedArray<VBOMData> rows;
    bool added = false;
    int32_t equipment = 0, cables = 0;
    device->VfillBOMList (new VBOMData(), true, added, rows, true, equipment, cables);
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0]->model, "Custom");

    // A missing entry has to be reported in the log as an error.
    device->VfillBOMList (nullptr, true, added, rows, true, equipment, cables);
    EXPECT_TRUE (log->VgetErrors().contains ("VMarwenBaseDevice::VfillBOMList: null bomData"));
}

TEST_F (VMarwenBaseDeviceTest, DrawingNamesTheBoundDevicesAddressOrSaysNotMapped)
{
    VTestPhysicalDevice unit (0x41);
    // The address is packed with its first part in the highest byte: C0, A8, 01 and 0A are 192,
    // 168, 1 and 10, which gives the text expected below.
    unit.ip = 0xC0A8010A;
    lookup.Vadd (unit);

    bool ok = false;
    auto device = makeDevice (VTestDevices::configDevice);
    device->VsetName ("Rack");
    EXPECT_TRUE (drawnTexts (*device, ok).contains ("Mac : Not Mapped #b85252"));
    EXPECT_TRUE (ok);

    // Mapped but unbound (a loaded ID that no physical device has).
    auto element = juce::parseXML (VsaveText (*device).replace ("DEF_ID=\"700302\"", "DEF_ID=\"700302\" MAPPED_DEVICE_ID=\"99\""));
    ASSERT_NE (element, nullptr);
    ASSERT_TRUE (device->VloadXML (*element));
    ASSERT_EQ (device->VgetMappedDeviceID(), 99u);
    // The drawn line follows the binding and not the mapped ID, so a device with ID 99 is drawn
    // like one that was never mapped.
    EXPECT_TRUE (drawnTexts (*device, ok).contains ("Mac : Not Mapped #b85252"));

    ASSERT_TRUE (device->VattachPhysicalDevice (0x41));
    const auto texts = drawnTexts (*device, ok);
    EXPECT_TRUE (ok);
    EXPECT_TRUE (texts.contains ("Mac : 192.168.1.10 #5a5a5a")) << texts.joinIntoString ("|");

    // Without a configuration map there is no mapping line.
    auto controlled = makeDevice (VTestDevices::controlDevice);
    EXPECT_FALSE (drawnTexts (*controlled, ok).joinIntoString ("|").contains ("Mac :"));
    EXPECT_TRUE (ok);
}

TEST_F (VMarwenBaseDeviceTest, DrawingPlacesTheDeviceImageOnlyWhenItsBytesExist)
{
    auto& state = VDXFExportState::VgetInstance();
    // The export state is one shared instance. It is reset here as well as at the end, because a
    // failed ASSERT leaves a test early and would skip the reset on its last line.
    state.Vreset();
    VTestPhysicalDevice unit (0x42);
    unit.imageName = "LogoWhiteOnBlack_png";
    lookup.Vadd (unit);

    auto device = makeDevice (VTestDevices::thirdParty); // its own image has no bytes
    device->VsetPosition (10, 20);
    // The result is returned and not asserted here, since ASSERT needs a function that returns
    // void. The lines go out through the parameter, which is overwritten on each call.
    auto draw = [&device] (juce::StringArray& lines)
    {
        juce::MemoryOutputStream out;
        int32_t handle = 100;
        const bool ok = device->VgenerateDXFWithColour (out, { 0, 600 }, {}, &handle, 0);
        lines = linesOf (out);
        return ok;
    };
    juce::StringArray lines;
    ASSERT_TRUE (draw (lines));
    EXPECT_FALSE (lines.contains ("IMAGE"));
    // An image without bytes must leave no trace in the shared state either, or the file would
    // define an image that nothing places.
    EXPECT_EQ (state.imageDefinitions.size(), 0);

    // Once bound, the device draws the unit's image in place of its own, and this one does have
    // bytes.
    ASSERT_TRUE (device->VattachPhysicalDevice (0x42));
    ASSERT_TRUE (draw (lines));
    const int image = lines.indexOf ("IMAGE");
    ASSERT_GE (image, 0);
    ASSERT_EQ (state.imageDefinitions.size(), 1);
    EXPECT_EQ (state.imageDefinitions[0]->name, "LogoWhiteOnBlack_png");
    // Group 340 of an IMAGE refers to its image definition by handle. The index found is that of
    // the value line, so the search starts one line earlier, at the group code, to stay in step
    // with the pairs.
    EXPECT_EQ (valueAfter (lines, "340", image - 1).trim().getIntValue(), (int) state.imageDefinitions[0]->handle);
    state.Vreset();
}

TEST_F (VMarwenBaseDeviceTest, GoOnlineLineReportsMappingAndAddress)
{
    VTestPhysicalDevice unit (0x51);
    unit.name = "Rack 1";
    unit.proxyOnline = true;
    lookup.Vadd (unit);

    auto config = makeDevice (VTestDevices::configDevice);
    {
        // A device with a configuration map needs a bound unit. Without one the call itself still
        // succeeds, but it clears ready and asks for attention, and it leaves the state and the
        // mapped text alone.
        GoOnlineLine line (*config);
        EXPECT_TRUE (line.result);
        EXPECT_FALSE (line.ready);
        EXPECT_EQ (line.attention, 1);
        EXPECT_EQ (line.state, -7);
        EXPECT_EQ (line.mapped, "untouched");
    }

    auto controlled = makeDevice (VTestDevices::controlDevice);
    {
        // A device with a control map needs an address instead. Without one it also is not ready,
        // but here the state is written as 3.
        GoOnlineLine line (*controlled);
        EXPECT_TRUE (line.result);
        EXPECT_FALSE (line.ready);
        EXPECT_EQ (line.state, 3);
        EXPECT_EQ (line.attention, 1);
    }
    // The address alone makes this device ready, with no unit bound. Its text is then used as the
    // mapped text, and attention keeps its marker.
    controlled->VsetDeviceAddress ("10.0.0.5");
    {
        GoOnlineLine line (*controlled);
        EXPECT_TRUE (line.ready);
        EXPECT_EQ (line.state, 3);
        // The flag was preset to true, so this false was written: an address by itself does not
        // count as online.
        EXPECT_FALSE (line.online);
        EXPECT_EQ (line.mapped, "10.0.0.5");
        EXPECT_EQ (line.attention, -7);
    }

    ASSERT_TRUE (config->VattachPhysicalDevice (0x51));
    {
        GoOnlineLine line (*config);
        EXPECT_TRUE (line.result);
        EXPECT_TRUE (line.ready);
        EXPECT_EQ (line.state, 0);
        // This preset is true as well, so the line agrees with the unit's proxyOnline but cannot
        // tell whether the flag was written.
        EXPECT_TRUE (line.online);
        EXPECT_EQ (line.mapped, "Rack 1");
        EXPECT_EQ (line.message, "untouched");
    }

    // Neither map: ready with nothing more said.
    auto plain = makeDevice (VTestDevices::thirdParty);
    GoOnlineLine line (*plain);
    EXPECT_TRUE (line.ready);
    EXPECT_EQ (line.state, -7);
    EXPECT_EQ (line.mapped, "untouched");
}

TEST_F (VMarwenBaseDeviceTest, DanteOutputLabelsMustBeFilledAndUnique)
{
    auto device = makeDevice (VTestDevices::danteDevice);
    ASSERT_TRUE (device->VsetDanteOptionCard (600142));
    juce::Array<VIO*> danteOutputs;
    // The output list mixes kinds of points, and type 2 picks out the Dante ones. Null entries are
    // skipped before the type is read.
    for (int i = 0; i < device->VgetOutputListSize(); ++i)
        if (auto* p = device->VgetOutputPoint (i); p != nullptr && p->VgetPointType() == 2)
            danteOutputs.add (p);
    // The checks below use the first three of these points, so a shorter list has to stop the test
    // before it is indexed.
    ASSERT_EQ (danteOutputs.size(), 4);
    danteOutputs[1]->VsetLabel ("Lectern");

    juce::String refusal;
    auto* point = danteOutputs[0];
    EXPECT_FALSE (point->VvalidateIOLabelChange (false, point, point, "", refusal));
    // The refusal is compared with the message table and then with the literal text, so both a
    // wrong message number and a changed wording are noticed.
    EXPECT_EQ (refusal, VUtility::VgetMessageText (224));
    EXPECT_EQ (refusal, "Dante Output label cannot be empty. Please retry.");

    EXPECT_FALSE (point->VvalidateIOLabelChange (false, point, point, "Lectern", refusal));
    EXPECT_EQ (refusal, "Detected duplicate label name for Dante output channels :Lectern");

    // The name counts where the label is empty.
    EXPECT_FALSE (point->VvalidateIOLabelChange (false, point, point, danteOutputs[2]->VgetDisplayLabel(), refusal));
    // Validation gives an answer but does not store the label, so the point still has its old one
    // in the next check.
    EXPECT_TRUE (point->VvalidateIOLabelChange (false, point, point, "Podium", refusal));
    // A point's own current label is not a duplicate, because the point is left out of the
    // comparison with itself. Otherwise confirming a label without changing it would be refused.
    EXPECT_TRUE (point->VvalidateIOLabelChange (false, point, point, point->VgetDisplayLabel(), refusal));

    // Other points are not held to it.
    auto* audio = device->VgetOutputPoint (0);
    // Confirms that the first output is not of type 2. A Dante point here would be refused for the
    // empty label.
    ASSERT_EQ (audio->VgetPointType(), 4);
    EXPECT_TRUE (audio->VvalidateIOLabelChange (false, audio, audio, "", refusal));
}

TEST_F (VMarwenBaseDeviceTest, AnotherDevicesAddressIsRefusedNamingThatDevice)
{
    auto device = makeDevice (VTestDevices::controlDevice);
    device->VsetName ("Rack");
    device->VsetDeviceAddress ("10.0.0.9");

    juce::String message { "untouched" };
    // An address that is not in use must leave the message alone, so a caller can pass in a text
    // that it still needs.
    EXPECT_FALSE (device->VisDeviceAddressInUse ("10.0.0.8", message));
    EXPECT_EQ (message, "untouched");
    // True means that the address is taken. The device says so about its own address too, so a
    // caller that checks a new address for a device has to leave that device out.
    EXPECT_TRUE (device->VisDeviceAddressInUse ("10.0.0.9", message));
    // The text is put together from three table messages with the address and the device name
    // between them. The literal check that follows would notice if the pieces changed places.
    EXPECT_EQ (message, VUtility::VgetMessageText (233) + "10.0.0.9" + VUtility::VgetMessageText (234) + "Rack"
                            + VUtility::VgetMessageText (235));
    EXPECT_TRUE (message.startsWith ("Device Config IP address 10.0.0.9 is being used by device Rack")) << message;
}
