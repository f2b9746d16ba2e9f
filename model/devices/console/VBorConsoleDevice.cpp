/*
 * Runs a console unit whose definition's compile type decides what it is: a DSP, one of four panel
 * kinds or a site manager. Nearly every method asks for that kind first, then does the work itself
 * or hands it to the helpers shared with the dedicated device classes. Compiling leaves its result
 * in members (`compiled`, `panelConfig`, `miniPanelConfig`, `panelImages`, `webFiles`), and
 * `VgenerateDeviceDesignFiles` later pushes those to the bound physical device, so a compile has
 * to come before the push. DSP and panel data is released by the push, while a site manager keeps
 * its lists. A DSP console's schematics also take their limits from the definition after loading,
 * creation and import.
 */
#include "model/devices/console/VBorConsoleDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/boreline/VBorelineMiniDevice.h"
#include "model/devices/boreline/VBorelinePanelDevice.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VDesignCompileProject.h"
#include "model/devices/frame/VDeviceProject.h"
#include "model/devices/frame/VDeviceIOLabels.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "model/devices/boreline/VSecondLineDSPPhysicalFace.h"
#include "model/devices/boreline/VSiteMasterProject.h"
#include "model/devices/boreline/VSiteMasterScheduler.h"
#include "texts/VTextTables.h"

#include <memory>

namespace
{
const char* const consoleElementName = "BORCONSOLE_DEVICE";

// Each of these texts is completed by the code that appends it: the first two are followed by the
// device name, the last by an internal code such as COM0001.
constexpr int consoleMissingDataMessage = 68;
constexpr int consoleSaveFailureMessage = 70;
constexpr int consoleInternalErrorMessage = 71;

// The point kinds whose counts the definition gives a DSP console's IO modules.
constexpr int consoleAudioPointKind = 4, consoleNetworkPointKind = 2, consoleLogicPointKind = 5;

/** Whether the physical device is a second-line unit (the first line's included)
    that is online: only those report a run state. */
bool consoleUnitOnline (const VPhysicalDeviceFace* physical)
{
    // The null test has to come first. A negative run state counts as not online, whatever
    // `VisDeviceOnline` says.
    return physical != nullptr && physical->VgetDeviceRunState() >= 0 && physical->VisDeviceOnline();
}

// Turns a missing container into an empty list, so `vcompileSiteManager` can fetch the children
// before it has tested whether the container exists.
juce::Array<VBaseObject*> consoleChildrenOf (const VBaseContainer* container)
{
    return container != nullptr ? VBorelineSMDevice::VgetChildrenOf (*container) : juce::Array<VBaseObject*>();
}
} // namespace

/** The device file of one panel kind: the work file's name, its envelope type and the
    element it wraps the console's content in. */
struct VBorConsoleDevice::PanelFile
{
    const char* fileName;
    int fileType;
    const char* elementName;
};

// The result points at a function-local static, so it stays valid for the rest of the program and
// must not be deleted. Null means the kind has no panel file; `VgetWorkFile` and `vpushPanels`
// both test for that.
const VBorConsoleDevice::PanelFile* VBorConsoleDevice::vpanelFileOf (Kind kind)
{
    static const PanelFile touch { "PanelDevice.xml", 3, "BORPANEL_TOUCH_DEVICE" };
    static const PanelFile mini { "PanelSchematic.xml", 6, "BORPANEL_MINI_DEVICE" };
    static const PanelFile pc { "PCPanelDevice.xml", 3, "BORPANEL_PC_DEVICE" };
    static const PanelFile control { "MarwenControlDevice.xml", 3, "MARWEN_CONTROL_DEVICE" };
    switch (kind)
    {
        case touchKind:     return &touch;
        case miniKind:      return &mini;
        case pcKind:        return &pc;
        case controlKind:   return &control;
        case noKind:
        case dspKind:
        case siteManagerKind:
        default:            return nullptr;
    }
}

VBorConsoleDevice::VBorConsoleDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelineBaseDevice (physicalDevice),
      VSchematicSetDSPFace (*this, *this)
{
    VsetSize (consoleWidth, consoleHeight);
}

// The body runs before the members and base classes are destroyed, so the compiled data and the
// schematic set are emptied while the base device is still whole.
VBorConsoleDevice::~VBorConsoleDevice()
{
    vreleaseAll();
    schematics.Vclear();
}

// Gives -1 when the device has no definition, which leaves `VgetKind` to sort valid types from the
// rest.
int VBorConsoleDevice::VgetCompileType() const
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr ? definition->VgetCompileType() : -1;
}

