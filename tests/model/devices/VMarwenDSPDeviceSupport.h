/*
 * Builds a small world for DSP device tests: module, processor and device definitions go into the
 * definition libraries, and a minimal project answers the questions its devices ask. The fixture
 * fills the libraries before a test body runs, so a device can then be created by type ID alone
 * and takes its cards, options and default schematic from those definitions. The project keeps no
 * device list of its own but walks its children at each question, and counts two of the calls
 * devices make to it. A text summary of the card modules lets tests compare a whole schematic at
 * once.
 */
#pragma once

#include "model/devices/VDeviceTestSupport.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "core/VEmbeddedResources.h"
#include "model/containers/VDocumentContainer.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/frame/VDeviceProject.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"

/** Device type IDs of the first-line DSP fixture. */
namespace VTestDSPDevices
{
/** Option slots (two analog cards), Dante default card T_DANTE64 (2 to 64 channels),
    a network logic card, scheduler, controller and preset trigger. */
constexpr int32_t dsp = 701008;
/** The same with `FIXED_ARCHI`. */
constexpr int32_t fixedDSP = 701009;
/** A wall-panel I/O device: the Dante default card only. */
constexpr int32_t wallPanel = 701023;
// The touch panel and site master definitions name no processor, card or `CHILD`, so the tests
// create both without a default child.
constexpr int32_t touchPanel = 701012;
constexpr int32_t siteMaster = 700070;
} // namespace VTestDSPDevices

/**
    A project for first-line DSP devices: it holds devices as children, answers the
    devices' project questions by walking them and lets its DSP devices resolve
    their links.
*/
class VTestDSPProject : public VDocumentContainer,
                        public VDeviceProject
{
public:
    VTestDSPProject()
    {
        VsetObjectTypeID (130002);
        VobjectInitialize();
        vsetAcceptedChildElementNames ({ "MARWEN_DSP_DEVICE", "MARWEN_CONTROL_DEVICE", "BORELINE_SITE_MASTER_DEVICE" });
    }

    // Built anew at each call, so a device added or removed in between is seen. The pointers are
    // borrowed from the project's children.
    juce::Array<VMarwenDSPDevice*> dspDevices() const
    {
        juce::Array<VMarwenDSPDevice*> found;
        for (int i = 0; i < VgetChildCount(); ++i)
            if (auto* device = dynamic_cast<VMarwenDSPDevice*> (VgetChild (i)))
                found.add (device);
        return found;
    }

    bool VhasSchedulerSiteManager() const override
    {
        for (int i = 0; i < VgetChildCount(); ++i)
            if (dynamic_cast<VBorelineSMDevice*> (VgetChild (i)) != nullptr)
                return true;
        return false;
    }
    // Any kind other than `schedulerOption` is answered as the controller option.
    bool VhasDSPDeviceWithOption (int kind) const override
    {
        for (auto* device : dspDevices())
            if (kind == schedulerOption ? device->VhasScheduleOption() : device->VhasControllerOption())
                return true;
        return false;
    }
    // Clears the flag on every DSP device, the asking one included, so a device that takes an
    // option over has to set its own flag after this call.
    void VclearDSPDeviceOption (int kind) override
    {
        for (auto* device : dspDevices())
            kind == schedulerOption ? device->VsetScheduleOption (false) : device->VsetControllerOption (false);
    }
    // Must run once all children are loaded, because a link can name a device that stands later in
    // the file.
    void VresolveDSPDeviceReferences() override
    {
        ++resolved;
        for (auto* device : dspDevices())
            device->VresolveLinkedControlDevices();
    }
    void VsynchronizeProjectPresets() override { ++synchronised; }

    // Call counts; a test compares them before and after an operation to see that the device told
    // its project.
    int resolved = 0, synchronised = 0;
};

