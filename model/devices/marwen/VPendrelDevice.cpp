/*
 * Keeps the settings, logo and driver list of a wall controller device, saves and loads them as
 * XML attributes, and turns its wall pages into a device file for the bound unit. Compiling passes
 * the maps to the pages and then rebuilds the installed driver list from them; generating files
 * reads that list and the pages again, so it expects a compile to have run first. Saving the
 * device file goes through the same XML writers as saving the design, with an envelope around
 * them. Page work is delegated to VControlPanelPage, and the hand-over to the unit to
 * VControlDeviceDesign.
 */
#include "model/devices/marwen/VPendrelDevice.h"

#include "core/VAlertHelpers.h"
#include "core/VLog.h"
#include "core/VPictureFile.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VControlDeviceDesign.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

#include <memory>

namespace
{
const char* const wallElementName = "PENDREL_DEVICE";

// Splits on blanks, tabs and line ends. Neighbouring separators would give empty tokens, which are
// removed, so "12  40 " yields "12" and "40", and empty text yields no tokens.
juce::StringArray wallTokensOf (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "");
    tokens.removeEmptyStrings();
    return tokens;
}
} // namespace

VPendrelDevice::VPendrelDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    vsetAcceptedChildElementNames ({ "PENDREL_PANEL" });
}

VPendrelDevice::~VPendrelDevice()
{
    panelConfig = nullptr;
}

bool VPendrelDevice::VisValidPassword (const juce::String& text)
{
    // The length test comes with the digit test because containsOnly accepts any length. "0427"
    // passes; "427", "04271" and "42a7" do not. The value stays text throughout, so leading zeros
    // survive.
    return text.isEmpty() || (text.length() == 4 && text.containsOnly ("0123456789"));
}

// Decides the access mode of the device file in VsavePendrelDeviceXML, so a new kind of password
// must be counted here too, or a file that carries it is written as shared.
bool VPendrelDevice::VhasPasswords() const
{
    return password.isNotEmpty() || controlPassword.isNotEmpty() || VControlPanelPage::VhasPagePassword (VgetWallPages());
}

void VPendrelDevice::VsetLogo (const juce::String& name)
{
    logo = name;
    VsetModified (true);
}

const void* VPendrelDevice::VgetLogoData (int32_t& size) const noexcept
{
    size = (int32_t) logoData.getSize();
    // An empty block gives a null pointer together with size 0. The pointer refers to the member's
    // own memory and is good only until the logo data is next replaced, loaded or reset.
    return logoData.isEmpty() ? nullptr : logoData.getData();
}

void VPendrelDevice::VsetLogoData (const juce::MemoryBlock& data)
{
    logoData = data;
    VsetModified (true);
}

//==============================================================================
void VPendrelDevice::VobjectInitialize()
{
    password = controlPassword = logo = {};
    logoData.reset();
    VMarwenBaseDevice::VobjectInitialize();
    // Set after the base initialisation so that the wall controller's size is the one that
    // remains.
    VsetContainerSize (containerWidth, containerHeight);
}

void VPendrelDevice::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is copied before the type is checked, so a target of another type has already
    // received the base fields when the error is logged.
    VMarwenBaseDevice::VobjectClone (target, deep);
    auto* other = dynamic_cast<VPendrelDevice*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VPendrelDevice::VobjectClone: Invalid object type!");
        return;
    }
    other->password = password;
    other->controlPassword = controlPassword;
    other->logo = logo;
    // Guards against copying the block onto itself when source and target are the same object.
    if (other != this)
        other->logoData = logoData;
}

