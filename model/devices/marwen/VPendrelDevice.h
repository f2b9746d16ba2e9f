#pragma once

#include "compiler/data/VBorelinePanelConfig.h"
#include "model/devices/frame/VMarwenBaseDevice.h"

#include <map>

class VControlPanelPage;

/**
    A first-line wall controller (`PENDREL_DEVICE`): one wall panel page (`PENDREL_PANEL`)
    that the user designs, two four-digit passwords the unit enforces, the logo it
    shows and the Lua drivers its controls use. A new device takes its page from the
    built-in template its definition's `CHILD` names.

    Going online it compiles only for a wall-controller unit (a device that is not
    mapped, or bound to a unit of another kind, is reported through the ready and
    attention flags, not as a failure) and loads its device file by remote command 19
    (see `VControlDeviceDesign`).

    The passwords are user data stored as escaped attribute text; the property
    display accepts only empty text or exactly four decimal digits, loading does not
    check them. A device file that carries a password (the device's or a page's) is
    written owner-only. The logo data is a 112 x 112 one-bit image of 1568 bytes,
    stored in JUCE's memory-block base-64 form; a stored value that is not of that
    form, or whose byte count its text cannot fill, leaves the data as it was.

    The installed-driver list is derived from the pages before compiling and loading
    and is not copied by a clone. Message thread only.
*/
class VPendrelDevice : public VMarwenBaseDevice
{
public:
    static constexpr int32_t pageTypeID = 130023;
    static constexpr uint32_t pageKindBit = 0x200;
    static constexpr int32_t pageEditorTypeID = 220018;
    static constexpr int containerWidth = 200, containerHeight = 800;
    static constexpr int deviceFileType = 13;
    static constexpr const char* deviceFileName = "PendrelDevice.xml";
    static constexpr int passwordRefusedMessage = 424;

    // Property rows.
    enum PropertyRow
    {
        passwordRow = 69,
        controlPasswordRow = 70
    };

    explicit VPendrelDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VPendrelDevice() override;

    uint32_t VgetCapabilities() const noexcept override
    {
        using namespace VDeviceCapability;
        return lineProtocol | firstLineProtocol | controller;
    }

    //==============================================================================
    // Component

    /** Passwords and logo empty, logo data freed; the base initialisation; the
        container size 200 x 800. */
    void VobjectInitialize() override;
    /** The card-device clone, then passwords, logo and logo data (not the drivers). */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<PENDREL_DEVICE", the card-device body, the end tag. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The base rows, then 69 and 70. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** 69 and 70 take empty text or four decimal digits; anything else is refused
        with the warning of message 424 and the value stays. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Base device

    /** Editor kind 0; the wall page editor for the first child when it is a wall
        page; false (logged) otherwise or when it cannot be created. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** The wall page from the template the definition's `CHILD` names; false, logged,
        without one. */
    bool VcreateDefaultChild() override;
    /** Ready only for a wall-controller unit; the pages take the maps (false when one
        refuses); the installed-driver list is rebuilt. */
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    /** Nothing to assign: true. */
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override;
    /** Writes the device file to "<mapped ID>temp_PendrelDevice.xml", hands it with the
        generic protocols and the driver text to the unit (command 19); then the
        Dante part of the first-line base. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

    //==============================================================================
    // Panels

    /** The wall pages among the children, in child order. */
    juce::Array<VControlPanelPage*> VgetWallPages() const;
    /** The bound unit must be a wall controller (the not-mapped line otherwise); then
        every wall page takes the maps; false at the first refusal. */
    bool VupdatePanelControls (VDeviceMaps& maps, int32_t& attention, juce::String& message);
    void VrebuildInstalledDriverList();
    void VcollectLuaDriverIDs (juce::Array<int32_t>& ids) const;
    void VcollectGenericProtocolIDs (juce::Array<int32_t>& ids) const;
    /** Merges the installed drivers into the list, each once. */
    void VgetInstalledDrivers (juce::Array<int32_t>& ids) const;
    void VaddInstalledDriver (int32_t id);
    /** The pages' controls of a generic parameter whose device moved to another Lua
        driver (its permanent ID a key of the map) follow it to the mapped driver. */
    void VremapGenericParameterDevices (const std::map<uint16_t, int32_t>& driverIDs) override;
    void VclearInstalledDrivers()                               { installedDrivers.clearQuick(); }
    const juce::Array<int32_t>& VgetInstalledDriverList() const noexcept { return installedDrivers; }

    //==============================================================================
    // Settings and logo

    const juce::String& VgetPassword() const noexcept           { return password; }
    const juce::String& VgetControlPassword() const noexcept    { return controlPassword; }
    /** True when the device or one of its wall pages holds a password. */
    bool VhasPasswords() const;

    /** Stores the logo's file name and marks the device modified. */
    void VsetLogo (const juce::String& name);
    const juce::String& VgetLogo() const noexcept               { return logo; }
    /** The logo data and its size (null and 0 without a logo). */
    const void* VgetLogoData (int32_t& size) const noexcept;
    /** Replaces the whole logo data (the view fills it from an image file); an empty
        block frees it. Marks the device modified. */
    void VsetLogoData (const juce::MemoryBlock& data);

    /** Whether a password text is acceptable: empty or four decimal digits. */
    static bool VisValidPassword (const juce::String& text);

    //==============================================================================
    // Device files and load

    /** Writes the device file (envelope type 13, the device element) onto the target
        through a temporary file; owner-only when it carries a password. On success
        the device and its children are marked unmodified. */
    bool VsavePendrelDeviceXML (const juce::File& target);
    /** Command 19 to a wall-controller unit with the configuration, the driver text
        and the name; message 67 when the unit refuses. */
    static bool VloadPanelConfigToDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                          VBorelinePanelConfig* configuration,
                                          juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                          const juce::String& installedDrivers, juce::String& message);

private:
    bool visOwnChild (const VBaseObject* child) const;
    bool visWallPage (const VBaseObject* object) const;

    VBorelinePanelConfig::Ptr panelConfig;
    juce::String password, controlPassword, logo;
    juce::MemoryBlock logoData;
    juce::Array<int32_t> installedDrivers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPendrelDevice)
};

/** The wall-panel model of the wall-controller family: a wall controller in all
    but its type. */
class VQDPDorinDevice : public VPendrelDevice
{
public:
    using VPendrelDevice::VPendrelDevice;
};
