/*
 * Holds the touch-panel pages of a control device with its access settings, Lua driver IDs and
 * linked DSP devices, and moves them between XML, property rows and the physical unit. Going
 * online takes two steps: VcompileDeviceDesign updates the pages and rebuilds the driver list,
 * then VgenerateDeviceDesignFiles saves the device and hands it over with that list. Linked DSP
 * devices and their hashes are paired by position, so code that changes one list has to keep the
 * other in step. Saving and exporting share one file writer, and each picks the file access by the
 * passwords it would write.
 */
#include "model/devices/marwen/VMarwenControlDevice.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/devices/frame/VControlDeviceDesign.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VDevicePanelPages.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VCloneTarget.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
const char* const controlElementName = "MARWEN_CONTROL_DEVICE";

// Splits a stored list at white space and drops empty pieces, so "12  7 " gives "12" and "7", and
// an absent attribute gives no entries.
juce::StringArray controlTokensOf (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "");
    tokens.removeEmptyStrings();
    return tokens;
}

// The counterpart of controlTokensOf: 12 and 7 become "12 7", which splits back into the same two
// entries.
template <typename Value>
juce::String controlJoined (const juce::Array<Value>& values)
{
    juce::StringArray parts;
    for (auto value : values)
        parts.add (juce::String (value));
    return parts.joinIntoString (" ");
}
/** A control device file: the XML header, what `body` writes and the footer,
    written through a temporary file with the access. Each failure is logged as a
    line that starts with `function`; false then. */
bool writeControlDeviceFile (const juce::File& target, const char* function, int fileType,
                             VUtility::VFileAccess access, const std::function<bool (juce::OutputStream&)>& body)
{
    // Returns false itself, so that each failing step can log and leave in one return statement.
    auto fail = [function] (const char* what)
    {
        VUtility::VlogMessageString (1, juce::String (function) + ": " + what);
        return false;
    };
    // Refused before anything is written: an empty path names no file, and a directory cannot be
    // replaced by one.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return fail ("Error creating temp file");

    // Captures by reference, so it may run only while this function is active; header, body and
    // footer must come in this order, and the first failure ends the writing.
    auto writer = [&] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, fileType))
            return fail ("Error writing header");
        if (! body (stream))
            return fail ("Error writing panel XML");
        if (! VUtility::VwriteXMLFooter (stream))
            return fail ("Error writing footer");
        return true;
    };
    if (! VUtility::VwriteFileThroughTemp (target, writer, access))
        return fail ("Error copying temp file");
    return true;
}
} // namespace

VMarwenControlDevice::VMarwenControlDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    vsetAcceptedChildElementNames ({ "MARWEN_PANEL" });
}

VMarwenControlDevice::~VMarwenControlDevice()
{
    panelConfig = nullptr;
}

bool VMarwenControlDevice::VhasPasswords() const
{
    // The device's own texts are tested first, and the pages are searched only when all three are
    // empty. VsaveMarwenControlDeviceXML relies on this answer to choose the file access.
    return settings.password.isNotEmpty() || settings.loadPassword.isNotEmpty() || settings.accessPassword.isNotEmpty()
           || VControlPanelPage::VhasPagePassword (vgetPages());
}

//==============================================================================
void VMarwenControlDevice::VobjectInitialize()
{
    // Puts back the defaults declared in Settings, time-out -1 and screen menu on, before the base
    // initialisation runs.
    settings = {};
    VMarwenBaseDevice::VobjectInitialize();
}

void VMarwenControlDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VMarwenBaseDevice::VobjectClone (target, deep);
    // The settings are copied only into a target of this class; for another one the check yields
    // null and the copy is skipped.
    if (auto* other = VcheckCloneTarget (dynamic_cast<VMarwenControlDevice*> (target), "VMarwenControlDevice"))
        other->settings = settings;
}

