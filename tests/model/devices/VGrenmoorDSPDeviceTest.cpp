/*
 * Checks a DSP platform device from its creation by the object factory through XML saving and
 * loading, binding to a physical device, definition answers and cloning to its default schematic.
 * SetUp loads the two definitions that the type IDs refer to. Two helpers work as a pair:
 * withBinding splices attributes into the saved text of a fresh device, and loadDevice turns such
 * text back into a device. Tests that bind by ID first add a test unit to the fixture's lookup,
 * because attaching and loading find the unit there. Refusals are read from the return value, the
 * log and the modified flag.
 */
#include "model/devices/VDeviceTestSupport.h"

#include "core/VEmbeddedResources.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"

namespace
{
constexpr int32_t platformType = 701500;   // first-line definition: model, CONF_MAP, a template
constexpr int32_t noTemplateType = 701501; // first-line definition without CONF_MAP and CHILD
constexpr int32_t noDefinitionType = 701599;
constexpr int32_t ioBoardType = 600002;    // a definition of another class
const char* const templateName = "T_GrenmoorSchematic_xml";
const char* const childError = "VGrenmoorDSPDevice::VcreateDefaultChild: Error creating child schematic";
} // namespace

class VGrenmoorDSPDeviceTest : public VDeviceTest
{
protected:
    void SetUp() override
    {
        VDeviceTest::SetUp();
        // The second definition leaves out CONF_MAP and CHILD but sets the Dante option, so a test
        // can show that this option does not stand in for a configuration map. Type 701599 is not
        // defined here, which the cases without a definition depend on.
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                                   "<DEFINITION ID=\"701500\" NAME=\"T_GPX\" DESC=\"Platform\" PHYSICAL_MODEL=\"GPX-T\""
                                   " CONF_MAP=\"TRUE\" CHILD=\"T_GrenmoorSchematic_xml\"/>"
                                   "<DEFINITION ID=\"701501\" NAME=\"T_GPX2\" DESC=\"Platform 2\" PHYSICAL_MODEL=\"GPX-2\""
                                   " DANTE_OPTION_AVAILABLE=\"TRUE\"/>"));
    }

public:
    using DevicePtr = std::unique_ptr<VGrenmoorDSPDevice>;

    /** A device as the factory makes one, then given another type when asked. */
    static DevicePtr makeDevice (int32_t typeID = platformType, VPhysicalDeviceFace* physicalDevice = nullptr)
    {
        // Only 701501 is passed to the factory as it is. Any other type starts as 701500 and is
        // retyped below: for 701599 the factory builds a 701500 device, which then carries an ID
        // that has no definition.
        auto factoryType = typeID == noTemplateType ? noTemplateType : platformType;
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (factoryType, nullptr, physicalDevice));
        DevicePtr device (dynamic_cast<VGrenmoorDSPDevice*> (object.get()));
        // Ownership moves only after the cast has succeeded. If the factory made another class,
        // the first pointer still owns the object and frees it.
        if (device != nullptr)
            object.release();
        if (device != nullptr && typeID != factoryType)
            device->VsetObjectTypeID (typeID);
        return device;
    }

    /** A device loaded from the text. */
    static DevicePtr loadDevice (const juce::String& text)
    {
        auto element = juce::parseXML (text);
        EXPECT_NE (element, nullptr);
        auto device = makeDevice();
        // EXPECT_NE does not stop the function, so a null element has to be caught here before it
        // is dereferenced. The empty pointer then fails the caller's own check.
        if (element == nullptr || device == nullptr)
            return {};
        EXPECT_TRUE (device->VloadXML (*element));
        return device;
    }

    /** The text of a fresh device with the binding attributes put at the end of its start tag. */
    static juce::String withBinding (const juce::String& bindingAttributes)
    {
        auto plain = VsaveText (*makeDevice());
        // The first '>' ends the start tag of the device element. The head stops just before it
        // and the tail begins with it, so the new attributes come last in the tag. The device
        // writes them in that same place, which lets a test compare whole texts.
        const int tagEnd = plain.indexOfChar ('>');
        return plain.substring (0, tagEnd) + bindingAttributes + plain.substring (tagEnd);
    }
};

