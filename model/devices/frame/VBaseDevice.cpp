/*
 * Ties a device of the project to at most one physical device and passes queries and commands on
 * to it. Attaching and detaching keep three things in step: the device pointer, the entry in the
 * bound-ID registry and the listener lists of the physical device. Queries answer with a neutral
 * value while nothing is bound, and configuration commands are dropped unless the bound device is
 * Dante-capable. The mapped ID is kept apart from the pointer, so a mapping read from a project
 * can exist before, or without, its device. Much of the rest gives default answers for device
 * kinds that lack a feature.
 */
#include "model/devices/frame/VBaseDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/devices/frame/VBoundDeviceIDs.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VPhysicalDeviceLookup.h"
#include "model/object/VBaseObject.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDeviceGenericParameterID.h"

namespace
{
const char* const defaultImageName = "device_default_png";
const char* const unknownManufacturer = "Unknown";
// Reported as the clock state while no physical device is bound.
constexpr int32_t unknownClockSyncState = 6;
} // namespace

VBaseDevice::VBaseDevice (VPhysicalDeviceFace* device)
{
    vsetAcceptedChildElementNames ({ "SCHEMATIC", "MINI_PANEL", "TOUCH_PANEL", "PC_PANEL", "WEB_SERVER",
                                     "THIRD_PARTY_CONTROL", "SCHEDULER", "MARWEN_PANEL", "EXPANABLE_PANEL" });

    if (device != nullptr)
    {
        // The caller supplies the device, so no lookup takes place. The mapped ID is taken from
        // the device itself, which makes pointer and mapping agree from the start.
        physicalDevice = device;
        vregisterWith (*device);
        mappedDeviceID = device->VgetDeviceID();
    }
}

VBaseDevice::~VBaseDevice()
{
    // The physical device holds plain pointers to this object in its listener lists, so they must
    // be withdrawn before the object is gone.
    vdetach();
}

//==============================================================================
void VBaseDevice::vregisterWith (VPhysicalDeviceFace& device)
{
    // The ID as it is now: the device may have lost its proxy by the time it is left.
    VBoundDeviceIDs::Vremove (boundID);
    // Kept as a copy because `vunregisterFrom` must remove exactly the ID added here. If 42 is
    // added and the device later reports 0, 42 is still the one removed.
    boundID = device.VgetDeviceID();
    VBoundDeviceIDs::Vadd (boundID);
    device.VaddDeviceStatusListener (this);
    // Capability is tested at the moment of binding; these two lists are joined here or not at all
    // for this binding.
    if (device.VisDanteCapable())
    {
        device.VaddDanteDeviceStatusListener (this);
        device.VaddDanteDeviceRefreshListener (this);
    }
}

void VBaseDevice::vunregisterFrom (VPhysicalDeviceFace& device)
{
    VBoundDeviceIDs::Vremove (boundID);
    boundID = 0;
    device.VremoveDeviceStatusListener (this);
    // The Dante lists are left whether or not the device is Dante-capable now: its
    // Dante proxy may have gone since the device was bound, and a face left behind
    // in a list would be called after this device is deleted.
    device.VremoveDanteDeviceStatusListener (this);
    device.VremoveDanteDeviceRefreshListener (this);
}

void VBaseDevice::vdetach()
{
    // Unregistering needs the pointer, so it comes before the reset. A second call finds null and
    // only clears the mapping again, which lets the destructor follow an explicit detach.
    if (physicalDevice != nullptr)
        vunregisterFrom (*physicalDevice);
    physicalDevice = nullptr;
    mappedDeviceID = 0;
}

bool VBaseDevice::VattachPhysicalDevice (uint64_t deviceID)
{
    // An existing binding is given up before the new device is looked up, so a failed lookup then
    // leaves the object unbound and unmapped. With nothing bound, a failed lookup leaves
    // `mappedDeviceID` alone: a mapping of 77 loaded from a project stays 77 while its device is
    // absent.
    if (physicalDevice != nullptr)
        VdetachPhysicalDevice();

    auto* device = VPhysicalDeviceLookup::VgetPhysicalDevice (deviceID);
    if (device == nullptr)
        return false;

    vregisterWith (*device);
    // The mapping records the ID that was asked for, whereas `boundID` holds the one the device
    // reported.
    mappedDeviceID = deviceID;
    physicalDevice = device;
    return true;
}

bool VBaseDevice::VdetachPhysicalDevice()
{
    vdetach();
    return true;
}