// Depends on the current definition, so the answer can change when the definition does. The
// control kind has no case of its own and falls to the default with the unknown kinds: it reports
// the line protocol but not the panel capability, unlike the other three panel kinds.
uint32_t VBorConsoleDevice::VgetCapabilities() const noexcept
{
    using namespace VDeviceCapability;
    switch (VgetKind())
    {
        case dspKind:         return lineProtocol | secondLineDSP | danteInterface;
        case touchKind:
        case miniKind:
        case pcKind:          return lineProtocol | panel;
        case siteManagerKind: return lineProtocol | siteManager;
        default:              return lineProtocol;
    }
}

// The range test guards the cast: a compile type below `dspKind` or above `controlKind` becomes
// `noKind`, so the switches in this class do not meet a stray number. It relies on the enumerators
// from `dspKind` to `controlKind` being contiguous; a new kind has to be placed inside that range
// to be recognised.
VBorConsoleDevice::Kind VBorConsoleDevice::VgetKind() const
{
    const auto type = VgetCompileType();
    return type >= dspKind && type <= controlKind ? (Kind) type : noKind;
}

// Appends to the message instead of replacing it, so lines written earlier by a generator stay in
// front. With "PSH0001" the added line is the text of message 71, directly followed by PSH0001 and
// a line break.
void VBorConsoleDevice::vappendInternalError (juce::String& message, const char* code)
{
    message << VUtility::VgetMessageText (consoleInternalErrorMessage) << code << "\n";
}

void VBorConsoleDevice::vreleaseDSPDesign()
{
    compiled.Vrelease();
}

// Also drops `compiled.schematic`, because a mini panel keeps its schematic in the same slot that
// a DSP design uses. Calling this for a DSP console would therefore take away one of its four
// compiled objects.
void VBorConsoleDevice::vreleasePanelData()
{
    panelConfig = nullptr;
    miniPanelConfig = nullptr;
    panelImages = nullptr;
    compiled.schematic = nullptr;
}

// Covers the data of all kinds, so it is right even if the definition, and with it the kind, has
// changed since the last compile. Assigning null to parts that are already empty does no harm.
void VBorConsoleDevice::vreleaseAll()
{
    vreleaseDSPDesign();
    vreleasePanelData();
    webFiles = nullptr;
}

//==============================================================================
void VBorConsoleDevice::VobjectInitialize()
{
    // The size is set after the base has initialised, so the console's fixed size stands whatever
    // the base did to it.
    VBorelineBaseDevice::VobjectInitialize();
    VsetSize (consoleWidth, consoleHeight);
}

bool VBorConsoleDevice::VloadXML (const juce::XmlElement& element)
{
    if (! VBorelineBaseDevice::VloadXML (element))
        return false;
    // The schematics exist once the base has loaded the children, so the definition's limits can
    // be applied no earlier than here. The third-party controls are refreshed after that, on
    // schematics that already carry their final settings.
    if (VisDSPDevice())
    {
        VapplyDefinitionToSchematics();
        schematics.VrefreshThirdPartyControls();
    }
    return true;
}

bool VBorConsoleDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The opening tag is written without its closing bracket, because the base continues it with
    // the attributes. The `&&` chain stops at the first failed write, so the closing tag is not
    // written after a failure.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + consoleElementName)
        && VBorelineBaseDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + consoleElementName + ">");
}

// Carries a label from the schematic to the device's own point; `VpublishIOLabelChange` goes the
// other way. Consoles that are no DSP refuse both.
bool VBorConsoleDevice::VapplyIOLabelChange (bool, VComponent* origin, VComponent*, const juce::String& newLabel,
                                             int32_t value)
{
    return VisDSPDevice() && VDeviceIOLabels::VapplyLabelFromSchematic (*this, origin, newLabel, value != 0);
}

bool VBorConsoleDevice::VpublishIOLabelChange (bool, VComponent* origin, VComponent*, const juce::String& newLabel)
{
    if (! VisDSPDevice())
        return false;
    auto* schematic = VgetSchematic();
    int32_t pointType = 0, direction = 0;
    int position = 0;
    // The point is identified by type, direction and position within the device, and the same
    // three values address the IO module's point in the schematic. When there is no schematic, or
    // `origin` is not one of the device's points, nothing is set and the method still reports
    // true.
    if (schematic != nullptr && VDeviceIOLabels::VfindOwnPointPosition (*this, origin, pointType, direction, position))
        schematic->VsetIOModulePointLabel (pointType, direction, position, newLabel);
    return true;
}

// Like the three methods after it, this ignores the device ID it is given and passes the console's
// own object ID to the base. The console is itself the device holding the schematics, so the
// controls are kept under that ID; all four must use the same one or names, counters and entries
// would no longer match.
bool VBorConsoleDevice::VisThirdPartyControlNameFree (int32_t, const juce::String& name)
{
    return VisDSPDevice() && VBorelineBaseDevice::VisThirdPartyControlNameFree ((int32_t) VgetObjectID(), name);
}

