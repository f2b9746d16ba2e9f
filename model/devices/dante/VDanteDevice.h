#pragma once

#include "model/devices/frame/VMarwenBaseDevice.h"

/**
    A Dante device placed in a project (`DANTE_DEVICE`, object types 900001 to
    900006, 950000 to 1999999 and the first-line rows that name it): a device of
    another maker on the Dante network, or a device the user drives through a
    user-defined protocol or a Lua driver. New ones are 250 x 120.

    - Its Dante points follow the bound physical device's channel counts (a custom
      master card with the receive channels as Dante inputs, the transmit channels as
      Dante outputs and the interfaces as network inputs; counts outside 0 to 256
      are brought into that range).
    - Its default children are the control pages its definition names: the
      third-party control screen file `CHILD` (a built-in resource of that name
      first), or the `LUA_PANEL` elements of its Lua driver's cache file.
    - Its key attributes (`DEV_ATTR`) come from the device parameters of its
      protocol (`CTL_DRIVER_TYPE` 0) or the configuration parameters of its Lua
      driver (type 1), both named by `CTL_PCOL`; a list that cannot be read fails the
      load.
    - When the project is loaded to the devices it registers its protocol or driver
      for its control address through the project that holds it.
    - Without a configuration map it counts as online.

    The run-time control panel is one control display (object type 215000) per
    first-line panel page, in display order up to the first gap.
    Message thread only.
*/
class VDanteDevice : public VMarwenBaseDevice
{
public:
    static constexpr int32_t networkViewGUIObjectID = 410007;
    static constexpr int32_t controlDisplayTypeID = 215000;
    static constexpr int32_t noProtocol = 9999999;
    /** `CTL_DRIVER_TYPE` of a device driven by a Lua driver. */
    static constexpr int32_t luaDriverType = 1;
    /** `CTL_DRIVER_TYPE` of a device driven by a user-defined protocol. */
    static constexpr int32_t genericProtocolType = 0;

    explicit VDanteDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VDanteDevice() override;

    uint32_t VgetCapabilities() const noexcept override         { return VDeviceCapability::danteDevice; }

    //==============================================================================
    // Component

    /** The base device's initialisation; the master card's Dante counts are shown. */
    void VobjectInitialize() override;
    /** The base device's load; then the `DEV_ATTR` list when the device has one
        (its result is the load's). */
    bool VloadXML (const juce::XmlElement& element) override;
    /** "\n<DANTE_DEVICE", the card device's content, the `DEV_ATTR` list when there
        is one, "\n</DANTE_DEVICE>"; false at the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    /** Replaces the master card by a custom one of `receiveCount` Dante inputs,
        `transmitCount` Dante outputs and `interfaceCount` network inputs; a negative
        interface count takes the bound physical device's (0 without one). */
    bool VsetDanteIOConfiguration (int32_t interfaceCount, int32_t receiveCount, int32_t transmitCount) override;

    //==============================================================================
    // Base device

    /** One control display per first-line panel page in display order 0, 1, 2 ...
        up to the first gap, with the page names; true. */
    bool VcreateObjectControlPanel (VBaseObject* panelParent, juce::Array<VBaseObject*>& panels,
                                    juce::StringArray& names) override;
    /** The control pages the definition names (see the class comment); true when a
        page was added. Failures are logged and keep the pages added before. */
    bool VcreateDefaultChild() override;
    /** Its editor is the panel of its control pages. */
    bool VsuppliesControlPages() const override { return true; }
    /** Only first-line panel pages are children of the device: another object is
        logged and deleted (see `VDevicePanelPages::VacceptPageChild`). */
    void VaddChild (VBaseObject* child) override;
    /** True without a configuration map, else the base rule. */
    bool VisDeviceOnline() override;
    int32_t VgetNetworkViewGUIObjectID() override;
    /** The key-attribute list, created on first use from the protocol or driver. */
    VDeviceGenericParameterID* VgetDeviceID() override;
    /** The parameter definitions of the protocol or driver; null without one. */
    const juce::OwnedArray<VDeviceParameterDefinition>* VgetControlDriverData() override;
    /** The first-line steps; then, with a control map and a control address, the
        registration of the protocol or driver for the address. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

    //==============================================================================
    // Dante status

    /** The new counts become the device's Dante points; a change message follows. */
    void VdanteChannelCountChanged (int32_t receiveChannels, int32_t transmitChannels) override;

    /** One value of the device's identity table; row 2 holds the Dante manufacturer
        (column 0) and model (column 1) identifiers, which pick the Dante devices the
        device may be mapped to; every other value is 0 (unknown). */
    uint64_t VgetIdentityValue (int32_t row, int32_t column) const override;
    /** Binds the physical device; a Dante one that reports its identifiers gives
        them to the device (kept in the project as `DANTE_MANUFACTURER_ID` and
        `DANTE_MODEL_ID`). A device without identifiers may map to any Dante device. */
    bool VattachPhysicalDevice (uint64_t deviceID) override;
    bool VhasDanteIdentifiers() const noexcept { return danteManufacturerID != 0 && danteModelID != 0; }
    void VsetDanteIdentifiers (uint64_t manufacturerID, uint64_t modelID) noexcept
    {
        danteManufacturerID = manufacturerID;
        danteModelID = modelID;
    }

    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

protected:
    /** Builds the control display of one page (the factory, with the page as
        context); null when none is built. */
    virtual VBaseObject* vcreateControlDisplay (VBaseObject* panelParent, VBaseObject* page);

    /** Gives the device a custom master card of these input and output counts (no
        in-out points), each brought into 0 to 256 first (logged when it was not). */
    bool vsetMasterCounts (VDeviceIOCard::Counts inputs, VDeviceIOCard::Counts outputs);

private:
    uint64_t danteManufacturerID = 0, danteModelID = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDevice)
};
