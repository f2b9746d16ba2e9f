// What the product physical devices answer of their proxies and identities (cards,
// design hashes, resources), the device log operations and the wall-panel I/O
// settings that go to the device at once.
#include "devices/physical/VBorelinePhysicalDevice.h"

#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"

//==============================================================================
// Second line

juce::String VBorelinePhysicalDevice::VgetManufacturer() const
{
    // Both steps can come up empty: the device may have no line proxy, and a line proxy may hold
    // no definition yet. Either case ends in the default name below.
    auto* line = vgetLineProxy();
    const auto definition = line != nullptr ? line->VgetDeviceDefinitionCache() : nullptr;
    // The default stands in for a missing definition only. A definition whose manufacturer text is
    // empty is returned as it is.
    return definition != nullptr ? definition->VgetManufacturer() : juce::String ("Pelora");
}

namespace
{
/** A Dante value of the attached Dante proxy, else of the line proxy's first interface. */
template <typename Value, typename FromDante, typename FromLine>
Value physicalDanteValue (const VDanteDeviceProxy* dante, const VBorelineDeviceProxy* line, Value fallback,
                          FromDante&& fromDante, FromLine&& fromLine)
{
    // An attached Dante proxy decides alone. Its answer is returned even when it is 0 or false, so
    // the line proxy is no second try for a value the Dante proxy lacks.
    if (dante != nullptr)
        return fromDante();
    // The fallback alone fixes the return type, which is why callers pass 0u for addresses and
    // false for the DHCP flag; both readers' results are converted to that type.
    return line != nullptr ? fromLine (*line) : fallback;
}
} // namespace

// The index n matters only with an attached Dante proxy. The line proxy is read at interface 0
// whatever n is, so without a Dante proxy n = 1 gives the same address as n = 0.
uint32_t VBorelinePhysicalDevice::VgetDanteDeviceIp (int32_t n) const
{
    // The base class must be named here. An unqualified call inside the lambda would find this
    // same method and recurse without end.
    return physicalDanteValue (danteProxy, vgetLineProxy(), 0u, [&] { return VPhysicalDevice::VgetDanteDeviceIp (n); },
                               [] (auto& line) { return line.VgetDanteIP (0); });
}

// Picks its source exactly as the address does, so address, mask and gateway describe one
// interface of one proxy. A result of 0 also covers a device with neither proxy.
uint32_t VBorelinePhysicalDevice::VgetDanteDeviceSubnetMask (int32_t n) const
{
    return physicalDanteValue (danteProxy, vgetLineProxy(), 0u, [&] { return VPhysicalDevice::VgetDanteDeviceSubnetMask (n); },
                               [] (auto& line) { return line.VgetDanteSubnet (0); });
}

uint32_t VBorelinePhysicalDevice::VgetDanteDeviceGateway (int32_t n) const
{
    return physicalDanteValue (danteProxy, vgetLineProxy(), 0u, [&] { return VPhysicalDevice::VgetDanteDeviceGateway (n); },
                               [] (auto& line) { return line.VgetDanteGateway (0); });
}

// False has two meanings: the proxy asked reports no DHCP, or there is neither a Dante nor a line
// proxy to ask. A caller can't conclude from it alone that the address is a fixed one.
bool VBorelinePhysicalDevice::VgetDanteDeviceDHCP (int32_t n) const
{
    return physicalDanteValue (danteProxy, vgetLineProxy(), false, [&] { return VPhysicalDevice::VgetDanteDeviceDHCP (n); },
                               [] (auto& line) { return line.VgetDanteDHCP (0); });
}

// An empty hash is also the answer without a DSP proxy, so a comparison with a design's hash must
// not take two empty texts for a match.
juce::String VBorelineDSPPhysicalDevice::VgetPresetHash (int number) const
{
    auto* dsp = secondLineDSPProxy;
    return dsp != nullptr ? dsp->VgetPresetHash (number) : juce::String();
}

bool VBorelineDSPPhysicalDevice::VgetDeviceSchematicData (juce::MemoryBlock& data) const
{
    // Emptied before the proxy is looked at, so a caller that reuses its block doesn't keep the
    // bytes of an earlier device when this returns false.
    data.reset();
    juce::String text;
    auto* dsp = secondLineDSPProxy;
    // The one copy call fills bytes and text together; the text is dropped here, and
    // VgetDeviceSchematicText drops the bytes instead.
    return dsp != nullptr && dsp->VcopyCachedSchematic (data, text);
}