int32_t VBorConsoleDevice::VgetThirdPartyControlIDCounter (int32_t)
{
    return VisDSPDevice() ? VBorelineBaseDevice::VgetThirdPartyControlIDCounter ((int32_t) VgetObjectID()) : 0;
}

bool VBorConsoleDevice::VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t,
                                                     int32_t moduleComponentID, juce::String& message)
{
    return VisDSPDevice()
        && VBorelineBaseDevice::VaddThirdPartyControlConfig (configuration, (int32_t) VgetObjectID(), moduleComponentID,
                                                             message);
}

bool VBorConsoleDevice::VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t, int32_t moduleComponentID)
{
    return VisDSPDevice()
        && VBorelineBaseDevice::VremoveThirdPartyControlConfig (parameterKey, (int32_t) VgetObjectID(), moduleComponentID);
}

//==============================================================================
juce::String VBorConsoleDevice::VgetManufacturer()
{
    if (auto* definition = VgetBorelineDefinition())
        return definition->VgetManufacturer();
    return "Pelora";
}

// Three cases in order: without a definition the stock picture, with a bound physical device the
// base's choice, otherwise the image named by the definition.
juce::String VBorConsoleDevice::VgetDeviceImageName()
{
    auto* definition = VgetBorelineDefinition();
    if (definition == nullptr)
        return "device_default_png";
    if (VgetBoundPhysicalDevice() != nullptr)
        return VBaseDevice::VgetDeviceImageName();
    return definition->VgetImage();
}

namespace
{
struct ConsolePageKind
{
    VBorConsoleDevice::Kind kind;
    int32_t pageType, editorType;
};

// One row for each kind that is edited page by page. Control and mini panels borrow the editor
// type of their dedicated device classes, while touch and PC panels have editor types of the
// console's own. A kind without a row is passed to the base class by both editor methods, apart
// from the site manager, which they handle before the lookup.
const ConsolePageKind consolePageKinds[] = {
    { VBorConsoleDevice::touchKind, VBorConsoleDevice::touchPageTypeID, VBorConsoleDevice::touchPageEditorTypeID },
    { VBorConsoleDevice::pcKind, VBorConsoleDevice::pcPageTypeID, VBorConsoleDevice::pcPageEditorTypeID },
    { VBorConsoleDevice::controlKind, VBorConsoleDevice::controlPageTypeID, VMarwenControlDevice::pageEditorTypeID },
    { VBorConsoleDevice::miniKind, VBorConsoleDevice::miniPanelTypeID, VBorelineMiniDevice::miniPanelEditorTypeID },
};

/** The page type and its editor type of a paged panel kind; none for the others. */
bool consolePageKind (VBorConsoleDevice::Kind kind, int32_t& pageType, int32_t& editorType)
{
    // The output values are written just on a match; on false they keep what the caller put there.
    for (const auto& row : consolePageKinds)
        if (row.kind == kind)
        {
            pageType = row.pageType;
            editorType = row.editorType;
            return true;
        }
    return false;
}
} // namespace

bool VBorConsoleDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors)
{
    const auto kind = VgetKind();
    if (kind == siteManagerKind)
        return VBorelineSMDevice::VcreateSiteManagerEditors (*this, editorParent, editorKind, editors,
                                                            [] (int32_t type, VBaseObject* parent, VBaseContainer* subject)
                                                            { return VBaseObject::VcreateObject (type, parent, subject); });
    int32_t pageType = 0, editorType = 0;
    if (! consolePageKind (kind, pageType, editorType))
        return VBorelineBaseDevice::VcreateObjectEditor (editorParent, editorKind, editors);

    // The mini panel is one page in a plain panel; the other kinds' pages, in
    // display order, go to a multi-page panel.
    editorKind = kind == miniKind ? 0 : 1;
    // The loop has no step of its own: `VgetNextChildByOrder` has to move `order` on, and its null
    // result ends the loop. Children of other types are passed over, and a page whose editor
    // cannot be created is left out without failing the call.
    for (int order = 0;;)
    {
        auto* child = VgetNextChildByOrder (order);
        if (child == nullptr)
            break;
        if (child->VgetObjectTypeID() != pageType)
            continue;
        if (auto* editor = VBaseObject::VcreateObject (editorType, editorParent, dynamic_cast<VBaseContainer*> (child)))
            editors.add (editor);
        if (kind == miniKind)
            break;
    }
    // Just the mini panel treats an empty result as an error. A touch, PC or control console
    // without pages returns true with no editors, since a multi-page panel may be empty.
    if (kind == miniKind && editors.isEmpty())
    {
        VUtility::VlogMessage (1, "VBorConsoleDevice::VcreateObjectEditor: Not able to obtain mini panel for device");
        return false;
    }
    return true;
}