void VBaseDevice::VphysicalDeviceDeleted (VPhysicalDeviceFace* device)
{
    // A notice about some other device is ignored. Detaching still calls the remove methods of the
    // device, so the notice has to arrive while the object is alive.
    if (device != nullptr && device == physicalDevice)
        VdetachPhysicalDevice();
}

juce::String VBaseDevice::VgetMappingName (const VPhysicalDeviceFace* device) const
{
    // Only the device bound here has a mapping name; another device, or a cleared mapping, gives
    // an empty string.
    if (device == nullptr || device != physicalDevice || mappedDeviceID == 0)
        return {};
    // The name is that of this project object, not of the physical device. It comes from a base
    // that a derived class may bring along, hence the cast; without that base the name is empty.
    const auto* named = dynamic_cast<const VNamedComponent*> (this);
    return named != nullptr ? named->VgetName() : juce::String();
}

//==============================================================================
void VBaseDevice::vstoreDeviceAddress (const juce::String& text)
{
    addressText = text;
    uint32_t address = 0;
    // The result of the parse is not consulted, and the text is kept as given. The mark goes into
    // every stored value, while `vclearDeviceAddress` writes plain 0, so a stored address of 0 can
    // be told from none.
    VUtility::VparseIPAddress (text, address);
    addressValue = addressSetMark | address;
}

void VBaseDevice::vclearDeviceAddress() noexcept
{
    addressText = {};
    addressValue = 0;
}

bool VBaseDevice::vsaveMappingAttributes (juce::OutputStream& stream, VMappingForm form) const
{
    // No mapping means no attribute. The two forms write the same 64 bits differently: an ID with
    // all bits set becomes -1 in the signed form and 18446744073709551615 in the other.
    if (mappedDeviceID != 0)
    {
        const bool written = form == VMappingForm::signedID
                               ? VXmlAttribute::VwriteInt (stream, "MAPPED_DEVICE_ID", (int64_t) mappedDeviceID)
                               : VXmlAttribute::VwriteUInt (stream, "MAPPED_DEVICE_ID", mappedDeviceID);
        if (! written)
            return false;
    }
    // An empty address counts as success and leaves the attribute out.
    return addressText.isEmpty() || VXmlAttribute::VwriteEscaped (stream, "MAPPED_CONTROL_IP", addressText);
}

void VBaseDevice::vloadMappingAttributes (const juce::XmlElement& element, VMappingForm form)
{
    // Decimal with an optional sign; the bits of a negative text are kept as they are.
    const auto stored = VXmlAttribute::VreadUInt64 (element, "MAPPED_DEVICE_ID");
    // The signed form accepts any bits. The other form keeps only values that are positive when
    // read as signed, so a stored -5 becomes 0, which means unmapped.
    if (form == VMappingForm::signedID)
        mappedDeviceID = stored;
    else
        mappedDeviceID = (int64_t) stored > 0 ? stored : 0;

    const auto address = element.getStringAttribute ("MAPPED_CONTROL_IP");
    // The signed form takes over the text alone, even an empty one, and does not touch
    // `addressValue`. The other form changes text and value together.
    if (form == VMappingForm::signedID)
        addressText = address;
    else if (address.isNotEmpty())
        vstoreDeviceAddress (address);
    else
        vclearDeviceAddress();
}

bool VBaseDevice::VsetDeviceAddress (const juce::String& text)
{
    vstoreDeviceAddress (text);
    return true;
}

bool VBaseDevice::VclearDeviceAddress()
{
    vclearDeviceAddress();
    return true;
}

void VBaseDevice::vsetKeyAttributeList (std::unique_ptr<VDeviceGenericParameterID> list)
{
    // The device takes ownership and the previous list is deleted, so a pointer obtained earlier
    // from `VgetDeviceID` must not be used after this call.
    keyAttributes = std::move (list);
}