juce::String VBorelineDSPPhysicalDevice::VgetDeviceSchematicText() const
{
    juce::MemoryBlock data;
    juce::String text;
    // The copy's result is not looked at: the text starts empty and is returned with whatever the
    // copy put into it. Callers who must tell a failed copy from an empty text need the result of
    // VgetDeviceSchematicData.
    if (auto* dsp = secondLineDSPProxy)
        dsp->VcopyCachedSchematic (data, text);
    return text;
}

//==============================================================================
// First line: device log and cards

bool VMarwenPhysicalDevice::VprepareDeviceLog()
{
    // False means either that there is no first-line proxy or that the proxy itself declined; the
    // two are not told apart.
    auto* first = firstLineProxy;
    return first != nullptr && first->VprepareDeviceLog();
}

bool VMarwenPhysicalDevice::VhasDeviceLogArchive()
{
    auto* first = firstLineProxy;
    return first != nullptr && first->VhasDeviceLogArchive();
}

int32_t VMarwenPhysicalDevice::VgetCardType (int slot) const
{
    auto* first = firstLineProxy;
    // Slots run from 0 to 23. For -1 or 24 the proxy is not asked and the result is 0, the same
    // value as without a proxy, so 0 can't be read as proof of an empty slot.
    return first != nullptr && slot >= 0 && slot < 24 ? first->VgetCardTypeID (slot) : 0;
}

juce::String VMarwenPhysicalDevice::VgetCardVersion (int slot) const
{
    auto* first = firstLineProxy;
    // Uses the same slot bounds as VgetCardType, so a slot accepted by one is accepted by the
    // other. Outside them the version is empty.
    return first != nullptr && slot >= 0 && slot < 24 ? first->VgetCardVersion (slot) : juce::String();
}

int32_t VMarwenPhysicalDevice::VgetDanteCardCode() const
{
    // The proxy delivers the code through its reference argument and the call's result is not
    // used, so this starting 0 is what a caller sees when nothing is written.
    int32_t code = 0;
    if (auto* first = firstLineProxy)
        first->VgetFirstLineDanteCardID (code);
    return code;
}

// The 0 given without a first-line proxy goes into the master card comparison of
// VisCardConfigurationCompatible like a real ID.
int32_t VMarwenPhysicalDevice::VgetMasterCardID() const
{
    auto* first = firstLineProxy;
    return first != nullptr ? first->VgetMainBoardTypeID() : 0;
}

namespace
{
// Gives the model definition only for proxies that speak the line protocol. It tests the general
// proxy, not firstLineProxy, and returns shared ownership so the definition stays alive while a
// caller reads it. Callers must check for null, which they turn into 0 or false.
std::shared_ptr<const VMarwenDeviceDefinition> physicalModelDefinition (VDeviceProxy* proxy)
{
    return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::lineProtocol) ? proxy->VgetDeviceDefinitionCache()
                                                                                      : nullptr;
}
} // namespace

// Compares what the device reports with what a design expects and stops at the first mismatch.
// Only slots present in both ranges count: with 8 entries in cards, slots 0 to 7 are compared and
// 8 to 23 are ignored, and with an empty array the master card alone decides.
bool VMarwenPhysicalDevice::VisCardConfigurationCompatible (const juce::Array<int32_t>& cards, int32_t masterCardKey) const
{
    // A slot the device reports empty holds no card the design could count on.
    for (int slot = 0; slot < 24 && slot < cards.size(); ++slot)
        if (! VcardsMatch (VgetCardType (slot), cards[slot]))
            return false;
    // Reached only when no compared slot differed. The argument order, device card first and
    // design card second, is the same as in the loop.
    return VcardsMatch (VgetMasterCardID(), masterCardKey);
}

// Returns the flag as a number, 1 or 0; an unknown model counts as not configurable.
int32_t VMarwenPhysicalDevice::VgetDeviceCardConfigFlag() const
{
    const auto definition = physicalModelDefinition (proxy);
    return definition != nullptr && definition->VisIOCardConfigurable() ? 1 : 0;
}

// This count comes from the model definition, not from the hardware, and is independent of the
// fixed limit of 24 used when single slots are read.
int32_t VMarwenPhysicalDevice::VgetCardSlotCount() const
{
    const auto definition = physicalModelDefinition (proxy);
    return definition != nullptr ? definition->VgetIOCardMax() : 0;
}