bool VPendrelDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VMarwenBaseDevice::VloadXMLAttribute (element))
        return false;

    // A missing attribute reads as empty text, which matches the writer leaving out empty values:
    // loading a device without passwords clears any it had before.
    password = element.getStringAttribute ("PASSWORD");
    controlPassword = element.getStringAttribute ("CTRL_PASSWORD");
    logo = element.getStringAttribute ("LOGO");

    // A device without a logo stores none; a stored value that cannot be trusted
    // (no '.', or a byte count its characters cannot fill) keeps what the device had.
    if (! element.hasAttribute ("LOGO_DATA"))
        logoData.reset();
    else
    {
        juce::String reason;
        if (! VUtility::VdecodeBase64Block (element.getStringAttribute ("LOGO_DATA"), logoData, &reason))
            VUtility::VlogMessageString (2, "VPendrelDevice::VloadXMLAttribute: LOGO_DATA ignored, " + reason);
    }

    // Replaces the list instead of adding to it, and a missing attribute leaves it empty. The text
    // "12 40" gives the two entries 12 and 40, in that order.
    installedDrivers.clearQuick();
    for (const auto& token : wallTokensOf (element.getStringAttribute ("INSTALLED_DRIVERS")))
        installedDrivers.add ((int32_t) VXmlAttribute::VparseUInt64 (token));
    return true;
}

bool VPendrelDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is left open here because the attributes still have to follow inside it; the
    // card component's body comes between the two tags. The chain stops at the first failed write,
    // so a false result can leave a partial element in the stream.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + wallElementName)
        && VCardConnectivityComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + wallElementName + ">");
}

bool VPendrelDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VMarwenBaseDevice::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    // Empty text counts as a successful write of nothing, so an unset value leaves no attribute
    // behind. The escaped form is needed because the logo name and loaded passwords may hold
    // characters that XML reserves.
    auto writeText = [&stream] (const char* name, const juce::String& text)
    { return text.isEmpty() || VXmlAttribute::VwriteEscaped (stream, name, text); };

    if (! writeText ("PASSWORD", password) || ! writeText ("CTRL_PASSWORD", controlPassword) || ! writeText ("LOGO", logo))
        return false;
    // JUCE's form puts the decimal byte count and a '.' before the characters, so a 1568-byte logo
    // starts with "1568.". The loader relies on that prefix to check the value.
    if (! logoData.isEmpty() && ! VXmlAttribute::Vwrite (stream, "LOGO_DATA", logoData.toBase64Encoding()))
        return false;
    if (! installedDrivers.isEmpty()
        && ! VXmlAttribute::Vwrite (stream, "INSTALLED_DRIVERS", VControlDeviceDesign::VgetInstalledDriverText (installedDrivers)))
        return false;
    return true;
}

bool VPendrelDevice::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VMarwenBaseDevice::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (passwordRow, readOnly, password);
    table.VsetPropertyValue (controlPasswordRow, readOnly, controlPassword);
    return true;
}

bool VPendrelDevice::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class gets the first try, and only rows it does not take reach the password
    // handling. False therefore means either an unknown row or a refused password.
    if (VMarwenBaseDevice::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != passwordRow && propertyNumber != controlPasswordRow)
        return false;

    // The check works on the text form of the value: a number 427 arrives as "427" and is refused,
    // since the leading zero of "0427" is already gone.
    const auto text = value.toString();
    if (! VisValidPassword (text))
    {
        VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (passwordRefusedMessage));
        return false;
    }
    (propertyNumber == passwordRow ? password : controlPassword) = text;
    VsetModified (true);
    return true;
}

//==============================================================================
bool VPendrelDevice::visOwnChild (const VBaseObject* child) const
{
    // Compares addresses, so only a direct child matches; an equal object elsewhere or a deeper
    // descendant does not.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VgetChild (i) == child)
            return true;
    return false;
}

bool VPendrelDevice::visWallPage (const VBaseObject* object) const
{
    // Both tests are needed: the class must be a control panel page and its kind must carry the
    // wall page bit, since other page kinds can share the class. A null object fails the cast and
    // gives false, which lets callers pass a missing child.
    auto* container = dynamic_cast<const VBaseContainer*> (object);
    return container != nullptr && dynamic_cast<const VControlPanelPage*> (object) != nullptr
           && container->VisContainerKindInMask (pageKindBit);
}

juce::Array<VControlPanelPage*> VPendrelDevice::VgetWallPages() const
{
    return VControlPanelPage::VgetPages (*this, pageKindBit);
}