VBaseObject* VBorConsoleDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    const auto kind = VgetKind();
    if (kind == siteManagerKind)
        return nullptr;
    int32_t pageType = 0, editorType = 0;
    if (! consolePageKind (kind, pageType, editorType))
        return VBorelineBaseDevice::VcreateObjectEditorForChild (editorParent, child);
    // Looks for the child among the direct children before using it, so a foreign or null pointer
    // is not dereferenced: `child` is touched after it has matched an entry. A child of another
    // type than the kind's page type is treated like one that was not found.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VgetChild (i) == child && child->VgetObjectTypeID() == pageType)
            return VBaseObject::VcreateObject (editorType, editorParent, dynamic_cast<VBaseContainer*> (child));
    VUtility::VlogMessage (1, "VBorConsoleDevice->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

void VBorConsoleDevice::VprepareNewDevice()
{
    // A device that already has children is left alone, so a loaded or copied one does not get a
    // second default child.
    if (VgetChildCount() == 0)
        VcreateDefaultChild();
}

bool VBorConsoleDevice::VcreateDefaultChild()
{
    auto* definition = VgetBorelineDefinition();
    const auto kind = VgetKind();

    // A page named "Page 1" of the given type.
    auto addNamedPage = [this] (int32_t type, const char* what)
    {
        // The smart pointer owns the page until `VaddChild` takes it through `release()`, so an
        // early return deletes what was made. The name is set before the page is added.
        std::unique_ptr<VBaseObject> page (VBaseObject::VcreateObject (type, this, nullptr));
        if (page == nullptr)
        {
            VUtility::VlogMessageString (1, juce::String ("VBorConsoleDevice::VcreateDefaultChild: Error creating child ")
                                                + what);
            return false;
        }
        if (auto* named = dynamic_cast<VNamedComponent*> (page.get()))
            named->VsetName ("Page 1");
        VaddChild (page.release());
        return true;
    };
    // A container of the given type loaded from the definition's template.
    auto addFromTemplate = [this, definition] (int32_t type, const char* what)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, this, nullptr));
        auto* container = dynamic_cast<VBaseContainer*> (object.get());
        // An empty template name counts as an error, just like a resource that fails to load. The
        // half-built container is then deleted by the smart pointer and the device stays without a
        // child.
        if (container == nullptr || definition->VgetChildTemplate().isEmpty()
            || ! container->VloadContainerXMLFromResource (definition->VgetChildTemplate()))
        {
            VUtility::VlogMessageString (1, juce::String ("VBorConsoleDevice::VcreateDefaultChild: Error creating child ")
                                                + what);
            return false;
        }
        VaddChild (object.release());
        return true;
    };

    switch (kind)
    {
        case dspKind:
            if (! addFromTemplate (schematicTypeID, "schematic"))
                return false;
            // The template knows nothing of this particular console, so the definition's limits
            // are put on the schematic right after it has been added.
            VapplyDefinitionToSchematics();
            return true;
        case touchKind:     return addNamedPage (touchPageTypeID, "touch panel");
        case miniKind:      return addFromTemplate (miniPanelTypeID, "mini panel");
        case pcKind:        return addNamedPage (pcPageTypeID, "PC panel");
        case controlKind:   return addNamedPage (controlPageTypeID, "touch panel");
        case siteManagerKind:
            return VBorelineSMDevice::VcreateSiteManagerChildren (
                *this, this, "VBorConsoleDevice::VcreateDefaultChild: Error creating child web panel");
        case noKind:
        default:
            return false;
    }
}

// Refreshes the page controls outside a compile. It uses the same helper as `vcompilePanels`, but
// attention and message go to local variables and are dropped, so problems are reported by the
// compile alone. The mini kind is left out because its data comes from
// `VgenerateMiniPanelConfigs`.
void VBorConsoleDevice::VupdatePanelControlComponents (VDeviceMaps& maps)
{
    const auto kind = VgetKind();
    if (kind != touchKind && kind != pcKind && kind != controlKind)
        return;
    int32_t attention = 0;
    juce::String message;
    VControlPanelPage::VupdatePanelControls (maps, *this, attention, message);
}

