#pragma once

#include "compiler/VCompileDevice.h"
#include "model/containers/VBaseContainer.h"
#include "model/devices/frame/VPhysicalDanteDeviceStatusListener.h"
#include "model/devices/frame/VPhysicalDeviceStatusListener.h"
#include "model/identity/VDeviceFamily.h"
#include "model/system/VLinkSourceDevice.h"

#include <map>
#include <memory>

class VBaseObject;
class VDSPCompilableComponent;
class VDeviceGenericParameterID;
class VDeviceParameterDefinition;
class VDanteConnectionListener;
class VDanteDetailListener;
class VPhysicalDeviceFace;
struct VDeviceMaps;

/**
    The base of every object that stands for one device in a project: processors and
    controllers of both product lines, wall panels, Dante devices, third-party
    devices and the devices of the Dante connection view.

    It is a container whose children are the device's schematics, panels, scheduler,
    web-server and third-party-control containers. It binds to one physical device
    by its 64-bit device ID and registers itself as that device's status listener
    and, when the device is Dante-capable, as its Dante status and Dante refresh
    listener; each face is registered once. It keeps the control address the user
    gave and forwards Dante queries and commands to the bound physical device. It
    declares, as virtual operations, what the project, the compiler, the editors
    and the network view ask of a device; the answers here are the neutral ones and
    the device classes override them from their definitions.

    A concrete device class derives first from a component class and then from this
    one; the component part is the object's identity towards the factory, the
    containers and the views. Both classes offer a `VgetManufacturer`: call the one
    of the face you mean (`VBaseDevice::VgetManufacturer` is the device's answer).

    The physical device is not owned. It tells the device with `VphysicalDeviceDeleted`
    before it goes, and the device then lets go of it, so the device never keeps a
    pointer to a deleted physical device. The key-attribute list is owned.
    Message thread only; no lock.
*/
class VBaseDevice : public VBaseContainer,
                    public VPhysicalDeviceStatusListener,
                    public VPhysicalDanteDeviceStatusListener,
                    public VCompileDevice,
                    public VLinkSourceDevice
{
public:
    /** The high word of an address value whenever an address is set. */
    static constexpr uint64_t addressSetMark = 0x0F00000000000000ull;
    static constexpr int32_t genericNetworkViewGUIObjectID = 410000;

    /** With a physical device the device is bound to it from the start (nothing is
        marked modified). */
    explicit VBaseDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    /** Lets go of the physical device (no modified mark), then frees what it owns. */
    ~VBaseDevice() override;

    //==============================================================================
    // Device operations

    /** The device's object ID (`COMP_ID`); 0 here. */
    virtual uint16_t VgetDeviceObjectID();
    /** The model text of the bound physical device's identity; empty without one. */
    virtual juce::String VgetModelName();
    virtual juce::String VgetPhysicalModel();
    juce::String VgetProcessorName() override;
    /** True here. */
    virtual bool VisFixedArchitecture();
    virtual bool VhasFixedModules();
    /** Mapped, bound, the physical device has a proxy and the proxy is online. */
    virtual bool VisDeviceOnline();
    /** Whether this device already uses the control address; the message says so. */
    virtual bool VisDeviceAddressInUse (const juce::String& addressText, juce::String& message);
    /** 410000 here. */
    virtual int32_t VgetNetworkViewGUIObjectID();

    /** Lets go of a bound physical device first; then binds to the one the look-up
        finds for the ID. False when there is none: the device stays unbound. */
    virtual bool VattachPhysicalDevice (uint64_t deviceID);
    /** Leaves the physical device's lists; unmapped afterwards. The address stays. */
    virtual bool VdetachPhysicalDevice();
    /** Stores the text unchanged; the address value becomes the parsed address
        (0 when the text is not a dotted address) with the set mark in its high word. */
    virtual bool VsetDeviceAddress (const juce::String& addressText);
    /** Empty text, value 0. */
    virtual bool VclearDeviceAddress();

    virtual bool VisDSPDevice();
    virtual bool VcanExportDesign();
    virtual bool VcanImportDesign();
    /** Whether the device takes part in going online as a mapped device. */
    virtual bool VhasConfigMap();
    /** Whether the device is controlled through its control address. */
    virtual bool VhasControlMap();
    /** The typed key attributes of a device driven by a protocol or driver; may be null. */
    virtual VDeviceGenericParameterID* VgetDeviceID();
    /** The parameter definitions of the device's control driver; null here. */
    virtual const juce::OwnedArray<VDeviceParameterDefinition>* VgetControlDriverData();
    /** Copies the Dante channel names into the device's network-audio points; nothing here. */
    virtual void VupdateDanteIONamesFromPhysicalDevice (int32_t& receiveChannels, int32_t& transmitChannels);
    /** "Unknown" here. */
    virtual juce::String VgetManufacturer();
    /** The bound physical device's image; "device_default_png" without one. */
    virtual juce::String VgetDeviceImageName();
    virtual int32_t VgetDSPType();

    // What the editors ask of a device instead of testing its class; the neutral
    // answers here.

    /** Gives a new device what its definition gives it (IO points, default children)
        before it is first placed in a project; nothing here. */
    virtual void VprepareNewDevice() {}
    /** The definition's series model names a device of it may map to; none here. */
    virtual juce::StringArray VgetSeriesModels() const { return {}; }
    /** The device is edited as the parameter panel of its schematic's control module. */
    virtual bool VeditsThroughControlModule() const { return false; }
    /** The device's editor is the panel of the control pages it supplies. */
    virtual bool VsuppliesControlPages() const { return false; }
    /** The container of the device's CAN-bus controller; null for the kinds without one. */
    virtual VBaseObject* VgetCANControllerContainer() const { return nullptr; }
    /** The first line's control device (the container of its own panel pages), the
        processors that may hold one, and the one a processor holds (or null). */
    virtual bool VisControlPanelDevice() const { return false; }
    virtual bool VhostsControlDevice() const { return false; }
    virtual VBaseDevice* VgetHostedControlDevice() const { return nullptr; }
    /** A processor's links to the control devices it drives: whether the device is
        linked, linking one, and the object IDs of the linked ones; false, nothing
        linked and none for the kinds that link none. */
    virtual bool VisControlDeviceLinked (const VBaseDevice* /*device*/) const { return false; }
    virtual bool VaddControlDevice (VBaseObject* /*device*/) { return false; }
    virtual juce::Array<uint16_t> VgetLinkedControlDeviceIDs() const { return {}; }
    /** A control device writes its panel pages as a universal control design; false
        (nothing written) for the kinds without panel pages. */
    virtual bool VexportUniversalControlDesign (const juce::File& /*destination*/) { return false; }
    /** One value of the device's identity table (the Dante identifiers in row 2); 0
        (unknown) for the kinds without one. */
    virtual uint64_t VgetIdentityValue (int32_t /*row*/, int32_t /*column*/) const { return 0; }
    /** The bound physical device's IO count of the point type and direction; 0 without one. */
    virtual int32_t VgetDeviceIOCount (int32_t pointType, int32_t direction);

    // IO-buffer ranges and processor modules (read by the compiler); 0 here.
    uint16_t VgetMaxAudioIO() override;
    uint16_t VgetMaxNetworkIO() override;
    uint16_t VgetMaxLogicIO() override;
    uint16_t VgetMaxControlIO() override;
    uint16_t VgetMaxTriggerIO() override;
    uint16_t VgetMaxReservedIO() override;
    virtual uint16_t VgetMaxHardwareChannels();
    virtual uint16_t VgetHardwareModuleID();
    virtual uint16_t VgetMaxCPUChannels();
    virtual uint16_t VgetCPUModuleID();
    virtual uint16_t VgetMaxSystemChannels();
    virtual uint16_t VgetSystemModuleID();

    /** What the device's first child, when it is a DSP schematic, says about its
        processor: its first IO module of object type 3 (the control module of a
        wall-panel unit), its hardware, system and CPU modules; each none when
        missing, all none without a schematic. The editor opens a simple device's
        parameter panel through it. */
    void VgetSchematicDSPSettings (VDSPCompilableComponent*& ioModule, VDSPCompilableComponent*& hardware,
                                   VDSPCompilableComponent*& system, VDSPCompilableComponent*& cpu) const;

    /** Called on every device while the project is saved; nothing here. */
    virtual void VupdatePanelControlComponents (VDeviceMaps& maps);
    /** The device's line of the go-online list; true with nothing filled here. */
    virtual bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                                       int32_t& stateCode, juce::String& message, int32_t& attention);
    /** Assigns the IO-buffer IDs of the device's schematics; true here. */
    virtual bool VassignIOBuffers (int32_t& attention, juce::String& message);
    virtual bool VmuteDanteTransmitChannels (int32_t& attention, juce::String& message);
    /** Writes the device's design to the device when the project is loaded; a device
        that starts a load appends its physical device to the list. True here. */
    virtual bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                             bool skipDante, juce::String& message);
    virtual bool VunmuteDanteTransmitChannels (int32_t& attention, juce::String& message);
    virtual bool VregenerateCurrentValueLists (int32_t& attention, juce::String& message);

    //==============================================================================
    // What callers ask instead of testing the device's class. The answers here are
    // the neutral ones; the family classes override them.

    /** The device's capability bits (`VDeviceCapability`, as the family table's kind
        rows give them for the kind the device stands for); 0 here. */
    virtual uint32_t VgetCapabilities() const noexcept          { return 0; }
    /** Whether the device has every one of the bits. */
    bool VhasCapability (uint32_t bits) const noexcept          { return (VgetCapabilities() & bits) == bits; }

    /** The name the go-online list shows for the device; empty here. */
    virtual juce::String VgetCompileListName() const            { return {}; }
    /** The firmware run state the go-online check reads for the device from its bound
        unit; false (no firmware or password check) here. */
    virtual bool VreadFirmwareRunState (const VPhysicalDeviceFace& unit, int32_t& runState) const;

    // The scheduler and controller roles a project hands to one processor each, and
    // the control devices linked to a processor: none, false or nothing here.
    virtual bool VhasScheduleOption() const noexcept            { return false; }
    virtual bool VhasControllerOption() const noexcept          { return false; }
    virtual void VsetScheduleOption (bool on);
    virtual void VsetControllerOption (bool on);
    /** Whether the device's definition offers the role. */
    virtual bool VoffersScheduleOption() const                  { return false; }
    virtual bool VoffersControllerOption() const                { return false; }
    /** Whether the device was made by the user and not yet loaded or copied. */
    virtual bool VisNewDevice() const noexcept                  { return false; }
    virtual bool VisScheduleConfigChanged (const juce::String& configHash) const;
    virtual bool VisControllerConfigChanged (const juce::String& configHash) const;
    /** Drops the control device from the processor's links; false when it was none. */
    virtual bool VremoveControlDevice (VBaseObject* device);
    virtual void VresolveLinkedControlDevices()                 {}
    /** The hash of the compiled netlist; empty until a design was compiled. */
    virtual juce::String VgetCompiledNetlistHash() const        { return {}; }
    /** A control device learns the compiled designs of the processors it drives. */
    virtual void VupdateLinkedDSPDevices (const juce::Array<VBaseDevice*>& devices);
    /** A controlling device's generic parameters follow their devices to new drivers. */
    virtual void VremapGenericParameterDevices (const std::map<uint16_t, int32_t>& driverIDs);
    /** A Dante device takes the channel counts of its unit; false (nothing) here. */
    virtual bool VsetDanteIOConfiguration (int32_t interfaceCount, int32_t receiveCount, int32_t transmitCount);
    /** The listeners of a device that relays its unit's Dante channel events and detail
        refreshes (capability `danteConnectionDetail`); the other kinds relay none and
        keep nothing. */
    virtual void VaddDanteConnectionListener (VDanteConnectionListener* /*listener*/) {}
    virtual void VremoveDanteConnectionListener (VDanteConnectionListener* /*listener*/) {}
    virtual void VaddDanteDetailListener (VDanteDetailListener* /*listener*/) {}
    virtual void VremoveDanteDetailListener (VDanteDetailListener* /*listener*/) {}
    /** The text the Dante connection view shows for such a device (its Dante name, for
        some devices followed by a line with its own name); empty here. */
    virtual juce::String VgetDanteDisplayText() const { return {}; }

    //==============================================================================
    // Status listener face

    /** The bound physical device going away unbinds the device (virtually); another
        device's notice changes nothing. */
    void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override;
    /** Its name, when it is bound to `device`. */
    juce::String VgetMappingName (const VPhysicalDeviceFace* device) const override;

    //==============================================================================
    // Binding and address

    uint64_t VgetMappedDeviceID() const noexcept override       { return mappedDeviceID; }
    /** The bound physical device, or nullptr. */
    VPhysicalDeviceFace* VgetBoundPhysicalDevice() const noexcept { return physicalDevice; }
    /** The 64-bit ID of the bound physical device's proxy; 0 without either. */
    uint64_t VgetPhysicalDeviceID() const;
    /** Mapped and a physical device bound. */
    bool VisBoundToPhysicalDevice() const noexcept              { return mappedDeviceID != 0 && physicalDevice != nullptr; }
    /** A physical device is bound and it is Dante-capable. */
    bool VhasDantePhysicalDevice() const;
    /** `NAME` of the bound physical device's identity; empty without one. */
    juce::String VgetPhysicalDeviceName() const;
    /** The MAC of the bound physical device's proxy; 0 without one. */
    uint64_t VgetPhysicalDeviceMac() const;

    const juce::String& VgetDeviceAddress() const noexcept      { return addressText; }
    bool VhasDeviceAddressText() const noexcept                 { return addressText.isNotEmpty(); }
    uint64_t VgetDeviceAddressValue() const noexcept            { return addressValue; }

    /** With a bound physical device its proxy's online flag (false without a proxy),
        remembered; without one the flag remembered last. */
    bool VisDeviceOnlineCached();

    //==============================================================================
    // Dante forwarders. Queries give the bound physical device's answer, else 0,
    // false or empty (the transmit mute state true, the clock state 6). An interface
    // number other than 0 or 1 is logged once a device is bound and gives 0.
    // Commands reach only a Dante-capable physical device.

    uint32_t VgetDanteDeviceIp (int32_t interfaceNumber) const;
    uint32_t VgetDanteDeviceSubnetMask (int32_t interfaceNumber) const;
    uint32_t VgetDanteDeviceGateway (int32_t interfaceNumber) const;
    bool VgetDanteDeviceDHCP (int32_t interfaceNumber) const;
    uint64_t VgetDanteDeviceMac (int32_t interfaceNumber) const;
    int32_t VgetDanteInterfaceSpeed (int32_t interfaceNumber) const;
    bool VgetDanteInterfaceOnline (int32_t interfaceNumber) const;

    juce::String VgetDanteTransmitChannelName (int32_t channel) const;
    juce::String VgetDanteTransmitChannelLabel (int32_t channel) const;
    bool VgetDanteTransmitChannelMuteState (int32_t channel) const;
    juce::String VgetDanteReceiveChannelName (int32_t channel) const;

    uint64_t VgetDanteSamplingRate() const;
    uint64_t VgetDanteEncoding() const;
    juce::String VgetDanteDeviceName() const override;
    int32_t VgetDanteClockSyncState() const;
    /** The Dante proxy's unicast latency and frames per packet (0 and 0 without one). */
    void VgetDanteUnicastPerformance (uint64_t& latency, uint64_t& framesPerPacket) const;

    void VconfigDanteUnicastPerformance (uint64_t latency, uint64_t framesPerPacket);
    void VsetDanteUpdateFlag (uint8_t flag);
    void VconfigSetDanteDeviceName (const juce::String& newName);
    void VconfigSetDeviceTransmitChannelMute (int32_t channel, bool muted);
    void VconfigSetDeviceTransmitChannelLabel (int32_t channel, const juce::String& label);
    void VconfigSetDeviceReceiveChannelName (int32_t channel, const juce::String& name);
    void VconfigConnectDeviceReceiveChannel (int32_t channel, const juce::String& transmitChannelName,
                                             const juce::String& deviceName);
    void VconfigClearDeviceReceiveChannel (int32_t channel);
    void VconfigDeviceInterfaceStatic (int32_t interfaceNumber, uint32_t address, uint32_t netmask, uint32_t dns,
                                       uint32_t gateway);
    void VconfigDeviceInterfaceDynamic (int32_t interfaceNumber);
    void VconfigDeviceEncodingFormat (uint64_t encoding);
    void VconfigDeviceSamplingRate (uint64_t rate);
    void VconfigDeviceClockingPerferredMaster (bool preferred);
    void VsendDeviceIfstatClearError();
    void VsendDeviceIdentify();
    void VsendDeviceSoftReset();

    /** The bound physical device when it is Dante-capable and its proxy is not a
        first-line proxy; nullptr and false otherwise. */
    bool VgetDantePhysicalDevice (VPhysicalDeviceFace*& device) const;

    //==============================================================================
    /** The first child of the class, or nullptr (the schematic, scheduler, web-server
        and third-party-control containers are found this way). */
    template <class ChildClass>
    ChildClass* VgetFirstChildOfClass() const
    {
        for (int i = 0; i < VgetChildCount(); ++i)
            if (auto* child = dynamic_cast<ChildClass*> (VgetChild (i)))
                return child;
        return nullptr;
    }