//==============================================================================
uint16_t VBaseDevice::VgetDeviceObjectID()                  { return 0; }
juce::String VBaseDevice::VgetPhysicalModel()               { return {}; }
juce::String VBaseDevice::VgetProcessorName()               { return {}; }
// The one capability in this group that defaults to true; the others have to be switched on by a
// device kind that has them.
bool VBaseDevice::VisFixedArchitecture()                    { return true; }
bool VBaseDevice::VhasFixedModules()                        { return false; }
int32_t VBaseDevice::VgetNetworkViewGUIObjectID()           { return genericNetworkViewGUIObjectID; }
bool VBaseDevice::VisDSPDevice()                            { return false; }
bool VBaseDevice::VcanExportDesign()                        { return false; }
bool VBaseDevice::VcanImportDesign()                        { return false; }
bool VBaseDevice::VhasConfigMap()                           { return false; }
bool VBaseDevice::VhasControlMap()                          { return false; }
// Hands out the key attribute list, not a number. It is null until `vsetKeyAttributeList` has
// supplied a list, and the device keeps ownership.
VDeviceGenericParameterID* VBaseDevice::VgetDeviceID()      { return keyAttributes.get(); }
juce::String VBaseDevice::VgetManufacturer()                { return unknownManufacturer; }
int32_t VBaseDevice::VgetDSPType()                          { return 0; }
uint16_t VBaseDevice::VgetMaxAudioIO()                      { return 0; }
uint16_t VBaseDevice::VgetMaxNetworkIO()                    { return 0; }
uint16_t VBaseDevice::VgetMaxLogicIO()                      { return 0; }
uint16_t VBaseDevice::VgetMaxControlIO()                    { return 0; }
uint16_t VBaseDevice::VgetMaxTriggerIO()                    { return 0; }
uint16_t VBaseDevice::VgetMaxReservedIO()                   { return 0; }
uint16_t VBaseDevice::VgetMaxHardwareChannels()             { return 0; }
uint16_t VBaseDevice::VgetHardwareModuleID()                { return 0; }
uint16_t VBaseDevice::VgetMaxCPUChannels()                  { return 0; }
uint16_t VBaseDevice::VgetCPUModuleID()                     { return 0; }
uint16_t VBaseDevice::VgetMaxSystemChannels()               { return 0; }
uint16_t VBaseDevice::VgetSystemModuleID()                  { return 0; }

const juce::OwnedArray<VDeviceParameterDefinition>* VBaseDevice::VgetControlDriverData()
{
    // Null rather than an empty array, so callers have to test the pointer before they iterate.
    return nullptr;
}

juce::String VBaseDevice::VgetModelName()
{
    return physicalDevice != nullptr ? physicalDevice->VgetDeviceModelName() : juce::String();
}

bool VBaseDevice::VisDeviceOnline()
{
    // A mapping alone is not enough: the device must be bound and have a proxy before that proxy
    // is asked for its state.
    return mappedDeviceID != 0 && physicalDevice != nullptr && physicalDevice->VhasDeviceProxy()
        && physicalDevice->VisProxyOnline();
}

bool VBaseDevice::VisDeviceAddressInUse (const juce::String&, juce::String&)
{
    return false;
}

// Leaves both numbers as the caller set them.
void VBaseDevice::VupdateDanteIONamesFromPhysicalDevice (int32_t&, int32_t&) {}

juce::String VBaseDevice::VgetDeviceImageName()
{
    return physicalDevice != nullptr ? physicalDevice->VgetDeviceImageName() : juce::String (defaultImageName);
}

int32_t VBaseDevice::VgetDeviceIOCount (int32_t pointType, int32_t direction)
{
    return physicalDevice != nullptr ? physicalDevice->VgetDeviceIOCount (pointType, direction) : 0;
}

void VBaseDevice::VupdatePanelControlComponents (VDeviceMaps&) {}

bool VBaseDevice::VcompileDeviceDesign (VDeviceMaps&, bool&, juce::String&, bool&, int32_t&, juce::String&, int32_t&)
{
    // Reports success without compiling anything. The reference arguments are not written, so the
    // caller must give them their starting values.
    return true;
}

// This and the next three steps have nothing to do by default and report success, so a caller that
// stops at the first failure carries on. The outputs stay untouched.
bool VBaseDevice::VassignIOBuffers (int32_t&, juce::String&)                  { return true; }
bool VBaseDevice::VmuteDanteTransmitChannels (int32_t&, juce::String&)        { return true; }
bool VBaseDevice::VunmuteDanteTransmitChannels (int32_t&, juce::String&)      { return true; }
bool VBaseDevice::VregenerateCurrentValueLists (int32_t&, juce::String&)      { return true; }