TEST_F (VGrenmoorDSPDeviceTest, FactoryBuildsThePlatformDeviceForBothTypes)
{
    for (const int32_t type : { 701500, 701501 })
    {
        SCOPED_TRACE (type);
        VTestPhysicalDevice unit (0x41);
        VPhysicalDeviceFace* face = &unit;
        // The unit is handed straight to the factory and is never added to the lookup, so the
        // binding checked below cannot come from a search by ID.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, nullptr, face));
        auto* device = dynamic_cast<VGrenmoorDSPDevice*> (object.get());
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->VgetGUIObjectTypeID(), 400015);
        EXPECT_EQ (device->VgetWidth(), 200);
        EXPECT_EQ (device->VgetHeight(), 300);
        EXPECT_EQ (device->VgetBoundPhysicalDevice(), face);
        EXPECT_EQ (device->VgetMappedDeviceID(), 0x41u);
        EXPECT_EQ (device->VgetOwnerDeviceID(), (int32_t) device->VgetObjectID());

        // No DSP device: compiling, loading and IO buffers keep the base answers.
        EXPECT_FALSE (device->VisDSPDevice());
        VDeviceMaps maps;
        bool ready = false, online = false;
        // The texts and the numbers start with marker values. If they are unchanged after the
        // three calls, the base answers reported success without writing to them.
        juce::String mapped { "untouched" }, message { "untouched" };
        int32_t state = -7, attention = -7;
        EXPECT_TRUE (device->VcompileDeviceDesign (maps, ready, mapped, online, state, message, attention));
        EXPECT_TRUE (device->VassignIOBuffers (attention, message));
        juce::Array<VPhysicalDeviceFace*> loading;
        EXPECT_TRUE (device->VgenerateDeviceDesignFiles (loading, true, false, message));
        EXPECT_EQ (mapped + "/" + message + "/" + juce::String (state) + "/" + juce::String (attention), "untouched/untouched/-7/-7");
        EXPECT_TRUE (loading.isEmpty());
        EXPECT_TRUE (unit.commands.isEmpty());

        // The device is deleted while the unit still lives. A listener left behind in the unit
        // would point to freed memory.
        object.reset();
        EXPECT_TRUE (unit.statusListeners.isEmpty());
    }
}

TEST_F (VGrenmoorDSPDeviceTest, BindingAttributesAreWrittenOnlyWhenSet)
{
    auto device = makeDevice();
    ASSERT_NE (device, nullptr);
    const auto plain = VsaveText (*device);
    EXPECT_TRUE (plain.startsWith ("\n<GRENMOOR_DSP_DEVICE DEF_ID=\"701500\"")) << plain;
    EXPECT_TRUE (plain.endsWith ("\n</GRENMOOR_DSP_DEVICE>")) << plain;
    EXPECT_FALSE (plain.contains ("MAPPED_"));

    // An address alone, and an ID alone.
    device->VsetDeviceAddress ("10.0.0.9");
    // The '>' in the expected text shows that the attribute is the last one in the start tag,
    // which withBinding relies on.
    EXPECT_TRUE (VsaveText (*device).contains (" MAPPED_CONTROL_IP=\"10.0.0.9\">"));
    EXPECT_FALSE (VsaveText (*device).contains ("MAPPED_DEVICE_ID"));
    device->VclearDeviceAddress();
    // This is the largest ID that is still positive as a signed 64-bit number, so it has to be
    // written as 9223372036854775807 without a minus sign.
    VTestPhysicalDevice unit (0x7FFFFFFFFFFFFFFFull);
    lookup.Vadd (unit);
    ASSERT_TRUE (device->VattachPhysicalDevice (unit.deviceID));
    const auto mapped = VsaveText (*device);
    EXPECT_TRUE (mapped.contains (" MAPPED_DEVICE_ID=\"9223372036854775807\">")) << mapped;
    EXPECT_FALSE (mapped.contains ("MAPPED_CONTROL_IP"));

    // The base class writes only the connectivity content, without an element of its own.
    VGrenmoorBasedDevice base;
    // The base object is not made by the factory, so its type has to be set by hand before DEF_ID
    // can show it.
    base.VsetObjectTypeID (platformType);
    const auto baseText = VsaveText (base);
    EXPECT_FALSE (baseText.contains ("GRENMOOR")) << baseText;
    EXPECT_TRUE (baseText.startsWith (" DEF_ID=\"701500\"")) << baseText;
}