bool VMarwenControlDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VMarwenBaseDevice::VloadXMLAttribute (element))
        return false;

    // An absent attribute reads as empty text, so a load also clears a password the device held
    // before.
    settings.password = element.getStringAttribute ("PASSWORD");
    settings.loadPassword = element.getStringAttribute ("LOAD_PASSWORD");
    settings.accessPassword = element.getStringAttribute ("ACCESS_PASSWORD");
    settings.accessTimeout = VXmlAttribute::VreadInt (element, "ACCESS_TIMEOUT", accessTimeoutNotSet);
    // A saved device always writes its menu flag when it is on: absent means off.
    settings.screenMenu = VXmlAttribute::VreadFlag (element, "SCREEN_MENU");

    // Cleared first because the loop appends; otherwise a second load into the same device would
    // double the entries.
    installedDrivers.clearQuick();
    for (const auto& token : controlTokensOf (element.getStringAttribute ("INSTALLED_DRIVERS")))
        installedDrivers.add ((int32_t) VXmlAttribute::VparseUInt64 (token));

    linkedDSPDevices.clearQuick();
    dspHashes.clearQuick();
    for (const auto& token : controlTokensOf (element.getStringAttribute ("DSP_DEVICES")))
    {
        // The list size before the add is the index of the current entry, so the hash must be read
        // before the ID is appended. With DSP_DEVICES "5 9", device 5 takes DSP_HASH_0 and device
        // 9 takes DSP_HASH_1; an absent hash adds an empty text and keeps the positions aligned.
        dspHashes.add (element.getStringAttribute ("DSP_HASH_" + juce::String (linkedDSPDevices.size())));
        linkedDSPDevices.add (VXmlAttribute::VparseUInt64 (token));
    }
    return true;
}

bool VMarwenControlDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The writes are chained, so the first one that fails skips the rest and gives false. The
    // start tag is left open for the attributes that the body adds.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + controlElementName)
        && VCardConnectivityComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + controlElementName + ">");
}

bool VMarwenControlDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VMarwenBaseDevice::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    // Empty text counts as written: the attribute is left out, and loading turns its absence back
    // into empty text. A false result therefore means a failed write.
    auto writeText = [&stream] (const char* name, const juce::String& text)
    { return text.isEmpty() || VXmlAttribute::VwriteEscaped (stream, name, text); };

    if (! writeText ("PASSWORD", settings.password) || ! writeText ("LOAD_PASSWORD", settings.loadPassword)
        || ! writeText ("ACCESS_PASSWORD", settings.accessPassword))
        return false;
    // The value -1 is expressed by leaving the attribute out; VloadXMLAttribute passes the same
    // constant as its fallback.
    if (settings.accessTimeout != accessTimeoutNotSet
        && ! VXmlAttribute::VwriteInt (stream, "ACCESS_TIMEOUT", settings.accessTimeout))
        return false;
    if (settings.screenMenu && ! VXmlAttribute::Vwrite (stream, "SCREEN_MENU", "TRUE"))
        return false;
    if (! installedDrivers.isEmpty() && ! VXmlAttribute::Vwrite (stream, "INSTALLED_DRIVERS", controlJoined (installedDrivers)))
        return false;
    if (! linkedDSPDevices.isEmpty() && ! VXmlAttribute::Vwrite (stream, "DSP_DEVICES", controlJoined (linkedDSPDevices)))
        return false;
    // Hashes are written even when empty, numbered by their position in the device list. After a
    // bare VrebuildLinkedDSPDevices there are none to write, and a later load fills the gaps with
    // empty texts.
    for (int i = 0; i < dspHashes.size(); ++i)
        if (! VXmlAttribute::VwriteEscaped (stream, "DSP_HASH_" + juce::String (i), dspHashes[i]))
            return false;
    return true;
}

