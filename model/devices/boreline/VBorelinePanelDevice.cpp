/*
 * Carries a panel device from its pages to the bound unit, with the differences between devices
 * read from a Kind table. A compile gives the maps to the pages and makes a new picture list; a
 * load then saves the whole device as XML to a work file, reads those bytes back as the panel
 * configuration and hands configuration and pictures to the unit. The picture list doubles as the
 * sign that a compile has run, so a load without one stops. The static load routines keep no state
 * and meet in one template, which checks the unit's kind and reports a refusal.
 */
#include "model/devices/boreline/VBorelinePanelDevice.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VDevicePanelPages.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"

namespace
{
// Used for three cases: no compiled data at hand, a work file that cannot be read back, and no
// buffer for its bytes. A work file that cannot be written has the kind's own saveFailureMessage.
constexpr int missingDataMessage = 68;
constexpr int loadRefusedMessage = 75;
constexpr int miniLoadRefusedMessage = 67;

// clang-format off
const VBorelinePanelDevice::Kind touchDeviceKind {
    "VBorelineTouchDevice", "BORPANEL_TOUCH_DEVICE", "TOUCH_PANEL", VBorelinePanelDevice::touchPageKindBit, 130013, 220011,
    VPanelPhysicalFace::PanelKind::secondLineTouch, true, "PanelDevice.xml", "VsaveTouchDeviceXML", 3, 74 };
// The initialisers are positional, so a change to the fields of Kind must be repeated in each
// table, the mini panel's included. Touch and PC share file type 3 and message 74; collectsImages
// is what gives the touch panel a filled picture list.
const VBorelinePanelDevice::Kind pcDeviceKind {
    "VBorelinePCDevice", "BORPANEL_PC_DEVICE", "PC_PANEL", VBorelinePanelDevice::pcPageKindBit, 130007, 220004,
    VPanelPhysicalFace::PanelKind::secondLinePC, false, "PCPanelDevice.xml", "VsavePCDeviceXML", 3, 74 };
// clang-format on

juce::String panelLogPrefix (const VBorelinePanelDevice::Kind& kind, const char* operation)
{
    // The PC panel's save, for example, gets "VBorelinePCDevice::VsavePCDeviceXML: ".
    return juce::String (kind.className) + "::" + operation + ": ";
}

/** The unit's panel face when it is of the wanted kind. */
VPanelPhysicalFace* panelUnitOfKind (VPhysicalDeviceFace* physical, VPanelPhysicalFace::PanelKind wanted)
{
    // The cast yields nullptr for a null device as well as for a unit without a panel face, so
    // callers may pass an unbound device's pointer.
    auto* unit = dynamic_cast<VPanelPhysicalFace*> (physical);
    return unit != nullptr && unit->VgetPanelKind() == wanted ? unit : nullptr;
}

/** Hands the configuration and its companion data (the page images, or the mini
    panel's schematic) to a unit of the wanted kind and lists it as loading; a
    refusal is reported with the message number given. */
template <class Configuration>
bool loadPanelUnit (VPanelPhysicalFace::PanelKind wanted, const juce::String& deviceName, VPhysicalDeviceFace* physical,
                    Configuration* configuration, juce::ReferenceCountedObject* data, int refusedMessage,
                    juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message)
{
    // The kind is checked again although the device's own load has done so, because the static
    // routines can be called with a unit that nobody has checked.
    auto* unit = panelUnitOfKind (physical, wanted);
    if (unit == nullptr)
    {
        VBorelineDSPDevice::VappendNotMappedLine (message, deviceName);
        return false;
    }
    if (configuration == nullptr || data == nullptr)
    {
        message << VUtility::VgetMessageText (missingDataMessage) << deviceName << "\n";
        return false;
    }
    // The unit is listed before the load is tried, so the list also holds a unit that then
    // refuses.
    loadingDevices.add (physical);
    configuration->VgenerateHash();
    // A juce::var takes a counted reference, so the unit can keep both objects after the device
    // lets go of its pointers. The caller must hold a reference of its own during the call, or the
    // temporary vars could release the last one.
    if (! unit->VloadPanelToDevice (juce::var (configuration), juce::var (data), deviceName))
    {
        message << VUtility::VgetMessageText (refusedMessage) << deviceName << "\n";
        return false;
    }
    return true;
}

bool loadScreenPanel (VPanelPhysicalFace::PanelKind wanted, const juce::String& deviceName, VPhysicalDeviceFace* physical,
                      VBorelinePanelConfig* configuration, VBorelinePanelImageConfig* images,
                      juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message)
{
    return loadPanelUnit (wanted, deviceName, physical, configuration, images, loadRefusedMessage, loadingDevices, message);
}
} // namespace