TEST_F (VGrenmoorDSPDeviceTest, ANegativeMappedIDIsKeptUnboundAndSavedBackUnchanged)
{
    // A physical device whose ID has the same 64 bits as -5 must still not be bound.
    VTestPhysicalDevice sameBits ((uint64_t) -5);
    lookup.Vadd (sameBits);

    const auto text = withBinding (" MAPPED_DEVICE_ID=\"-5\" MAPPED_CONTROL_IP=\"10.0.0.2\"");
    // The prepared text is checked before it is loaded. Without this, a wrong splice could make
    // the comparison at the end pass for text that has no binding in it.
    ASSERT_TRUE (text.startsWith ("\n<GRENMOOR_DSP_DEVICE DEF_ID=\"701500\""));
    ASSERT_TRUE (text.contains (" MAPPED_DEVICE_ID=\"-5\" MAPPED_CONTROL_IP=\"10.0.0.2\">"));

    auto device = loadDevice (text);
    ASSERT_NE (device, nullptr);
    // The ID is held unsigned, so -5 becomes 18446744073709551611. The cast back shows that all 64
    // bits survived the load.
    EXPECT_EQ ((int64_t) device->VgetMappedDeviceID(), -5);
    EXPECT_EQ (device->VgetBoundPhysicalDevice(), nullptr);
    // The missing listener shows that the unit was not even registered with, besides not being
    // reported as bound.
    EXPECT_TRUE (sameBits.statusListeners.isEmpty());
    EXPECT_EQ (VsaveText (*device), text);
}

TEST_F (VGrenmoorDSPDeviceTest, LoadingBindsAPositiveIDThatAPhysicalDeviceHas)
{
    VTestPhysicalDevice unit (16);
    lookup.Vadd (unit);

    // Each row gives the stored attribute, the ID expected after loading and whether a unit gets
    // bound. Of the IDs in the rows, the lookup knows only 16.
    struct Case { const char* stored; uint64_t expectedID; bool bound; };
    const Case cases[] = {
        { " MAPPED_DEVICE_ID=\"16\"", 16, true },
        { " MAPPED_DEVICE_ID=\"77\"", 77, false }, // unknown: loaded, unbound, written again
        { " MAPPED_DEVICE_ID=\"0\"", 0, false },
        { "", 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto text = withBinding (c.stored);
        auto device = loadDevice (text);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->VgetMappedDeviceID(), c.expectedID);
        EXPECT_EQ (device->VgetBoundPhysicalDevice() != nullptr, c.bound);
        EXPECT_EQ (device->VisModified(), c.bound); // only the bind marks the loaded device
        const auto saved = VsaveText (*device);
        // An ID of zero is not written, so a stored "0" and a missing attribute give the same
        // saved text. The unknown 77 is kept, so a project opened without its unit does not lose
        // the mapping.
        EXPECT_EQ (saved.contains ("MAPPED_DEVICE_ID"), c.expectedID != 0) << saved;
        if (c.expectedID != 0)
        {
            EXPECT_TRUE (saved.contains (c.stored)) << saved;
        }
    }
}

