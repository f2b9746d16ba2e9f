#pragma once

#include "compiler/data/VBorelinePanelConfig.h"
#include "model/devices/frame/VMarwenBaseDevice.h"

#include <map>

class VControlPanelPage;

/**
    A first-line touch-screen control device (`MARWEN_CONTROL_DEVICE`): the touch
    panels of the first product line and the touch-screen controller. Its children
    are the panel pages the user designs (`MARWEN_PANEL`); it keeps the passwords and
    access settings the touch screen enforces, the Lua drivers its panels use and the
    DSP devices they control with the design hash of each. A first-line DSP device may
    hold one as its own project controller.

    The three passwords are user data stored as escaped attribute text; a device file
    or panel export that carries one (the device's or a page's) is written owner-only. The driver list and the linked DSP device
    list with its hashes are derived from the panels before compiling and loading and
    are not copied by a clone. Loading reads exactly the listed entries, so loading
    twice leaves no duplicates.

    The pages are found among the children by their `VControlPanelPage` face. Going
    online it compiles only for a first-line touch unit (a touch panel or a touch
    controller) and loads its device file by remote command 19 (see
    `VControlDeviceDesign`). Message thread only.
*/
class VMarwenControlDevice : public VMarwenBaseDevice
{
public:
    static constexpr int32_t pageTypeID = 130020;
    static constexpr int32_t pageEditorTypeID = 220011;
    static constexpr int32_t accessTimeoutNotSet = -1;
    static constexpr int deviceFileType = 3;
    static constexpr const char* deviceFileName = "PanelDevice.xml";

    // Property rows.
    enum PropertyRow
    {
        passwordRow = 69,
        loadPasswordRow = 173,
        accessPasswordRow = 174,
        accessTimeoutRow = 175,
        screenMenuRow = 200
    };

    explicit VMarwenControlDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VMarwenControlDevice() override;

    uint32_t VgetCapabilities() const noexcept override
    {
        return VDeviceCapability::lineProtocol | VDeviceCapability::controlDevice;
    }

    //==============================================================================
    // Component

    /** Passwords empty, time-out -1, screen menu on; then the base initialisation. */
    void VobjectInitialize() override;
    /** The card-device clone, then passwords, time-out and screen menu (not the lists). */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<MARWEN_CONTROL_DEVICE", the card-device body, the end tag. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The base rows, then 69, 173, 174, 175 and 200. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Base device

    /** Editor kind 1; one page editor per page in display order 0, 1, 2 ... (a gap
        in the order hides the pages after it); true. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** The page "Page 1"; false, logged, when it cannot be created. */
    bool VcreateDefaultChild() override;
    /** It is the container of its own panel pages. */
    bool VisControlPanelDevice() const override { return true; }
    void VupdatePanelControlComponents (VDeviceMaps& maps) override;
    /** Ready when mapped and bound to a first-line touch unit (attention 1 for
        another kind); the panels take the maps (false when one refuses); the
        installed-driver list is rebuilt. */
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    /** Nothing to assign: true, the outputs untouched. */
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override;
    /** Writes the device file to "<mapped ID>temp_MarwenControlDevice.xml", hands it
        with the generic protocols (and, to a touch controller, the driver text) to
        the unit (command 19); then the Dante part of the first-line base. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

    //==============================================================================
    // Panels

    /** Every page in child order takes the maps; false at the first refusal. */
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
    /** Empties the DSP device list and its hashes, then collects the panels' DSP devices. */
    void VrebuildLinkedDSPDevices();
    /** Rebuilds the list, then gives each linked DSP device the netlist hash of the
        first first-line DSP device among `devices` bound to it (empty without one). */
    void VupdateLinkedDSPDevices (const juce::Array<VBaseDevice*>& devices) override;
    void VupdateDSPParameterDevice (uint16_t permID, uint64_t deviceID);
    const juce::Array<uint64_t>& VgetLinkedDSPDevices() const noexcept { return linkedDSPDevices; }
    const juce::StringArray& VgetDSPHashes() const noexcept     { return dspHashes; }

    //==============================================================================
    // Settings

    const juce::String& VgetPassword() const noexcept           { return settings.password; }
    const juce::String& VgetLoadPassword() const noexcept       { return settings.loadPassword; }
    const juce::String& VgetAccessPassword() const noexcept     { return settings.accessPassword; }
    int32_t VgetAccessTimeout() const noexcept                  { return settings.accessTimeout; }
    bool VisScreenMenuOn() const noexcept                       { return settings.screenMenu; }
    /** True when any of the three passwords is set or a page holds one. */
    bool VhasPasswords() const;

    //==============================================================================
    // Device files

    /** Writes the device file (envelope type 3, the device element) onto the target
        through a temporary file; owner-only when it carries a password. On success
        the device and its children are marked unmodified. */
    bool VsaveMarwenControlDeviceXML (const juce::File& target);
    /** Loads the device from the first `MARWEN_CONTROL_DEVICE` of a device file. */
    bool VloadMarwenControlDeviceXML (const juce::File& file);
    /** Writes the panels alone (envelope type 3, the pages and the editing attributes)
        onto the destination through a temporary file. */
    bool VexportUniversalControlDesign (const juce::File& destination) override;
    /** Command 19 to a first-line touch unit: the configuration and the name to a
        touch panel, with the driver text between them to a touch controller;
        message 75 when the unit refuses. Needs no device: the second line's console
        device loads its touch-screen panels with it too. */
    static bool VloadPanelConfigToDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                          VBorelinePanelConfig* configuration,
                                          juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                          const juce::String& installedDrivers, juce::String& message);

private:
    juce::Array<VControlPanelPage*> vgetPages() const;
    bool visOwnChild (const VBaseObject* child) const;

    VBorelinePanelConfig::Ptr panelConfig;
    /** The device's own settings, reset and copied as one. */
    struct Settings
    {
        juce::String password, loadPassword, accessPassword;
        int32_t accessTimeout = accessTimeoutNotSet;
        bool screenMenu = true;
    };
    Settings settings;
    juce::Array<int32_t> installedDrivers;
    juce::Array<uint64_t> linkedDSPDevices;
    juce::StringArray dspHashes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenControlDevice)
};