VBorelinePanelDevice::VBorelinePanelDevice (const Kind& kindOfDevice, VPhysicalDeviceFace* physicalDevice)
    : VBorelineDevice (physicalDevice), kind (kindOfDevice)
{
    // The kind is held by reference, so the table passed in must outlive the device; the tables in
    // use are namespace-scope constants.
    vsetAcceptedChildElementNames ({ kind.pageElementName });
}

VBorelinePanelDevice::~VBorelinePanelDevice()
{
    panelConfig = nullptr;
    panelImages = nullptr;
}

VBorelineTouchDevice::VBorelineTouchDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelinePanelDevice (touchDeviceKind, physicalDevice)
{
}

VBorelinePCDevice::VBorelinePCDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelinePanelDevice (pcDeviceKind, physicalDevice)
{
}

//==============================================================================
bool VBorelinePanelDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is left without its closing bracket, so the base class's output has to follow
    // directly and complete it. The && chain stops at the first failed write, which leaves a
    // partial element in the stream.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + kind.elementName)
        && VBorelineDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + kind.elementName + ">");
}

bool VBorelinePanelDevice::visOwnPage (const VBaseObject* child) const
{
    // The pointer is looked up among the children before anything is read through it, so a page of
    // another device gives false. A null pointer does too, since the casts below reject it.
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* own = VgetChild (i);
        if (own != child)
            continue;
        auto* page = dynamic_cast<const VBaseContainer*> (own);
        // Three conditions must hold: the child is a container, it is a control panel page, and
        // its kind bit matches. With the PC kind's bit 0x10, a touch page of bit 0x08 is turned
        // down.
        return page != nullptr && dynamic_cast<const VControlPanelPage*> (own) != nullptr
               && page->VisContainerKindInMask (kind.pageKindBit);
    }
    return false;
}

juce::Array<VBaseObject*> VBorelinePanelDevice::VgetEditedPages() const
{
    juce::Array<VBaseObject*> pages;
    // The loop has no step of its own: VgetNextChildByOrder moves order on, and its first nullptr
    // ends the walk. Children that are not pages of this kind are passed over without ending it.
    for (int order = 0;;)
    {
        auto* child = VgetNextChildByOrder (order);
        if (child == nullptr)
            break;
        if (visOwnPage (child))
            pages.add (child);
    }
    return pages;
}

bool VBorelinePanelDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind,
                                                juce::Array<VBaseObject*>& editors)
{
    editorKind = 1;
    // A page whose editor cannot be created is left out, and the result is still true, so a caller
    // must look at the array to learn how many editors it got.
    for (auto* page : VgetEditedPages())
        if (auto* editor = VBaseObject::VcreateObject (kind.editorTypeID, editorParent, dynamic_cast<VBaseContainer*> (page)))
            editors.add (editor);
    return true;
}

VBaseObject* VBorelinePanelDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    if (visOwnPage (child))
        return VBaseObject::VcreateObject (kind.editorTypeID, editorParent, dynamic_cast<VBaseContainer*> (child));
    VUtility::VlogMessageString (1, juce::String (kind.className) + "->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VBorelinePanelDevice::VcreateDefaultChild()
{
    return VDevicePanelPages::VaddFirstPage (*this, this, kind.pageTypeID,
                                             juce::String (kind.className) + "::VcreateDefaultChild: Error creating child "
                                                 + (kind.unitKind == VPanelPhysicalFace::PanelKind::secondLinePC
                                                        ? "PC panel"
                                                        : "touch panel"));
}

void VBorelinePanelDevice::VupdatePanelControlComponents (VDeviceMaps& maps)
{
    // Both results are dropped on return. VcompileDeviceDesign makes the same call and does pass
    // them on.
    int32_t attention = 0;
    juce::String message;
    VControlPanelPage::VupdatePanelControls (maps, *this, attention, message);
}

bool VBorelinePanelDevice::VassignIOBuffers (int32_t& attention, juce::String&)
{
    attention = 0;
    return true;
}

VPanelPhysicalFace* VBorelinePanelDevice::vgetPanelUnit() const
{
    // A mapped ID of 0 means not mapped, and it wins over a unit that is still bound.
    if (VgetMappedDeviceID() == 0)
        return nullptr;
    return panelUnitOfKind (VgetBoundPhysicalDevice(), kind.unitKind);
}

juce::File VBorelinePanelDevice::VgetWorkFile() const
{
    // The ID keeps the work files of different devices apart: a touch panel mapped to 12 uses
    // "12temp_PanelDevice.xml", a PC panel mapped to 13 "13temp_PCPanelDevice.xml".
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (
        juce::String ((juce::int64) VgetMappedDeviceID()) + "temp_" + kind.workFileName);
}

//==============================================================================
VPhysicalDeviceFace* VBorelinePanelDevice::vbeginPanelCompile (bool& ready, juce::String& mappedDevice,
                                                               int32_t& attention) const
{
    auto* physical = VgetBoundPhysicalDevice();
    // A panel unit is found only through a bound physical device, so past this check physical is
    // not null and can be dereferenced.
    if (vgetPanelUnit() == nullptr)
    {
        ready = false;
        attention = 1;
        return nullptr;
    }
    ready = true;
    mappedDevice = physical->VgetDeviceName();
    return physical;
}

bool VBorelinePanelDevice::VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                                                 int32_t& stateCode, juce::String& message, int32_t& attention)
{
    // Not mapped counts as skipped: the compile succeeds with ready false, and no new picture list
    // is made.
    auto* physical = vbeginPanelCompile (ready, mappedDevice, attention);
    if (physical == nullptr)
        return true;

    // A new list for each compile, so pictures of an earlier one cannot linger and an object
    // already handed to a unit is not altered.
    panelImages = new VBorelinePanelImageConfig();
    panelImages->VsetDeviceID (VgetMappedDeviceID());
    panelImages->VclearPanelImages();
    stateCode = 0;

    if (! VControlPanelPage::VupdatePanelControls (maps, *this, attention, message))
        return false;
    // The PC panel stops short of this call, so its list stays empty; it is still needed, because
    // the load refuses a null list.
    if (kind.collectsImages && ! VControlPanelPage::VcollectPanelImages (*this, *panelImages, attention, message))
        return false;
    if (physical->VisDeviceOnline())
        online = true;
    return true;
}