bool VMarwenPhysicalDevice::VisDanteOptionAvailable() const
{
    const auto definition = physicalModelDefinition (proxy);
    return definition != nullptr && definition->VisDanteOptionAvailable();
}

// Goes through two definitions: the device's own names its master card, and the library turns that
// name into a second definition whose ID is returned. The result is 0 when the device has no
// definition, when it names no master card, or when the library doesn't know the name.
int32_t VMarwenPhysicalDevice::VgetDefinitionSlotValue() const
{
    const auto definition = physicalModelDefinition (proxy);
    // The null test has to come first, as the second half of the condition already reads the
    // definition.
    if (definition == nullptr || definition->VgetMasterIOCard().isEmpty())
        return 0;
    const auto master = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (definition->VgetMasterIOCard());
    return master != nullptr ? master->VgetDefinitionID() : 0;
}

// An unknown model answers false, so it is treated as an ordinary device rather than an
// install-only one.
bool VMarwenPhysicalDevice::VisInstallOnly() const
{
    const auto definition = physicalModelDefinition (proxy);
    return definition != nullptr && definition->VisInstallOnly();
}

//==============================================================================
// First-line DSP processors

namespace
{
// Keeps the null check for the getters below in one place: a reader receives a reference and runs
// only when a DSP proxy exists. The fallback's type is the return type, so a new getter has to
// pass one that matches its declaration, such as juce::String() for a hash.
template <typename Value, typename Reader>
Value physicalDSPRead (VMarwenDSPDeviceProxy* dsp, Value fallback, Reader&& reader)
{
    return dsp != nullptr ? reader (*dsp) : fallback;
}
} // namespace

int32_t VMarwenDSPPhysicalDevice::VgetDeviceSamplingRate() const      { return physicalDSPRead (firstLineDSPProxy, 0, [] (auto& p) { return p.VgetSamplingRate(); }); }
juce::String VMarwenDSPPhysicalDevice::VgetDeviceNetlistHash() const  { return physicalDSPRead (firstLineDSPProxy, juce::String(), [] (auto& p) { return p.VgetNetlistHash(); }); }
juce::String VMarwenDSPPhysicalDevice::VgetDeviceSchematicHash() const { return physicalDSPRead (firstLineDSPProxy, juce::String(), [] (auto& p) { return p.VgetSchematicHash(); }); }
juce::String VMarwenDSPPhysicalDevice::VgetDeviceSchedulerHash() const { return physicalDSPRead (firstLineDSPProxy, juce::String(), [] (auto& p) { return p.VgetSchedulerHash(); }); }
juce::String VMarwenDSPPhysicalDevice::VgetDeviceControllerHash() const { return physicalDSPRead (firstLineDSPProxy, juce::String(), [] (auto& p) { return p.VgetControllerHash(); }); }
// The value comes from the proxy's touch configuration hash; the two names denote the same item
// here.
juce::String VMarwenDSPPhysicalDevice::VgetDeviceQuenbyConfigHash() const { return physicalDSPRead (firstLineDSPProxy, juce::String(), [] (auto& p) { return p.VgetTouchConfigHash(); }); }
bool VMarwenDSPPhysicalDevice::VhasDeviceScheduler() const            { return physicalDSPRead (firstLineDSPProxy, false, [] (auto& p) { return p.VhasScheduler(); }); }
bool VMarwenDSPPhysicalDevice::VhasDeviceController() const           { return physicalDSPRead (firstLineDSPProxy, false, [] (auto& p) { return p.VhasController(); }); }
// Temperature and DSP error count are not separate readings but entries 7 and 8 of the proxy's
// resource values. Without a proxy both are 0, which looks the same as a real 0.
int32_t VMarwenDSPPhysicalDevice::VgetDeviceTemperature() const       { return physicalDSPRead (firstLineDSPProxy, 0, [] (auto& p) { return p.VgetResourceValue7(); }); }
int32_t VMarwenDSPPhysicalDevice::VgetDeviceDSPErrorCount() const     { return physicalDSPRead (firstLineDSPProxy, 0, [] (auto& p) { return p.VgetResourceValue8(); }); }
bool VMarwenDSPPhysicalDevice::VhasDeviceReport() const               { return physicalDSPRead (firstLineDSPProxy, false, [] (auto& p) { return p.VhasReportFile(); }); }
bool VMarwenDSPPhysicalDevice::VhasProjectBackup() const              { return physicalDSPRead (firstLineDSPProxy, false, [] (auto& p) { return p.VhasProjectBackupFile(); }); }