protected:
    /** The physical device to which Dante commands go: the bound one when it is
        Dante-capable, else nullptr. */
    VPhysicalDeviceFace* vgetDanteDevice() const;

    /** The binding and address as a load restores them, without any side effect. */
    void vsetMappedDeviceID (uint64_t id) noexcept              { mappedDeviceID = id; }
    void vstoreDeviceAddress (const juce::String& text);
    void vclearDeviceAddress() noexcept;

    /** How a device class keeps its binding (`MAPPED_DEVICE_ID`, `MAPPED_CONTROL_IP`)
        in its XML. Each attribute is written only when set. */
    enum class VMappingForm
    {
        /** The ID written unsigned; a stored ID of 0 or below loads as unmapped. The
            loaded address text also sets the address value. */
        positiveID,
        /** The ID written as a signed number and kept as read, so a negative ID
            survives a load and a save unchanged (and is never bound). The loaded
            address text leaves the address value alone. */
        signedID
    };

    /** Writes the two binding attributes in the class's form; false when a write fails. */
    bool vsaveMappingAttributes (juce::OutputStream& stream, VMappingForm form) const;
    /** Reads the two binding attributes in the class's form; missing ones give an
        unmapped ID and an empty address text. No bind, no modified mark. */
    void vloadMappingAttributes (const juce::XmlElement& element, VMappingForm form);
    /** The mapped ID names a physical device worth looking for: above 0 as a signed number. */
    bool vhasBindableMappedID() const noexcept                  { return (int64_t) mappedDeviceID > 0; }

    /** Takes ownership of the device's key-attribute list. */
    void vsetKeyAttributeList (std::unique_ptr<VDeviceGenericParameterID> list);

    /** After the component's load (`loaded`): binds to the mapped physical device when
        the mapped ID is bindable. Answers `loaded`. */
    bool vbindAfterLoad (bool loaded);
    /** A child of the object type under `parent`, loaded from the template resource
        and added to the device; nullptr, logged with the failure line and nothing
        added, when it cannot be made, the template is empty or does not load. */
    VBaseContainer* vaddChildFromTemplate (VBaseObject* parent, int32_t objectTypeID, const juce::String& childTemplate,
                                           const char* failureLine);

private:
    void vregisterWith (VPhysicalDeviceFace& device);
    void vunregisterFrom (VPhysicalDeviceFace& device);
    void vdetach();
    /** False (logged) for an interface number other than 0 or 1 with a device bound. */
    bool vcheckInterface (const char* operation, int32_t interfaceNumber) const;
    /** An interface query of the bound device; the neutral value without one or for a
        bad interface number. */
    template <typename Result>
    Result vinterfaceQuery (const char* operation, int32_t interfaceNumber, Result neutral,
                            Result (VPhysicalDeviceFace::*query) (int32_t) const) const;

    uint64_t mappedDeviceID = 0;
    uint64_t boundID = 0;   ///< the ID given to `VBoundDeviceIDs` while bound
    VPhysicalDeviceFace* physicalDevice = nullptr;
    juce::String addressText;
    uint64_t addressValue = 0;
    std::unique_ptr<VDeviceGenericParameterID> keyAttributes;
    bool lastOnlineState = false;

    JUCE_DECLARE_NON_COPYABLE (VBaseDevice)
};