//==============================================================================
bool VBorConsoleDevice::VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                                              int32_t& stateCode, juce::String& message, int32_t& attention)
{
    auto* physical = VgetBoundPhysicalDevice();
    // An unmapped console is not a failure: it returns true with `ready` false and attention 1, so
    // compiling the project can go on. A missing definition or project, tested next, does fail,
    // with attention 2.
    if (VgetMappedDeviceID() == 0 || physical == nullptr)
    {
        ready = false;
        attention = 1;
        return true;
    }
    ready = true;
    mappedDevice = physical->VgetDeviceName();

    if (VgetBorelineDefinition() == nullptr || VgetProjectContainer<VDesignCompileProject>() == nullptr)
    {
        vappendInternalError (message, "COM0001");
        attention = 2;
        return false;
    }

    const auto kind = VgetKind();
    switch (kind)
    {
        case dspKind:
            // Returns directly because `vcompileDSP` sets `online` itself, together with the state
            // code from comparing the design with the unit. The other kinds leave the switch with
            // `break` and share the online test below it.
            return vcompileDSP (physical, online, stateCode, message, attention);
        case touchKind:
        case miniKind:
        case pcKind:
        case controlKind:
            if (! vcompilePanels (kind, maps, physical, attention, message))
                return false;
            break;
        case siteManagerKind:
            if (! vcompileSiteManager (maps, attention, message))
                return false;
            break;
        case noKind:
        default:
            return true;
    }
    // Sets `online` but does not clear it; for a unit that is offline the caller's value stays.
    if (consoleUnitOnline (physical))
        online = true;
    return true;
}

// Builds a fresh compiled set, fills it from the project and then compares it with the unit. A
// physical device without the second-line DSP face cannot take this design, so it fails here with
// attention 2 before anything is allocated.
bool VBorConsoleDevice::vcompileDSP (VPhysicalDeviceFace* physical, bool& online, int32_t& stateCode,
                                     juce::String& message, int32_t& attention)
{
    auto* unit = dynamic_cast<VSecondLineDSPPhysicalFace*> (physical);
    auto* project = VgetProjectContainer<VDesignCompileProject>();
    if (unit == nullptr || project == nullptr || ! project->VhasCompilePresetList())
    {
        attention = 2;
        return false;
    }

    const auto deviceID = VgetMappedDeviceID();
    // `Vstart` has to come first, as it provides the objects that the preset list and the push
    // helper then fill. The pointers handed on below are borrowed: `compiled` stays the owner
    // until the push to the device or a failure releases them.
    compiled.Vstart (deviceID, 1, {}, project->VgetCompilePowerOnPreset());
    // Presets the project does not list are left as the fresh set has them.
    compiled.VtakeProjectPresets (*project, numPresets, false);

    if (! VBorelineDSPDevice::VgenericPushProjectToPhysicalDevice (*this, VgetName(), physical, compiled.netlist.get(),
                                                                   compiled.presets.get(), compiled.schematic.get(),
                                                                   compiled.thirdParty.get(), attention, message))
    {
        // A partly filled set is dropped, so a later push cannot load an incomplete design.
        vreleaseDSPDesign();
        return false;
    }

    // With no online unit there are no hashes to compare. The compile still succeeds, `online` and
    // `stateCode` keep the caller's values, and the compiled set stays ready for the push.
    if (VgetMappedDeviceID() == 0 || ! physical->VisDeviceOnline())
        return true;
    online = true;
    stateCode = VBorelineDSPDevice::VcompareCompiledDesignWithUnit (*compiled.netlist, *compiled.schematic,
                                                                    *compiled.presets, *unit);
    return true;
}

// Prepares the kind's data objects and checks the controls, but does not yet fill the panel file's
// content: `vpushPanels` later writes the XML and copies its bytes into `panelConfig` or, for the
// mini panel, into `compiled.schematic`. On failure the objects made here are cleared again, which
// is how the push recognises that there is nothing to load.
bool VBorConsoleDevice::vcompilePanels (Kind kind, VDeviceMaps& maps, VPhysicalDeviceFace* physical,
                                        int32_t& attention, juce::String& message)
{
    const auto deviceID = VgetMappedDeviceID();
    switch (kind)
    {
        case touchKind:
        case pcKind:
        {
            panelConfig = new VBorelinePanelConfig();
            panelConfig->VsetDeviceID (deviceID);
            panelImages = new VBorelinePanelImageConfig();
            panelImages->VsetDeviceID (deviceID);
            panelImages->VclearPanelImages();
            // Unlike the PC panel device, the console registers its PC pages' pictures too.
            if (! VControlPanelPage::VupdatePanelControls (maps, *this, attention, message)
                || ! VControlPanelPage::VcollectPanelImages (*this, *panelImages, attention, message))
            {
                panelConfig = nullptr;
                panelImages = nullptr;
                return false;
            }
            return true;
        }
        case miniKind:
        {
            auto* project = VgetProjectContainer<VDesignCompileProject>();
            miniPanelConfig = new VBorelineMiniPanelConfig();
            miniPanelConfig->VsetDeviceID (deviceID);
            compiled.schematic = new VDSPPeloraSchematic();
            // Without a project the default schematic number stands in for the power-on preset.
            compiled.schematic->VsetSchematicInfo (deviceID, {},
                                                  project != nullptr ? project->VgetCompilePowerOnPreset()
                                                                     : VDSPPeloraSchematic::defaultSchematicNumber);
            if (! VBorelinePanelDevice::VgenerateMiniPanelConfigs (maps, *this, VgetName(), physical, miniPanelConfig.get(),
                                                                   attention, message))
            {
                miniPanelConfig = nullptr;
                compiled.schematic = nullptr;
                return false;
            }
            return true;
        }
        case controlKind:
            panelConfig = new VBorelinePanelConfig();
            panelConfig->VsetDeviceID (deviceID);
            if (! VControlPanelPage::VupdatePanelControls (maps, *this, attention, message))
            {
                panelConfig = nullptr;
                return false;
            }
            return true;
        case noKind:
        case dspKind:
        case siteManagerKind:
        default:
            return true;
    }
}