// False here means that no state was read; the output argument is not set.
bool VBaseDevice::VreadFirmwareRunState (const VPhysicalDeviceFace&, int32_t&) const   { return false; }
void VBaseDevice::VsetScheduleOption (bool)                                        {}
void VBaseDevice::VsetControllerOption (bool)                                      {}
bool VBaseDevice::VisScheduleConfigChanged (const juce::String&) const             { return false; }
bool VBaseDevice::VisControllerConfigChanged (const juce::String&) const           { return false; }
bool VBaseDevice::VremoveControlDevice (VBaseObject*)                              { return false; }
void VBaseDevice::VupdateLinkedDSPDevices (const juce::Array<VBaseDevice*>&)       {}
void VBaseDevice::VremapGenericParameterDevices (const std::map<uint16_t, int32_t>&) {}
bool VBaseDevice::VsetDanteIOConfiguration (int32_t, int32_t, int32_t)             { return false; }

bool VBaseDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>&, bool, bool, juce::String&)
{
    return true;
}

//==============================================================================
uint64_t VBaseDevice::VgetPhysicalDeviceID() const
{
    // The ID as the bound device reports it now. It can be 0 while the mapped ID is not, as after
    // loading a project whose device is absent.
    return physicalDevice != nullptr ? physicalDevice->VgetDeviceID() : 0;
}

bool VBaseDevice::VhasDantePhysicalDevice() const
{
    return physicalDevice != nullptr && physicalDevice->VisDanteCapable();
}

juce::String VBaseDevice::VgetPhysicalDeviceName() const
{
    return physicalDevice != nullptr ? physicalDevice->VgetDeviceName() : juce::String();
}

uint64_t VBaseDevice::VgetPhysicalDeviceMac() const
{
    return physicalDevice != nullptr ? physicalDevice->VgetDeviceMac() : 0;
}

bool VBaseDevice::VisDeviceOnlineCached()
{
    // The stored state is refreshed only while a device is bound. After a detach the last answer
    // is repeated: a device last seen online still reads as online here, whereas `VisDeviceOnline`
    // returns false.
    if (physicalDevice != nullptr)
        lastOnlineState = physicalDevice->VisProxyOnline();
    return lastOnlineState;
}

//==============================================================================
VPhysicalDeviceFace* VBaseDevice::vgetDanteDevice() const
{
    // Gate for the configuration and send methods further down. A null result makes them return
    // without a log entry or any sign to the caller.
    return VhasDantePhysicalDevice() ? physicalDevice : nullptr;
}

bool VBaseDevice::vcheckInterface (const char* operation, int32_t interfaceNumber) const
{
    // Interfaces are numbered from 0, so 0 and 1 pass while 2 or -1 is logged under the name of
    // the calling operation and refused.
    if (interfaceNumber == 0 || interfaceNumber == 1)
        return true;
    VUtility::VlogMessageString (1, juce::String ("VBaseDevice->") + operation + ": Invalid interface Number "
                                        + juce::String (interfaceNumber));
    return false;
}

// Common guard of the per-interface getters, which supply their name for the log, a neutral result
// and the member function to call. The device is tested first, so with nothing bound even a wrong
// interface number is not logged. With a device bound, interface 2 is logged and the neutral value
// comes back.
template <typename Result>
Result VBaseDevice::vinterfaceQuery (const char* operation, int32_t interfaceNumber, Result neutral,
                                     Result (VPhysicalDeviceFace::*query) (int32_t) const) const
{
    if (physicalDevice == nullptr || ! vcheckInterface (operation, interfaceNumber))
        return neutral;
    return (physicalDevice->*query) (interfaceNumber);
}

uint32_t VBaseDevice::VgetDanteDeviceIp (int32_t n) const
{
    // The neutral value is spelled with its type because `Result` is deduced from it and from the
    // member function; a plain 0 would deduce `int` and clash with `uint32_t`.
    return vinterfaceQuery ("VgetDanteDeviceIp", n, uint32_t {}, &VPhysicalDeviceFace::VgetDanteDeviceIp);
}

uint32_t VBaseDevice::VgetDanteDeviceSubnetMask (int32_t n) const
{
    return vinterfaceQuery ("VgetDanteDeviceSubnetMask", n, uint32_t {}, &VPhysicalDeviceFace::VgetDanteDeviceSubnetMask);
}

uint32_t VBaseDevice::VgetDanteDeviceGateway (int32_t n) const
{
    return vinterfaceQuery ("VgetDanteDeviceGateway", n, uint32_t {}, &VPhysicalDeviceFace::VgetDanteDeviceGateway);
}

bool VBaseDevice::VgetDanteDeviceDHCP (int32_t n) const
{
    return vinterfaceQuery ("VgetDanteDeviceDHCP", n, false, &VPhysicalDeviceFace::VgetDanteDeviceDHCP);
}