bool VBorelinePanelDevice::vcaptureWorkFile (juce::MemoryBlock& bytes, juce::String& message)
{
    const auto name = VgetName();
    const auto workFile = VgetWorkFile();
    // A file left by an earlier run is removed first, and the folder is created in case this is
    // its first use.
    workFile.deleteFile();
    workFile.getParentDirectory().createDirectory();
    if (! VsavePanelDeviceXML (workFile))
    {
        workFile.deleteFile();
        message << VUtility::VgetMessageText (kind.saveFailureMessage) << name << "\n";
        return false;
    }
    const bool read = workFile.loadFileAsData (bytes);
    // Deleted before the read result is checked, so the file, which holds the pages' passwords,
    // does not stay on disk after a failed read either.
    workFile.deleteFile();
    if (! read)
    {
        message << VUtility::VgetMessageText (missingDataMessage) << name << "\n";
        return false;
    }
    return true;
}

bool VBorelinePanelDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                       bool skipDante, juce::String& message)
{
    const auto name = VgetName();
    auto* physical = VgetBoundPhysicalDevice();
    // The PC panel's empty picture list stays until its next compile.
    auto release = [this]
    {
        // The configuration belongs to a single load and is built anew from the file each time, so
        // it goes for both kinds.
        panelConfig = nullptr;
        if (kind.collectsImages)
            panelImages = nullptr;
    };
    if (vgetPanelUnit() == nullptr)
    {
        release();
        VBorelineDSPDevice::VappendNotMappedLine (message, name);
        return false;
    }
    // No list means no compile since the last release. A touch panel therefore needs a compile
    // before each load, while a PC panel can load again with the empty list it kept.
    if (panelImages == nullptr)
    {
        release();
        message << VUtility::VgetMessageText (missingDataMessage) << name << "\n";
        return false;
    }

    panelConfig = new VBorelinePanelConfig();
    panelConfig->VsetDeviceID (VgetMappedDeviceID());
    juce::MemoryBlock bytes;
    if (! vcaptureWorkFile (bytes, message))
    {
        // Unlike release(), this drops the PC panel's list too, so after a failed save or read
        // that device must be compiled again.
        panelConfig = nullptr;
        panelImages = nullptr;
        return false;
    }
    auto* data = panelConfig->VallocateData ((int32_t) bytes.getSize());
    // A null buffer is an error only when there are bytes to hold; an empty file goes on without
    // one.
    if (data == nullptr && ! bytes.isEmpty())
    {
        release();
        message << VUtility::VgetMessageText (missingDataMessage) << name << "\n";
        return false;
    }
    // Skipped for an empty file because memcpy must not be given a null pointer, even for a length
    // of zero.
    if (! bytes.isEmpty())
        memcpy (data, bytes.getData(), bytes.getSize());
    panelConfig->VgenerateHash();

    // Touch and PC differ here just in the unit kind the routine insists on. The mini panel does
    // not come this way, as it overrides this method.
    const bool loaded = kind.unitKind == VPanelPhysicalFace::PanelKind::secondLinePC
                            ? VloadPCPanelToPhysicalDevice (name, physical, panelConfig.get(), panelImages.get(),
                                                            loadingDevices, message)
                            : VloadPanelToPhysicalDevice (name, physical, panelConfig.get(), panelImages.get(),
                                                          loadingDevices, message);
    // The pointers go whatever the outcome; a unit that took its own references keeps the objects
    // alive.
    release();
    if (! loaded)
        return false;
    // The base class's part runs only once the panel has been accepted, and its result becomes the
    // result of the whole load.
    return VBorelineDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}