bool VPendrelDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors)
{
    editorKind = 0;
    // Only the first child is considered. If it is not a wall page, no later child is tried.
    auto* first = VgetChildCount() > 0 ? VgetChild (0) : nullptr;
    if (! visWallPage (first))
    {
        VUtility::VlogMessage (1, "VPendrelDevice::VcreateObjectEditor: Not able to obtain Pendrel panel for device");
        return false;
    }
    auto* editor = VBaseObject::VcreateObject (pageEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (first));
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

VBaseObject* VPendrelDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    // The ownership test keeps a wall page of another device from being opened through this one.
    if (visOwnChild (child) && visWallPage (child))
        return VBaseObject::VcreateObject (pageEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (child));
    VUtility::VlogMessage (1, "VPendrelDevice->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VPendrelDevice::VcreateDefaultChild()
{
    // The unique_ptr owns the new page until it is complete, so each early return deletes it and
    // the device never holds a half-loaded page.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (pageTypeID, this, nullptr));
    auto* page = dynamic_cast<VBaseContainer*> (object.get());
    auto* definition = VgetMarwenDefinition();
    if (page == nullptr || definition == nullptr || definition->VgetChildTemplate().isEmpty()
        || ! page->VloadContainerXMLFromResource (definition->VgetChildTemplate()))
    {
        VUtility::VlogMessage (1, "VPendrelDevice::VcreateDefaultChild: Error creating child Pendrel panel");
        return false;
    }
    // Ownership passes to the device only here, after the template has loaded.
    VaddChild (object.release());
    return true;
}

bool VPendrelDevice::VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                                           int32_t& stateCode, juce::String& message, int32_t& attention)
{
    auto* physical = VgetBoundPhysicalDevice();
    // The binding is tested first, and physical is dereferenced only after both tests have passed.
    // An unmapped device returns true with ready false and attention 1, so the caller must look at
    // ready and not just at the result.
    if (! VisBoundToPhysicalDevice() || VControlDeviceDesign::VgetUnit (physical, VControlDeviceDesign::wallController) == nullptr)
    {
        ready = false;
        attention = 1;
        return true;
    }
    ready = true;
    mappedDevice = physical->VgetDeviceName();
    stateCode = 0;

    if (! VupdatePanelControls (maps, attention, message))
    {
        // Drops the configuration of an earlier run so that it does not outlive a failed compile.
        panelConfig = nullptr;
        return false;
    }
    // Runs after the pages have accepted the maps, so a refused compile leaves the previous driver
    // list in place.
    VrebuildInstalledDriverList();
    // The flag is only ever raised here; an offline unit leaves the caller's value untouched.
    if (physical->VisDeviceOnline())
        online = true;
    return true;
}

bool VPendrelDevice::VassignIOBuffers (int32_t&, juce::String&)
{
    return true;
}

bool VPendrelDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                 bool skipDante, juce::String& message)
{
    VControlDeviceDesign::Source source;
    source.deviceName = VgetName();
    source.mappedDeviceID = VgetMappedDeviceID();
    source.physical = VgetBoundPhysicalDevice();
    // The callback captures this device and ends in VsavePendrelDeviceXML, so a successful write
    // also clears the modified marks of the device and its children.
    source.saveDeviceFile = [this] (const juce::File& file) { return VsavePendrelDeviceXML (file); };
    VcollectGenericProtocolIDs (source.protocolIDs);
    // Uses the list as it stands and does not rebuild it; the protocol IDs, by contrast, are
    // collected fresh from the pages.
    source.installedDrivers = VControlDeviceDesign::VgetInstalledDriverText (installedDrivers);

    if (! VControlDeviceDesign::VbuildAndHandOver (VControlDeviceDesign::wallController, source, panelConfig,
                                                   loadingDevices, message))
        return false;
    // Reached only after the hand-over has succeeded, so a refused load skips the base class's
    // part as well.
    return VMarwenBaseDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}