uint64_t VBaseDevice::VgetDanteDeviceMac (int32_t n) const
{
    return vinterfaceQuery ("VgetDanteDeviceMac", n, uint64_t {}, &VPhysicalDeviceFace::VgetDanteDeviceMac);
}

int32_t VBaseDevice::VgetDanteInterfaceSpeed (int32_t n) const
{
    return vinterfaceQuery ("VgetDanteInterfaceSpeed", n, int32_t {}, &VPhysicalDeviceFace::VgetDanteInterfaceSpeed);
}

bool VBaseDevice::VgetDanteInterfaceOnline (int32_t n) const
{
    return vinterfaceQuery ("VgetDanteInterfaceOnline", n, false, &VPhysicalDeviceFace::VgetDanteInterfaceOnline);
}

juce::String VBaseDevice::VgetDanteTransmitChannelName (int32_t channel) const
{
    // The channel and status getters ask whatever device is bound, Dante-capable or not; the
    // capability test applies to the configuration calls.
    return physicalDevice != nullptr ? physicalDevice->VgetDanteTransmitChannelName (channel) : juce::String();
}

juce::String VBaseDevice::VgetDanteTransmitChannelLabel (int32_t channel) const
{
    return physicalDevice != nullptr ? physicalDevice->VgetDanteTransmitChannelLabel (channel) : juce::String();
}

bool VBaseDevice::VgetDanteTransmitChannelMuteState (int32_t channel) const
{
    // Without a device a channel counts as muted, unlike the other yes-or-no queries here, whose
    // neutral answer is false.
    return physicalDevice == nullptr || physicalDevice->VgetDanteTransmitChannelMuteState (channel);
}

juce::String VBaseDevice::VgetDanteReceiveChannelName (int32_t channel) const
{
    return physicalDevice != nullptr ? physicalDevice->VgetDanteReceiveChannelName (channel) : juce::String();
}

uint64_t VBaseDevice::VgetDanteSamplingRate() const
{
    return physicalDevice != nullptr ? physicalDevice->VgetDanteSamplingRate() : 0;
}

uint64_t VBaseDevice::VgetDanteEncoding() const
{
    return physicalDevice != nullptr ? physicalDevice->VgetDanteEncoding() : 0;
}

juce::String VBaseDevice::VgetDanteDeviceName() const
{
    return physicalDevice != nullptr ? physicalDevice->VgetDanteDeviceName() : juce::String();
}

int32_t VBaseDevice::VgetDanteClockSyncState() const
{
    // The neutral answer is the unknown state rather than the 0 that the other numeric queries
    // use.
    return physicalDevice != nullptr ? physicalDevice->VgetDanteClockSyncState() : unknownClockSyncState;
}

void VBaseDevice::VgetDanteUnicastPerformance (uint64_t& latency, uint64_t& framesPerPacket) const
{
    // Both outputs are written in every case, with 0 when nothing is bound.
    latency = physicalDevice != nullptr ? physicalDevice->VgetDanteUnicastLatency() : 0;
    framesPerPacket = physicalDevice != nullptr ? physicalDevice->VgetDanteUnicastFramesPerPacket() : 0;
}

bool VBaseDevice::VgetDantePhysicalDevice (VPhysicalDeviceFace*& device) const
{
    device = nullptr;
    // Stricter than `VhasDantePhysicalDevice`: a Dante-capable device that also has a first-line
    // proxy is refused. The output has been nulled already, so it is never left stale on a false
    // result.
    if (physicalDevice == nullptr || ! physicalDevice->VisDanteCapable() || physicalDevice->VhasFirstLineProxy())
        return false;
    device = physicalDevice;
    return true;
}

//==============================================================================
void VBaseDevice::VconfigDanteUnicastPerformance (uint64_t latency, uint64_t framesPerPacket)
{
    // The pattern of all the forwarding methods from here on: the value is passed to the device
    // unchanged, and nothing is remembered in this object for a device bound later.
    if (auto* device = vgetDanteDevice())
        device->VconfigDeviceUnicastPerformance (latency, framesPerPacket);
}

void VBaseDevice::VsetDanteUpdateFlag (uint8_t flag)
{
    if (auto* device = vgetDanteDevice())
        device->VsetDanteProxyFlag (flag);
}

void VBaseDevice::VconfigSetDanteDeviceName (const juce::String& newName)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigSetDeviceName (newName);
}