bool VMarwenControlDevice::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VMarwenBaseDevice::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // One decision on editing holds for all five rows below. The row numbers must agree with the
    // cases in VupdateObjectProperty, or an edit would reach another setting.
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (passwordRow, readOnly, settings.password);
    table.VsetPropertyValue (loadPasswordRow, readOnly, settings.loadPassword);
    table.VsetPropertyValue (accessPasswordRow, readOnly, settings.accessPassword);
    table.VsetPropertyValue (accessTimeoutRow, readOnly, settings.accessTimeout);
    table.VsetPropertyValue (screenMenuRow, readOnly, settings.screenMenu);
    return true;
}

bool VMarwenControlDevice::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class gets the first chance at a row; what it accepts ends here, without the
    // modified mark below.
    if (VMarwenBaseDevice::VupdateObjectProperty (propertyNumber, value))
        return true;
    switch (propertyNumber)
    {
        case passwordRow:       settings.password = value.toString(); break;
        case loadPasswordRow:   settings.loadPassword = value.toString(); break;
        case accessPasswordRow: settings.accessPassword = value.toString(); break;
        case accessTimeoutRow:  settings.accessTimeout = (int32_t) value; break;
        case screenMenuRow:     settings.screenMenu = (bool) value; break;
        // An unknown row leaves before the modified mark, so a refused edit does not make the
        // device look changed.
        default:                return false;
    }
    VsetModified (true);
    return true;
}

//==============================================================================
juce::Array<VControlPanelPage*> VMarwenControlDevice::vgetPages() const
{
    return VControlPanelPage::VgetPages (*this);
}

// Compares pointers with the direct children only, so an object nested deeper, such as one inside
// a page, is not found.
bool VMarwenControlDevice::visOwnChild (const VBaseObject* child) const
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VgetChild (i) == child)
            return true;
    return false;
}

bool VMarwenControlDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind,
                                                juce::Array<VBaseObject*>& editors)
{
    editorKind = 1;
    // The loop has no step of its own: VgetNextChildByOrder has to move `order` on, and a null
    // child ends the loop.
    for (int order = 0;;)
    {
        auto* child = VgetNextChildByOrder (order);
        if (child == nullptr)
            break;
        // Children that are not pages are passed over without ending the search.
        if (dynamic_cast<VControlPanelPage*> (child) == nullptr)
            continue;
        // An editor that cannot be created is left out, and the method still answers true; new
        // editors are appended to what the array already holds.
        if (auto* editor = VBaseObject::VcreateObject (pageEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (child)))
            editors.add (editor);
    }
    return true;
}

VBaseObject* VMarwenControlDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    // Both tests are needed: a page of another device fails the first, a child that is not a page
    // fails the second, and either case ends in the log line below.
    if (visOwnChild (child) && dynamic_cast<VControlPanelPage*> (child) != nullptr)
        return VBaseObject::VcreateObject (pageEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (child));
    VUtility::VlogMessage (1, "VMarwenControlDevice->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VMarwenControlDevice::VcreateDefaultChild()
{
    return VDevicePanelPages::VaddFirstPage (*this, this, pageTypeID,
                                             "VMarwenControlDevice::VcreateDefaultChild: Error creating child touch panel");
}

void VMarwenControlDevice::VupdatePanelControlComponents (VDeviceMaps& maps)
{
    // These two only satisfy the call. The outcome is dropped here, while VcompileDeviceDesign
    // makes the same update and passes attention, message and failure on.
    int32_t attention = 0;
    juce::String message;
    VupdatePanelControls (maps, attention, message);
}

bool VMarwenControlDevice::VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice,
                                                 bool& online, int32_t& stateCode, juce::String& message,
                                                 int32_t& attention)
{
    auto* physical = VgetBoundPhysicalDevice();
    // A device that is not bound, or is bound to another kind of unit, does not stop the compile:
    // attention becomes 1, `mappedDevice` stays as the caller passed it, and the pages are still
    // updated.
    ready = VisBoundToPhysicalDevice()
            && VControlDeviceDesign::VgetUnit (physical, VControlDeviceDesign::touchScreen) != nullptr;
    if (ready)
        mappedDevice = physical->VgetDeviceName();
    else
        attention = 1;
    stateCode = 0;

    // When a page refuses the maps, the method leaves before the driver list and `online` are
    // touched, so both keep their earlier values.
    if (! VupdatePanelControls (maps, attention, message))
        return false;
    // Must come before VgenerateDeviceDesignFiles, which sends the stored list and does not
    // collect the drivers itself.
    VrebuildInstalledDriverList();
    // `ready` is tested first because it guarantees a unit; `physical` may be null otherwise.
    online = ready && physical->VisDeviceOnline();
    return true;
}