/**
    The device fixture with the card modules' DSP definitions, a processor with two
    sampling rates, the first-line DSP, wall-panel, touch-panel and site-master
    definitions and the schematic template their `CHILD` names.
*/
class VMarwenDSPDeviceTest : public VDeviceTest
{
protected:
    void SetUp() override
    {
        VDeviceTest::SetUp();
        // The directions are those inside the schematic: a device input feeds the design, so its
        // card module has outputs, and a device output has a module with inputs. The type IDs here
        // are the ones `VcardModules` prints.
        defineModule (65527, "AnalogIn", "<IO G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        defineModule (65526, "AnalogOut", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        defineModule (65525, "DanteIn", "<IO G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        defineModule (65524, "DanteOut", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        defineModule (65510, "NetLogicOut", "<IO G_1_T_1_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        defineModule (65520, "Triggers", "<IO G_1_T_1_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::deviceProcessorLibrary,
                                   "<DEFINITION ID=\"610901\" NAME=\"T_DSP_PROC\" NUM_OF_DSP_CORE=\"1\" MAX_MIPS=\"1000\""
                                   " MAX_MEM=\"100 100 100 100 100 100 100\" SAMPLE_RATES=\"48000 96000\"/>"));
        // Attributes shared by the three DSP definitions, which differ just in what is appended.
        // `DSP_D_TYPE` 1 is the type a default schematic must report, and a design file with type
        // 0 is refused against it.
        const juce::String common = " MANUFACTURER=\"Maker\" MASTER_IO_CARD=\"T_MASTER\" PROCESSOR=\"T_DSP_PROC\" DSP_D_TYPE=\"1\""
                                    " CHILD=\"T_DspSchematic_xml\" DANTE_DEFAULT_TYPE=\"T_DANTE64 T_DANTE32_96K\""
                                    " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"3\" SLOT_TYPE=\"T_AIN8 T_AOUT8\"";
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
            "<DEFINITION ID=\"701008\" NAME=\"T_DSP\" DESC=\"DSP unit\"" + common
            + " NETWORK_GPIO_AVAILABLE=\"TRUE\" NETWORK_LOGIC_TYPE=\"T_NET_LOGIC\" SCHEDULER=\"TRUE\" CONTROLLER=\"TRUE\""
              " PRESET_TRIGGER=\"TRUE\" EXPORT_DSG=\"TRUE\" IMPORT_DSG=\"TRUE\"/>"
              "<DEFINITION ID=\"701009\" NAME=\"T_DSP_FIXED\" DESC=\"Fixed unit\"" + common
            + " NETWORK_GPIO_AVAILABLE=\"TRUE\" NETWORK_LOGIC_TYPE=\"T_NET_LOGIC\" FIXED_ARCHI=\"TRUE\" SCHEDULER=\"TRUE\"/>"
              "<DEFINITION ID=\"701023\" NAME=\"T_WALL_IO\" DESC=\"Wall I/O\"" + common
            + " NETWORK_GPIO_AVAILABLE=\"TRUE\" NETWORK_LOGIC_TYPE=\"T_NET_LOGIC\" PRESET_TRIGGER=\"TRUE\"/>"
              "<DEFINITION ID=\"701012\" NAME=\"T_TOUCH\" DESC=\"Touch panel\" MANUFACTURER=\"Maker\"/>"
              "<DEFINITION ID=\"700070\" NAME=\"T_SITE\" DESC=\"Site manager\" MANUFACTURER=\"Maker\"/>"));
        // The resource name must equal the `CHILD` value above, or `VcreateDefaultChild` finds no
        // template. It is held in a member because the resource lasts as long as this object.
        schematicTemplate = std::make_unique<VUtility::VScopedTestResource> ("T_DspSchematic_xml",
                                                                             "<PELORA><SCHEMATIC/></PELORA>");
    }

    void TearDown() override
    {
        schematicTemplate.reset();
        VDeviceTest::TearDown();
    }

public:
    // A failed ASSERT leaves only this helper, so `SetUp` goes on to its next call and the test is
    // merely marked as failed.
    static void defineModule (int32_t type, const juce::String& name, const juce::String& children,
                              const juce::String& attributes = {})
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (type) + "\" NAME=\"" + name + "\" "
                                       + attributes + ">" + children + "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        // Loading returns the definition's ID, so comparing it with the type also catches an
        // element that was not accepted.
        ASSERT_EQ (definition->VloadXML (element.get()), type);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    /** A device as the palette makes one: initialised, points built, default child made. */
    template <class Device = VMarwenDSPDevice>
    static Device* VnewDevice (int32_t type, VBaseContainer* parent = nullptr, bool defaultChild = true)
    {
        // The parent arrives as a container and is cast across to the object base; with no parent
        // the cast yields null.
        auto* object = VBaseObject::VcreateObject (type, dynamic_cast<VBaseObject*> (parent), nullptr);
        auto* device = dynamic_cast<Device*> (object);
        if (device == nullptr)
        {
            // The type created an object of another class than the caller asked for; it has no
            // owner yet, so it is deleted here.
            delete object;
            return nullptr;
        }
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        // With a parent the project owns the device and the caller must not delete it; without one
        // the caller owns it. The points are built before the device joins the project, and the
        // default child comes last.
        if (parent != nullptr)
            parent->VaddChild (device);
        if (defaultChild)
            device->VcreateDefaultChild();
        return device;
    }

    /** The card modules of the device's schematic by slot, "slot:type:count" each. */
    static juce::StringArray VcardModules (VMarwenDSPDevice& device)
    {
        // An empty result means either no schematic or a schematic without card modules.
        juce::StringArray found;
        if (auto* schematic = device.VgetSchematic())
            for (int i = 0; i < schematic->VgetChildCount(); ++i)
                if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (schematic->VgetChild (i)))
                    found.add (juce::String (card->VgetSlot()) + ":" + juce::String (card->VgetObjectTypeID()) + ":"
                               + juce::String (card->VgetInputGroupCount()));
        // Sorted as text, so the result does not depend on the order in which modules were placed:
        // "2:65526:8" stands before "31:65524:8".
        found.sort (false);
        return found;
    }

    // A test may reset this early to see what a device does without its template.
    std::unique_ptr<VUtility::VScopedTestResource> schematicTemplate;
};