void VBaseDevice::VconfigSetDeviceTransmitChannelMute (int32_t channel, bool muted)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigSetDeviceTransmitChannelMute (channel, muted);
}

void VBaseDevice::VconfigSetDeviceTransmitChannelLabel (int32_t channel, const juce::String& label)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigSetDeviceTransmitChannelLabel (channel, label);
}

void VBaseDevice::VconfigSetDeviceReceiveChannelName (int32_t channel, const juce::String& name)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigSetDeviceReceiveChannelName (channel, name);
}

void VBaseDevice::VconfigConnectDeviceReceiveChannel (int32_t channel, const juce::String& transmitChannelName,
                                                      const juce::String& deviceName)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigConnectDeviceReceiveChannel (channel, transmitChannelName, deviceName);
}

void VBaseDevice::VconfigClearDeviceReceiveChannel (int32_t channel)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigClearDeviceReceiveChannel (channel);
}

void VBaseDevice::VconfigDeviceInterfaceStatic (int32_t interfaceNumber, uint32_t address, uint32_t netmask,
                                                uint32_t dns, uint32_t gateway)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigDeviceInterfaceStatic (interfaceNumber, address, netmask, dns, gateway);
}

void VBaseDevice::VconfigDeviceInterfaceDynamic (int32_t interfaceNumber)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigDeviceInterfaceDynamic (interfaceNumber);
}

void VBaseDevice::VconfigDeviceEncodingFormat (uint64_t encoding)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigDeviceEncodingFormat (encoding);
}

void VBaseDevice::VconfigDeviceSamplingRate (uint64_t rate)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigDeviceSamplingRate (rate);
}

void VBaseDevice::VconfigDeviceClockingPerferredMaster (bool preferred)
{
    if (auto* device = vgetDanteDevice())
        device->VconfigDeviceClockingPerferredMaster (preferred);
}

void VBaseDevice::VsendDeviceIfstatClearError()
{
    if (auto* device = vgetDanteDevice())
        device->VsendDeviceIfstatClearError();
}

void VBaseDevice::VsendDeviceIdentify()
{
    if (auto* device = vgetDanteDevice())
        device->VsendDeviceIdentify();
}

void VBaseDevice::VsendDeviceSoftReset()
{
    if (auto* device = vgetDanteDevice())
        device->VsendDeviceSoftReset();
}

//==============================================================================
void VBaseDevice::VgetSchematicDSPSettings (VDSPCompilableComponent*& ioModule, VDSPCompilableComponent*& hardware,
                                            VDSPCompilableComponent*& system, VDSPCompilableComponent*& cpu) const
{
    // All four are nulled first, so a caller can tell by null that there was no schematic. Only
    // the first child is looked at; a schematic at any other position is not found.
    ioModule = hardware = system = cpu = nullptr;
    if (auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (0)))
    {
        // Required by `VgetSystemModules`, but the panel name is not passed on to the caller.
        juce::String panelName;
        schematic->VgetSystemModules (ioModule, hardware, system, cpu, panelName);
    }
}

//==============================================================================
bool VBaseDevice::vbindAfterLoad (bool loaded)
{
    // Runs after the attributes have been read, since it needs the mapped ID. The result of the
    // attach is ignored on purpose of the return value, which reports the load alone: an absent
    // device does not fail the load, and its mapping is kept for the next save.
    if (loaded && vhasBindableMappedID())
        VattachPhysicalDevice (VgetMappedDeviceID());
    return loaded;
}

VBaseContainer* VBaseDevice::vaddChildFromTemplate (VBaseObject* parent, int32_t objectTypeID,
                                                    const juce::String& childTemplate, const char* failureLine)
{
    // The smart pointer owns the new object until it has been filled, so each early return deletes
    // it and leaves the children unchanged. `parent` is only handed to the creation; the object is
    // added to this device.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (objectTypeID, parent, nullptr));
    auto* child = dynamic_cast<VBaseContainer*> (object.get());
    // A null `child` covers both a failed creation and an object that is not a container. The
    // order matters: the template is loaded only into a valid container and only if there is one
    // to load.
    if (child == nullptr || childTemplate.isEmpty() || ! child->VloadContainerXMLFromResource (childTemplate))
    {
        VUtility::VlogMessage (1, failureLine);
        return nullptr;
    }
    // Ownership passes to the child list here, so the returned pointer is for use only and must
    // not be deleted by the caller.
    VaddChild (object.release());
    return child;
}