// Collects the web pages, their images, the scheduler lines and the third-party controls of a
// console that acts as a site manager. All four child containers or faces it needs must be
// present; a single missing one fails the compile just as a failed generator does.
bool VBorConsoleDevice::vcompileSiteManager (VDeviceMaps& maps, int32_t& attention, juce::String& message)
{
    // Both lists are renewed before the generators run, so images from an earlier compile do not
    // mix with the new ones.
    VBorelineSMDevice::VrenewWebLists (VgetMappedDeviceID(), webFiles, panelImages);

    // Each generator works on the children of its own container, as on the
    // site-master device; the third-party generator refuses anything that is no
    // control point, so it never sees the other containers.
    auto* project = VgetProjectContainer<VSiteMasterProject>();
    auto* webServer = VgetFirstChildOfClass<VProjectWebServerContainer>();
    auto* list = VgetFirstChildOfClass<VProjectThirdPartyControlContainer>();
    VSiteMasterScheduler* scheduler = nullptr;
    for (int i = 0; i < VgetChildCount() && scheduler == nullptr; ++i)
        scheduler = dynamic_cast<VSiteMasterScheduler*> (VgetChild (i));

    const auto pages = consoleChildrenOf (webServer);
    // The order matters: the null tests stand in front of the calls that dereference these
    // pointers, and the first generator to fail stops the rest. Its own message lines are kept,
    // and COM0001 is added after them.
    if (project == nullptr || webServer == nullptr || list == nullptr || scheduler == nullptr
        || ! VBorelineSMDevice::VgenericCollectWebPanelImages (pages, *panelImages, attention, message)
        || ! VBorelineSMDevice::VgenericCompileWebPanels (maps, project, pages, attention, message)
        || ! VBorelineSMDevice::VgenericCompileScheduler (*scheduler, attention, message)
        || ! VBorelineSMDevice::VgenericCompile3rdPartyControl (maps.deviceAddresses, consoleChildrenOf (list), attention,
                                                                message))
    {
        webFiles = nullptr;
        panelImages = nullptr;
        vappendInternalError (message, "COM0001");
        attention = 2;
        return false;
    }
    return true;
}

//==============================================================================
bool VBorConsoleDevice::VassignIOBuffers (int32_t& attention, juce::String& message)
{
    if (VgetBorelineDefinition() == nullptr)
    {
        vappendInternalError (message, "VAL0001");
        attention = 2;
        return false;
    }
    const auto kind = VgetKind();
    if (kind == dspKind)
        return VBorelineDSPDevice::VassignSchematicIOBuffers (*this, attention, message);
    // A known kind other than the DSP has no buffers to assign, so its attention is reset. An
    // unknown kind leaves the caller's value as it was and still returns true.
    if (kind != noKind)
        attention = 0;
    return true;
}

bool VBorConsoleDevice::VregenerateCurrentValueLists (int32_t&, juce::String&)
{
    auto* physical = VgetBoundPhysicalDevice();
    if (! VisDSPDevice() || dynamic_cast<VSecondLineDSPPhysicalFace*> (physical) == nullptr
        || ! physical->VisDeviceOnline())
        return true;
    const auto deviceID = VgetMappedDeviceID();
    return schematics.VforEverySchematic ([deviceID] (VSchematicContainer& schematic)
                                          { return schematic.VreGenerateCurrentValueLists ((uint32_t) deviceID,
                                                                                           (uint32_t) (deviceID >> 32)); });
}