bool VMarwenControlDevice::VassignIOBuffers (int32_t&, juce::String&)
{
    return true;
}

bool VMarwenControlDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                       bool loadOption, bool skipDante, juce::String& message)
{
    VControlDeviceDesign::Source source;
    source.deviceName = VgetName();
    source.mappedDeviceID = VgetMappedDeviceID();
    source.physical = VgetBoundPhysicalDevice();
    // The callback saves through VsaveMarwenControlDeviceXML, so a successful hand-over file also
    // clears the modified flags and gets the password-dependent access. It captures this device
    // and must not outlive it.
    source.saveDeviceFile = [this] (const juce::File& file) { return VsaveMarwenControlDeviceXML (file); };
    // Protocol IDs are collected from the pages at this moment, whereas the driver text on the
    // next line comes from the list left by the last compile, load or VaddInstalledDriver.
    VcollectGenericProtocolIDs (source.protocolIDs);
    source.installedDrivers = VControlDeviceDesign::VgetInstalledDriverText (installedDrivers);

    // A failed build or hand-over ends the call here, so the base class's part is not started for
    // this device.
    if (! VControlDeviceDesign::VbuildAndHandOver (VControlDeviceDesign::touchScreen, source, panelConfig,
                                                   loadingDevices, message))
        return false;
    return VMarwenBaseDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}

bool VMarwenControlDevice::VloadPanelConfigToDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                     VBorelinePanelConfig* configuration,
                                                     juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                     const juce::String& installedDrivers, juce::String& message)
{
    return VControlDeviceDesign::VhandOver (VControlDeviceDesign::touchScreen, deviceName, physical, configuration,
                                            loadingDevices, installedDrivers, message);
}

//==============================================================================
bool VMarwenControlDevice::VupdatePanelControls (VDeviceMaps& maps, int32_t& attention, juce::String& message)
{
    return VControlPanelPage::VupdatePanelControls (maps, vgetPages(), attention, message);
}

void VMarwenControlDevice::VrebuildInstalledDriverList()
{
    // Collected into a fresh array and then assigned, so drivers the panels no longer use drop
    // out, including one put in by VaddInstalledDriver that no panel refers to.
    juce::Array<int32_t> ids;
    VcollectLuaDriverIDs (ids);
    installedDrivers = ids;
}

void VMarwenControlDevice::VcollectLuaDriverIDs (juce::Array<int32_t>& ids) const
{
    VControlPanelPage::VcollectControlDefinitionIDs (vgetPages(), VControlPanelPage::luaDriverControl, ids);
}

void VMarwenControlDevice::VcollectGenericProtocolIDs (juce::Array<int32_t>& ids) const
{
    VControlPanelPage::VcollectControlDefinitionIDs (vgetPages(), VControlPanelPage::genericProtocolControl, ids);
}

void VMarwenControlDevice::VgetInstalledDrivers (juce::Array<int32_t>& ids) const
{
    for (auto id : installedDrivers)
        ids.addIfNotAlreadyThere (id);
}

void VMarwenControlDevice::VaddInstalledDriver (int32_t id)
{
    installedDrivers.addIfNotAlreadyThere (id);
}