//==============================================================================
bool VPendrelDevice::VupdatePanelControls (VDeviceMaps& maps, int32_t& attention, juce::String& message)
{
    // Repeats the unit check of VcompileDeviceDesign because this method is public and can be
    // called by itself. Here a wrong unit is a failure with a message line, not just a flag.
    if (VControlDeviceDesign::VgetUnit (VgetBoundPhysicalDevice(), VControlDeviceDesign::wallController) == nullptr)
    {
        VControlDeviceDesign::VappendNotMappedLine (message, VgetName());
        return false;
    }
    return VControlPanelPage::VupdatePanelControls (maps, VgetWallPages(), attention, message);
}

void VPendrelDevice::VrebuildInstalledDriverList()
{
    juce::Array<int32_t> ids;
    VcollectLuaDriverIDs (ids);
    // Replaces the whole list: an ID put in by VaddInstalledDriver stays after this call only if a
    // control on a wall page uses that driver.
    installedDrivers = ids;
}

void VPendrelDevice::VcollectLuaDriverIDs (juce::Array<int32_t>& ids) const
{
    VControlPanelPage::VcollectControlDefinitionIDs (VgetWallPages(), VControlPanelPage::luaDriverControl, ids);
}

void VPendrelDevice::VcollectGenericProtocolIDs (juce::Array<int32_t>& ids) const
{
    VControlPanelPage::VcollectControlDefinitionIDs (VgetWallPages(), VControlPanelPage::genericProtocolControl, ids);
}

void VPendrelDevice::VgetInstalledDrivers (juce::Array<int32_t>& ids) const
{
    // The caller's entries stay and keep their order. With 5 and 8 in ids and 8 and 12 installed,
    // the result is 5, 8, 12, so one list can gather the drivers of several devices.
    for (auto id : installedDrivers)
        ids.addIfNotAlreadyThere (id);
}

void VPendrelDevice::VaddInstalledDriver (int32_t id)
{
    installedDrivers.addIfNotAlreadyThere (id);
}

void VPendrelDevice::VremapGenericParameterDevices (const std::map<uint16_t, int32_t>& driverIDs)
{
    VControlPanelPage::VremapGenericParameterDevices (VgetWallPages(), driverIDs);
}

//==============================================================================
bool VPendrelDevice::VsavePendrelDeviceXML (const juce::File& target)
{
    // An empty path or an existing folder cannot be a target, so it is refused before anything is
    // written.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
    {
        VUtility::VlogMessage (1, "VPendrelDevice::VsavePendrelDeviceXML: Error creating temp file");
        return false;
    }

    // Header, device element and footer must come in this order to form one document. Each failure
    // is logged with its own text and returned as false, ending the write at that step.
    auto writer = [this] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, deviceFileType))
        {
            VUtility::VlogMessage (1, "VPendrelDevice::VsavePendrelDeviceXML: Error writing header");
            return false;
        }
        if (! VsaveXML (stream, 1, nullptr, nullptr))
        {
            VUtility::VlogMessage (1, "VPendrelDevice::VsavePendrelDeviceXML: Error writing panel XML");
            return false;
        }
        if (! VUtility::VwriteXMLFooter (stream))
        {
            VUtility::VlogMessage (1, "VPendrelDevice::VsavePendrelDeviceXML: Error writing footer");
            return false;
        }
        return true;
    };

    // Worked out before the file is written, as the mode is handed over together with the writer.
    const auto access = VhasPasswords() ? VUtility::VFileAccess::ownerOnly : VUtility::VFileAccess::shared;
    if (! VUtility::VwriteFileThroughTemp (target, writer, access))
    {
        VUtility::VlogMessage (1, "VPendrelDevice::VsavePendrelDeviceXML: Error copying temp file");
        return false;
    }
    // Only a completed write clears the marks; after a failure the device still counts as
    // modified.
    VsetModifiedWithChildren (false);
    return true;
}

bool VPendrelDevice::VloadPanelConfigToDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                               VBorelinePanelConfig* configuration,
                                               juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                               const juce::String& installedDrivers, juce::String& message)
{
    // Static, and all it needs comes in as arguments, so a load needs no device object. The
    // installedDrivers parameter is ready-made driver text, not the member of the same name.
    return VControlDeviceDesign::VhandOver (VControlDeviceDesign::wallController, deviceName, physical, configuration,
                                            loadingDevices, installedDrivers, message);
}