//==============================================================================
bool VBorConsoleDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                    bool skipDante, juce::String& message)
{
    const auto name = VgetName();
    auto* physical = VgetBoundPhysicalDevice();
    const bool mapped = VgetMappedDeviceID() != 0 && physical != nullptr;
    // Either refusal lets every compiled part go.
    if (! mapped || VgetBorelineDefinition() == nullptr)
    {
        vreleaseAll();
        if (! mapped)
            VBorelineDSPDevice::VappendNotMappedLine (message, name);
        else
            vappendInternalError (message, "PSH0001");
        return false;
    }

    bool pushed = false;
    const auto kind = VgetKind();
    switch (kind)
    {
        case dspKind:
            pushed = VBorelineDSPDevice::VloadDesignToPhysicalDevice (name, *this, physical, compiled.netlist.get(),
                                                                      compiled.presets.get(), compiled.schematic.get(),
                                                                      compiled.thirdParty.get(), loadingDevices,
                                                                      loadOption, message);
            vreleaseDSPDesign();
            break;
        case touchKind:
        case miniKind:
        case pcKind:
        case controlKind:
            pushed = vpushPanels (kind, physical, loadingDevices, message);
            break;
        case siteManagerKind:
            pushed = vpushSiteManager (physical, loadingDevices, message);
            break;
        case noKind:
        default:
            return false;
    }
    if (! pushed)
        return false;
    return VBorelineBaseDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}

juce::File VBorConsoleDevice::VgetWorkFile() const
{
    auto* file = vpanelFileOf (VgetKind());
    if (file == nullptr)
        return {};
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (
        juce::String ((juce::int64) VgetMappedDeviceID()) + "temp_" + file->fileName);
}

bool VBorConsoleDevice::vwritePanelFile (const PanelFile& file, const juce::File& target)
{
    auto writer = [this, &file] (juce::OutputStream& stream)
    {
        // The file is what a panel device of the kind would write: the console's own
        // attributes, points and pages inside the kind's element, with the controls'
        // parameter details the unit runs from.
        return VUtility::VwriteXMLHeader (stream, file.fileType)
            && VUtility::VwriteToStream (stream, juce::String ("\n<") + file.elementName)
            && VBorelineBaseDevice::VsaveXML (stream, 0, VControlPanelPage::VparameterDetailsContext(), nullptr)
            && VUtility::VwriteToStream (stream, juce::String ("\n</") + file.elementName + ">")
            && VUtility::VwriteXMLFooter (stream);
    };
    // The pages' passwords travel in the file.
    return VUtility::VwriteFileThroughTemp (target, writer, VUtility::VFileAccess::ownerOnly);
}

bool VBorConsoleDevice::vpushPanels (Kind kind, VPhysicalDeviceFace* physical,
                                     juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message)
{
    const auto name = VgetName();
    auto* file = vpanelFileOf (kind);
    const bool haveData = kind == miniKind ? (miniPanelConfig != nullptr && compiled.schematic != nullptr)
                        : kind == controlKind ? panelConfig != nullptr
                                              : (panelConfig != nullptr && panelImages != nullptr);
    if (file == nullptr || ! haveData)
    {
        vreleasePanelData();
        message << VUtility::VgetMessageText (consoleMissingDataMessage) << name << "\n";
        return false;
    }

    const auto workFile = VgetWorkFile();
    if (workFile.existsAsFile())
        workFile.deleteFile();
    workFile.getParentDirectory().createDirectory();
    const bool written = vwritePanelFile (*file, workFile);
    if (! written)
    {
        VUtility::VlogMessageString (1, juce::String ("VBorConsoleDevice::VgenerateDeviceDesignFiles: Error writing ")
                                            + workFile.getFileName());
        message << VUtility::VgetMessageText (consoleSaveFailureMessage) << name << "\n";
    }

    // Read the work file back whole into the kind's compiled data, then remove it;
    // after a failed write there is nothing to read, and both lines are shown.
    juce::MemoryBlock bytes;
    bool read = workFile.existsAsFile() && workFile.loadFileAsData (bytes);
    if (read && written)
    {
        uint8_t* data = kind == miniKind ? compiled.schematic->VallocateDataBuffer ((uint32_t) bytes.getSize())
                                         : panelConfig->VallocateData ((int32_t) bytes.getSize());
        read = data != nullptr || bytes.isEmpty();
        if (data != nullptr && ! bytes.isEmpty())
            memcpy (data, bytes.getData(), bytes.getSize());
        if (read && kind == miniKind)
            compiled.schematic->VgenerateHash();
        else if (read)
            panelConfig->VgenerateHash();
    }
    if (! read)
        message << VUtility::VgetMessageText (consoleMissingDataMessage) << name << "\n";
    workFile.deleteFile();

    bool loaded = false;
    if (written && read)
    {
        switch (kind)
        {
            case touchKind:
                loaded = VBorelinePanelDevice::VloadPanelToPhysicalDevice (name, physical, panelConfig.get(),
                                                                           panelImages.get(), loadingDevices, message);
                break;
            case pcKind:
                loaded = VBorelinePanelDevice::VloadPCPanelToPhysicalDevice (name, physical, panelConfig.get(),
                                                                             panelImages.get(), loadingDevices, message);
                break;
            case miniKind:
                loaded = VBorelinePanelDevice::VloadMiniPanelToPhysicalDevice (name, physical, miniPanelConfig.get(),
                                                                               compiled.schematic.get(), loadingDevices,
                                                                               message);
                break;
            case controlKind:
                loaded = VMarwenControlDevice::VloadPanelConfigToDevice (name, physical, panelConfig.get(),
                                                                         loadingDevices, {}, message);
                break;
            case noKind:
            case dspKind:
            case siteManagerKind:
            default:
                break;
        }
    }
    vreleasePanelData();
    return loaded;
}