TEST_F (VGrenmoorDSPDeviceTest, EveryBindAndUnbindMarksTheDeviceModified)
{
    VTestPhysicalDevice unit (21);
    lookup.Vadd (unit);
    auto device = makeDevice();

    // The flag is cleared before a step whose effect is checked, so a true flag afterwards has to
    // come from that step.
    device->VsetModifiedFlag (false);
    EXPECT_FALSE (device->VattachPhysicalDevice (22)); // nobody has it
    EXPECT_FALSE (device->VisModified());

    ASSERT_TRUE (device->VattachPhysicalDevice (21));
    EXPECT_TRUE (device->VisModified());
    EXPECT_EQ (unit.VregistrationsOf (*device), "1/0/0");

    device->VsetModifiedFlag (false);
    EXPECT_TRUE (device->VdetachPhysicalDevice());
    EXPECT_TRUE (device->VisModified());
    EXPECT_EQ (device->VgetMappedDeviceID(), 0u);

    // A physical device that goes away unbinds through the override as well.
    ASSERT_TRUE (device->VattachPhysicalDevice (21));
    // The attach above has set the flag again. Without this reset the check below would pass even
    // if the deletion did not mark the device.
    device->VsetModifiedFlag (false);
    // The notification is called directly and the unit itself stays alive, so this covers the
    // device's reaction to the call alone.
    device->VphysicalDeviceDeleted (&unit);
    EXPECT_TRUE (device->VisModified());
    EXPECT_EQ (device->VgetBoundPhysicalDevice(), nullptr);
}

TEST_F (VGrenmoorDSPDeviceTest, ALoadedAddressGetsItsValueOnlyFromVsetDeviceAddress)
{
    auto device = loadDevice (withBinding (" MAPPED_CONTROL_IP=\"10.0.0.2\""));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetDeviceAddress(), "10.0.0.2");
    // Loading fills in the text of the address but not its numeric form, which stays zero until
    // VsetDeviceAddress has parsed the text.
    EXPECT_EQ (device->VgetDeviceAddressValue(), 0u);

    // Setting the text that the device already has must not be skipped as unchanged, because this
    // call is what produces the number.
    ASSERT_TRUE (device->VsetDeviceAddress (device->VgetDeviceAddress()));
    EXPECT_EQ (device->VgetDeviceAddressValue(), 0x0F0000000A000002ull);

    // A text without the attribute empties the address text.
    ASSERT_TRUE (device->VloadXMLAttribute (*juce::parseXML ("<GRENMOOR_DSP_DEVICE DEF_ID=\"701500\"/>")));
    EXPECT_EQ (device->VgetDeviceAddress(), "");
}

TEST_F (VGrenmoorDSPDeviceTest, DefinitionAnswersNeedAFirstLineDefinition)
{
    // The last two rows get their type after creation, through makeDevice. The row with a
    // definition of another class has to answer like the row with none at all: an empty model and
    // no configuration map.
    struct Case { int32_t type; const char* physicalModel; bool configMap; };
    const Case cases[] = {
        { platformType, "GPX-T", true },
        { noTemplateType, "GPX-2", false }, // the Dante option alone gives no configuration map
        { ioBoardType, "", false },
        { noDefinitionType, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto device = makeDevice (c.type);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->VgetPhysicalModel(), c.physicalModel);
        EXPECT_EQ (device->VhasConfigMap(), c.configMap);
    }
}