juce::String VMarwenDSPPhysicalDevice::VgetPresetHash (int number) const
{
    return physicalDSPRead (firstLineDSPProxy, juce::String(), [number] (auto& p) { return p.VgetPresetHash (number); });
}

// The lambda captures by reference because the copy has to write into the caller's block. This
// works since the reader runs before the method returns.
bool VMarwenDSPPhysicalDevice::VgetDeviceSchematicData (juce::MemoryBlock& data) const
{
    data.reset();
    juce::String text;
    return physicalDSPRead (firstLineDSPProxy, false, [&] (auto& p) { return p.VcopyCachedSchematic (data, text); });
}

juce::String VMarwenDSPPhysicalDevice::VgetDeviceSchematicText() const
{
    juce::MemoryBlock data;
    juce::String text;
    // Only the text matters here, so the flag is discarded and false serves merely to give the
    // template its return type.
    physicalDSPRead (firstLineDSPProxy, false, [&] (auto& p) { return p.VcopyCachedSchematic (data, text); });
    return text;
}

void VMarwenDSPPhysicalDevice::VgetDeviceResourceUsage (int32_t& data1, int32_t& data2, int32_t& program1, int32_t& program2,
                                                        int32_t& external1, int32_t& external2) const
{
    // Without a DSP proxy none of the six outputs is written, so callers must initialise them
    // before the call.
    if (auto* dsp = firstLineDSPProxy)
        dsp->VgetResourceValues (data1, data2, program1, program2, external1, external2);
}

// Empty unless three conditions hold: a first-line DSP proxy, a model definition reached over the
// line protocol, and a processor definition inside it.
juce::Array<int32_t> VMarwenDSPPhysicalDevice::VgetSupportedSamplingRates() const
{
    juce::Array<int32_t> rates;
    if (firstLineDSPProxy == nullptr)
        return rates;
    const auto definition = physicalModelDefinition (proxy);
    // The processor definition is tested for presence only; the rates themselves belong to the
    // device definition and keep their order.
    if (definition != nullptr && definition->VgetProcessorDefinition() != nullptr)
        for (auto rate : definition->VgetSampleRates())
            rates.add ((int32_t) rate);
    return rates;
}

//==============================================================================
// Wall-panel I/O settings: the proxy stores and sends each on this thread

namespace
{
// Runs the setting at once on the calling thread and hands back the proxy's own result. False
// therefore means no wall-panel proxy or a refusal by it.
template <typename Call>
bool wallPanelIOSetting (VMarwenQDPIODeviceProxy* io, Call&& call)
{
    return io != nullptr && call (*io);
}
} // namespace