bool VBorConsoleDevice::vpushSiteManager (VPhysicalDeviceFace* physical, juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                          juce::String& message)
{
    const auto name = VgetName();
    auto* webServer = VgetFirstChildOfClass<VProjectWebServerContainer>();
    if (webServer == nullptr || webFiles == nullptr || panelImages == nullptr)
    {
        webFiles = nullptr;
        panelImages = nullptr;
        message << VUtility::VgetMessageText (consoleMissingDataMessage) << name << "\n";
        return false;
    }
    // Each push fills a list of its own: an upload of the last push may still be
    // reading the previous one on its worker.
    VBorelineWebFileListConfig::Ptr fresh (new VBorelineWebFileListConfig());
    fresh->VsetDeviceID (webFiles->VgetDeviceID());
    webFiles = fresh;
    return VBorelineSMDevice::VgenericPushWebServerToPhysicalDevice (name, physical, consoleChildrenOf (webServer),
                                                                     webFiles.get(), panelImages.get(), loadingDevices,
                                                                     message);
}

//==============================================================================
void VBorConsoleDevice::VapplyDefinitionToSchematics()
{
    auto* definition = VgetBorelineDefinition();
    if (definition == nullptr || definition->VgetCompileType() != dspKind)
        return;

    schematics.VforEverySchematic ([definition] (VSchematicContainer& schematic)
    {
        schematic.VsetHardwarePanelName (definition->VgetHardwarePanelName());
        schematic.VsetIOModuleSizes ((uint16_t) definition->VgetMaxHardwareChannels(),
                                     (uint16_t) definition->VgetMaxSystemChannels(),
                                     (uint16_t) definition->VgetMaxCPUChannels(), 0, 0);
        schematic.VsetDSPTypeAndCoreCount (definition->VgetDSPType(), 1);
        if (definition->VgetDSPType() == 0)
        {
            schematic.VsetIOTypeRange (consoleAudioPointKind, definition->VgetNumIn(), definition->VgetNumOut());
            schematic.VsetIOTypeRange (consoleNetworkPointKind, definition->VgetNumNetIn(), definition->VgetNumNetOut());
            schematic.VsetIOTypeRange (consoleLogicPointKind, definition->VgetNumLogicIn(), definition->VgetNumLogicOut());
        }
        return true;
    });

    auto* last = VgetChildCount() > 0 ? dynamic_cast<VSchematicContainer*> (VgetChild (VgetChildCount() - 1)) : nullptr;
    if (last == nullptr)
        return;
    VSchematicContainer::MemoryBudgets budgets {};
    const auto& memory = definition->VgetMaxMemory();
    for (size_t k = 0; k < budgets.size() && k < memory.size(); ++k)
        budgets[k] = (uint32_t) juce::jmax (0, memory[k]);
    juce::Array<int32_t> rates;
    for (auto rate : definition->VgetSampleRates())
        rates.add (rate);
    last->VsetDSPResourceConfig ((uint32_t) juce::jmax (0, definition->VgetMaxMIPS()), budgets,
                                 definition->VgetMaxAudioIO(), definition->VgetMaxNetworkIO(), rates);
}

//==============================================================================
bool VBorConsoleDevice::VexportSchematic (const juce::File& file)
{
    auto* schematic = VisDSPDevice() ? VgetSchematic() : nullptr;
    return schematic != nullptr && schematic->VsaveSchematicXML (file);
}

bool VBorConsoleDevice::VimportSchematic (const juce::File& file, juce::String& message)
{
    if (VDSPSchematicSet::VimportAsOnlyChild (*this, this, schematicTypeID, VisDSPDevice(), 0, file, message) == nullptr)
        return false;
    VapplyDefinitionToSchematics();
    if (auto* project = VgetProjectContainer<VDeviceProject>())
        project->VsynchronizeProjectPresets();
    return true;
}

bool VBorConsoleDevice::vrecallPresetOnUnit (VPhysicalDeviceFace* unit, int32_t presetIndex)
{
    return VBorelineDSPDevice::VrecallOnSecondLineUnit (unit, presetIndex);
}