TEST_F (VGrenmoorDSPDeviceTest, CloneLogsATargetOfAnotherClass)
{
    VTestPhysicalDevice unit (31);
    lookup.Vadd (unit);
    auto source = makeDevice();
    source->VsetDeviceAddress ("10.0.0.3");
    ASSERT_TRUE (source->VattachPhysicalDevice (31));

    // Each class level checks the target and logs its own line. A target of the same class logs
    // neither line, a plain base device fails only the derived check, and a third-party device
    // fails both. That is why the derived line counts one after the second clone and two after the
    // third.
    const char* const baseLine = "VGrenmoorBasedDevice::VobjectClone: Invalid object type!";
    const char* const dspLine = "VGrenmoorDSPDevice::VobjectClone: Invalid object type!";

    auto same = makeDevice();
    source->VobjectClone (same.get(), true);
    EXPECT_FALSE (log->contains (baseLine));
    EXPECT_FALSE (log->contains (dspLine));
    // The binding and the address stay with the source.
    EXPECT_EQ (same->VgetMappedDeviceID(), 0u);
    EXPECT_EQ (same->VgetDeviceAddress(), "");
    EXPECT_EQ (same->VgetWidth(), source->VgetWidth());

    VGrenmoorBasedDevice base;
    source->VobjectClone (&base, true);
    EXPECT_FALSE (log->contains (baseLine));
    EXPECT_EQ (log->count (dspLine), 1);

    std::unique_ptr<V3rdPartyDevice> other (VmakeDevice (VTestDevices::thirdParty));
    ASSERT_NE (other, nullptr);
    source->VobjectClone (other.get(), true);
    EXPECT_EQ (log->count (baseLine), 1);
    EXPECT_EQ (log->count (dspLine), 2);
}

TEST_F (VGrenmoorDSPDeviceTest, DefaultSchematicComesFromTheDefinitionTemplate)
{
    struct Case { int32_t type; bool templateBuilt; bool created; };
    const Case cases[] = {
        { platformType, true, true },
        { platformType, false, false },     // the template does not load
        { noTemplateType, true, false },    // no CHILD
        { noDefinitionType, true, false },
        { ioBoardType, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + (c.templateBuilt ? " with template" : " without template"));
        // The log outlives a row, so an error left from an earlier row would make the check for
        // childError true in a later one.
        log->Vclear();
        // The pointer lives inside the loop, so the template registered for the first row is gone
        // when the second row needs it to be missing.
        std::unique_ptr<VUtility::VScopedTestResource> resource;
        if (c.templateBuilt)
            resource = std::make_unique<VUtility::VScopedTestResource> (templateName, "<PELORA><SCHEMATIC/></PELORA>");

        auto device = makeDevice (c.type);
        ASSERT_NE (device, nullptr);
        device->VsetModifiedFlag (false);
        EXPECT_EQ (device->VcreateDefaultChild(), c.created);
        // A failed creation has to show in three places that agree: the return value, the logged
        // error and a child list that stays empty.
        EXPECT_EQ (log->contains (childError), ! c.created);
        // This has to be an ASSERT, because the code below takes child 0 without another check.
        ASSERT_EQ (device->VgetChildCount(), c.created ? 1 : 0);
        if (! c.created)
            continue;

        auto* schematic = device->VgetChild (0);
        EXPECT_EQ (schematic->VgetObjectTypeID(), VGrenmoorDSPDevice::schematicTypeID);
        EXPECT_EQ (schematic->VgetParent(), static_cast<VBaseObject*> (device.get()));
        // No card modules: the schematic is the template as it stands.
        EXPECT_EQ (dynamic_cast<VBaseContainer*> (schematic)->VgetChildCount(), 0);

        // The project keeps the schematic: a saved device loads back with it, byte for byte.
        const auto saved = VsaveText (*device);
        EXPECT_TRUE (saved.contains ("<SCHEMATIC")) << saved;
        auto loaded = loadDevice (saved);
        ASSERT_NE (loaded, nullptr);
        ASSERT_EQ (loaded->VgetChildCount(), 1);
        EXPECT_EQ (loaded->VgetChild (0)->VgetObjectTypeID(), VGrenmoorDSPDevice::schematicTypeID);
        // Saving the reloaded device and comparing the two texts also catches content that loading
        // would drop or add without an error.
        EXPECT_EQ (VsaveText (*loaded), saved);
    }
}