void VMarwenControlDevice::VremapGenericParameterDevices (const std::map<uint16_t, int32_t>& driverIDs)
{
    VControlPanelPage::VremapGenericParameterDevices (vgetPages(), driverIDs);
}

void VMarwenControlDevice::VrebuildLinkedDSPDevices()
{
    // Both lists are emptied together, but only the IDs are collected again. The hashes stay empty
    // until VupdateLinkedDSPDevices adds them, so the lists differ in length in between.
    linkedDSPDevices.clearQuick();
    dspHashes.clearQuick();
    for (auto* page : vgetPages())
        page->VcollectDSPDeviceIDs (linkedDSPDevices);
}

void VMarwenControlDevice::VupdateLinkedDSPDevices (const juce::Array<VBaseDevice*>& devices)
{
    VrebuildLinkedDSPDevices();
    for (auto id : linkedDSPDevices)
    {
        juce::String hash;
        for (auto* device : devices)
        {
            // A candidate must be a first-line DSP device with a physical device actually bound; a
            // matching ID alone is not enough.
            if (device != nullptr && device->VhasCapability (VDeviceCapability::firstLineDSP)
                && device->VgetBoundPhysicalDevice() != nullptr
                && device->VgetPhysicalDeviceID() == id)
            {
                // Copies the hash the device holds now; if that device compiles again, this method
                // has to run again to pick up the new one.
                hash = device->VgetCompiledNetlistHash();
                break;
            }
        }
        // Adds exactly one entry for each linked ID, found or not. With linked devices 5 and 9 and
        // only 9 among `devices`, the list becomes an empty text followed by the hash of 9, which
        // keeps index 1 with device 9.
        dspHashes.add (hash);
    }
}

void VMarwenControlDevice::VupdateDSPParameterDevice (uint16_t permID, uint64_t deviceID)
{
    for (auto* page : vgetPages())
        page->VupdateDSPParameterDevice (permID, deviceID);
}

//==============================================================================
bool VMarwenControlDevice::VsaveMarwenControlDeviceXML (const juce::File& target)
{
    // Decided before the file is written, since the access is applied by the writer; a password on
    // any page is enough for owner-only.
    const auto access = VhasPasswords() ? VUtility::VFileAccess::ownerOnly : VUtility::VFileAccess::shared;
    if (! writeControlDeviceFile (target, "VMarwenControlDevice::VsaveMarwenControlDeviceXML", deviceFileType, access,
                                  [this] (juce::OutputStream& stream) { return VsaveXML (stream, 1, nullptr, nullptr); }))
        return false;
    // Reached only after the file is written, so a failed save leaves the device marked as
    // modified.
    VsetModifiedWithChildren (false);
    return true;
}

bool VMarwenControlDevice::VloadMarwenControlDeviceXML (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        VUtility::VlogMessage (1, "VMarwenControlDevice::VloadMarwenControlDeviceXML: Panel Device file does not exists!");
        return false;
    }
    auto root = VUtility::VparseXmlFile (file);
    if (root == nullptr)
        return false;
    // Looks at the direct children of the root, ignoring case, and the first match decides the
    // result. A file without the element, such as a panel export, gives false.
    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (controlElementName))
            return VloadXML (*child);
    return false;
}

bool VMarwenControlDevice::VexportUniversalControlDesign (const juce::File& destination)
{
    // The pages carry their passwords into the export.
    const auto access = VControlPanelPage::VhasPagePassword (vgetPages()) ? VUtility::VFileAccess::ownerOnly
                                                                          : VUtility::VFileAccess::shared;
    // Writes the children without the device element, so the device's own passwords stay out and
    // only page passwords decide the access. Unlike a save, the export leaves the modified flags
    // as they are.
    return writeControlDeviceFile (destination, "VMarwenControlDevice::VexportUniversalControlDesign", deviceFileType,
                                   access, [this] (juce::OutputStream& stream)
                                   { return VwriteChildrenXML (stream, 1, nullptr, nullptr); });
}