//==============================================================================
bool VBorelinePanelDevice::VsavePanelDeviceXML (const juce::File& target)
{
    // An empty path or an existing folder cannot be replaced by a file, so both are turned down
    // before anything is written.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
    {
        VUtility::VlogMessageString (1, panelLogPrefix (kind, kind.saveOperation) + "Error creating temp file");
        return false;
    }

    // Each step logs its own failure and returns false, which in turn makes the write below fail.
    // One broken step therefore leaves two log lines, the specific one first and then "Error
    // copying temp file".
    auto writer = [this] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, kind.fileType))
        {
            VUtility::VlogMessageString (1, panelLogPrefix (kind, kind.saveOperation) + "Error writing header");
            return false;
        }
        if (! VsaveXML (stream, 0, VControlPanelPage::VparameterDetailsContext(), nullptr))
        {
            VUtility::VlogMessageString (1, panelLogPrefix (kind, kind.saveOperation) + "Error writing panel XML");
            return false;
        }
        if (! VUtility::VwriteXMLFooter (stream))
        {
            VUtility::VlogMessageString (1, panelLogPrefix (kind, kind.saveOperation) + "Error writing footer");
            return false;
        }
        return true;
    };
    // The pages' passwords travel in the file.
    if (! VUtility::VwriteFileThroughTemp (target, writer, VUtility::VFileAccess::ownerOnly))
    {
        VUtility::VlogMessageString (1, panelLogPrefix (kind, kind.saveOperation) + "Error copying temp file");
        return false;
    }
    // Reached only when the file is in place, so a failed save keeps the modified marks. A load's
    // work file passes through here as well and clears them too.
    VsetModifiedWithChildren (false);
    return true;
}

//==============================================================================
bool VBorelinePanelDevice::VloadPanelToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                       VBorelinePanelConfig* configuration,
                                                       VBorelinePanelImageConfig* images,
                                                       juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                       juce::String& message)
{
    return loadScreenPanel (VPanelPhysicalFace::PanelKind::secondLineTouch, deviceName, physical, configuration, images,
                            loadingDevices, message);
}

bool VBorelinePanelDevice::VloadPCPanelToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                         VBorelinePanelConfig* configuration,
                                                         VBorelinePanelImageConfig* images,
                                                         juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                         juce::String& message)
{
    return loadScreenPanel (VPanelPhysicalFace::PanelKind::secondLinePC, deviceName, physical, configuration, images,
                            loadingDevices, message);
}

bool VBorelinePanelDevice::VgenerateMiniPanelConfigs (VDeviceMaps& maps, const VBaseContainer& device,
                                                      const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                      VBorelineMiniPanelConfig* configuration, int32_t& attention,
                                                      juce::String& message)
{
    // The unit is checked before a page is touched, so a wrong or missing unit leaves the
    // configuration as it came in.
    if (panelUnitOfKind (physical, VPanelPhysicalFace::PanelKind::secondLineMini) == nullptr)
    {
        VBorelineDSPDevice::VappendNotMappedLine (message, deviceName);
        return false;
    }
    // Children that are not mini pages are skipped without a message, which lets a device with
    // mixed pages pass itself in. With no mini page at all the result is true and the
    // configuration is unchanged.
    for (int i = 0; i < device.VgetChildCount(); ++i)
    {
        auto* child = device.VgetChild (i);
        auto* container = dynamic_cast<VBaseContainer*> (child);
        auto* page = dynamic_cast<VControlPanelPage*> (child);
        if (container == nullptr || page == nullptr || ! container->VisContainerKindInMask (miniPageKindBit))
            continue;
        // The pages share one configuration, so a refusal may leave the work of earlier pages in
        // it; the caller should discard it on false.
        if (! page->VcompilePanelConfiguration (maps, configuration, attention, message))
            return false;
    }
    return true;
}

bool VBorelinePanelDevice::VloadMiniPanelToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                           VBorelineMiniPanelConfig* configuration,
                                                           VDSPPeloraSchematic* schematic,
                                                           juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                           juce::String& message)
{
    // The schematic takes the place the picture list has for screen panels. It must arrive already
    // hashed, because the template hashes only the configuration.
    return loadPanelUnit (VPanelPhysicalFace::PanelKind::secondLineMini, deviceName, physical, configuration, schematic,
                          miniLoadRefusedMessage, loadingDevices, message);
}