bool VMarwenQDPIOPhysicalDevice::VsetAmpStartTest()                      { return wallPanelIOSetting (wallPanelProxy, [] (auto& p) { return p.VstartAmplifierTest(); }); }
bool VMarwenQDPIOPhysicalDevice::VsetAmpTestVolume (int32_t volume)      { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetAmplifierTestVolume (volume); }); }
bool VMarwenQDPIOPhysicalDevice::VsetAmpTestTone (int32_t tone)          { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetAmplifierTestTone (tone); }); }
bool VMarwenQDPIOPhysicalDevice::VsetAmpChannelTest (int channel, int32_t value) { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetAmplifierChannelTest (channel, value); }); }
bool VMarwenQDPIOPhysicalDevice::VsetAmpChannelMute (int channel, bool muted)    { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetAmplifierChannelMute (channel, muted); }); }
bool VMarwenQDPIOPhysicalDevice::VsetAmpMasterMute (bool muted)          { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetAmplifierMasterMute (muted); }); }
bool VMarwenQDPIOPhysicalDevice::VsetAmpStandby (bool standby)           { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetAmplifierStandby (standby); }); }
// The name is captured by reference to spare a copy, which holds because the call is finished
// before this method returns.
bool VMarwenQDPIOPhysicalDevice::VsetAmpChannelName (int channel, const juce::String& name)
{
    return wallPanelIOSetting (wallPanelProxy, [&] (auto& p) { return p.VsetAmplifierChannelName (channel, name); });
}
// The lambda copies the pointer, not the bytes, so the buffer must stay valid for length bytes
// until this returns.
bool VMarwenQDPIOPhysicalDevice::VsendAmpPowerTestData (const void* data, int length)
{
    return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsendAmplifierPowerTestData (data, length); });
}
// All four values go over in a single call, so one of them can't be changed here without giving
// the other three.
bool VMarwenQDPIOPhysicalDevice::VsendAmpChannelConfig (int32_t config1, int32_t config2, int32_t config3, int32_t config4)
{
    return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetAmplifierChannelConfig (config1, config2, config3, config4); });
}
bool VMarwenQDPIOPhysicalDevice::VapplyUSBConfig()                      { return wallPanelIOSetting (wallPanelProxy, [] (auto& p) { return p.VapplyUSBConfig(); }); }
bool VMarwenQDPIOPhysicalDevice::VsetUSBID (int32_t id)                 { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetUSBID (id); }); }
bool VMarwenQDPIOPhysicalDevice::VsetUSBName (const juce::String& name) { return wallPanelIOSetting (wallPanelProxy, [&] (auto& p) { return p.VsetUSBName (name); }); }
// The number is reduced to a flag: 0 disables, and any other value, 2 as much as 1, enables.
bool VMarwenQDPIOPhysicalDevice::VsetUSBEnable (int32_t enable)         { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetUSBEnable (enable != 0); }); }
bool VMarwenQDPIOPhysicalDevice::VapplyBluetoothConfig()                { return wallPanelIOSetting (wallPanelProxy, [] (auto& p) { return p.VapplyBluetoothConfig(); }); }
bool VMarwenQDPIOPhysicalDevice::VdisconnectBluetooth()                 { return wallPanelIOSetting (wallPanelProxy, [] (auto& p) { return p.VdisconnectBluetooth(); }); }
bool VMarwenQDPIOPhysicalDevice::VclearBluetoothPairing()               { return wallPanelIOSetting (wallPanelProxy, [] (auto& p) { return p.VclearBluetoothPairing(); }); }
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothPinCode (const juce::String& code) { return wallPanelIOSetting (wallPanelProxy, [&] (auto& p) { return p.VsetBluetoothPinCode (code); }); }
// Despite its name the mode is only a yes or no here: nonzero means the PIN is in use. The profile
// and connection mode setters pass their numbers on unchanged.
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothPinMode (int32_t mode)    { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetBluetoothPinInUse (mode != 0); }); }
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothProfile (int32_t profile) { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetBluetoothSupportedProfile (profile); }); }
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothLED (int32_t on)          { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetBluetoothLED (on != 0); }); }
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothConnectionMode (int32_t mode) { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetBluetoothConnectionMode (mode); }); }
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothPairing (int32_t on)      { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetBluetoothPairing (on != 0); }); }
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothBroadcastName (const juce::String& name)
{
    return wallPanelIOSetting (wallPanelProxy, [&] (auto& p) { return p.VsetBluetoothBroadcastName (name); });
}
bool VMarwenQDPIOPhysicalDevice::VsetBluetoothEnable (int32_t on)       { return wallPanelIOSetting (wallPanelProxy, [=] (auto& p) { return p.VsetBluetoothEnable (on != 0); }); }

VMarwenDeviceID::AmplifierInfo VMarwenQDPIOPhysicalDevice::VgetAmpInfo() const
{
    auto* io = wallPanelProxy;
    // A missing proxy yields default-constructed settings with no sign of failure.
    return io != nullptr ? io->VgetAmplifierSettings() : VMarwenDeviceID::AmplifierInfo();
}

// Unlike VgetUSBConfig this tells the caller whether a wall-panel proxy was there. On false the
// three outputs keep their former values.
bool VMarwenQDPIOPhysicalDevice::VgetUSBSettings (bool& enabled, juce::String& name, int32_t& id) const
{
    if (wallPanelProxy == nullptr)
        return false;
    // All three outputs are taken from one local copy, so they come from a single read of the
    // proxy's settings.
    const auto info = wallPanelProxy->VgetUSBSettings();
    enabled = info.enabled;
    name = info.name;
    id = info.id;
    return true;
}

VMarwenDeviceID::USBInfo VMarwenQDPIOPhysicalDevice::VgetUSBConfig() const
{
    auto* io = wallPanelProxy;
    return io != nullptr ? io->VgetUSBSettings() : VMarwenDeviceID::USBInfo();
}

VMarwenDeviceID::BluetoothInfo VMarwenQDPIOPhysicalDevice::VgetBluetoothConfig() const
{
    auto* io = wallPanelProxy;
    return io != nullptr ? io->VgetBluetoothSettings() : VMarwenDeviceID::BluetoothInfo();
}
