/*
 * Gives device tests a TCP conversation with a DSP processor without hardware. DSPRig starts the
 * simulated device, hands its port to the service rig and registers a DSPValueLog on the service,
 * so a test sees what was sent at the device and what came back in the log. rigParameter and
 * rigAddress describe one parameter from two sides, as a model ID and as raw address bytes.
 * SecondLineDesign fills its objects with the device ID that the rig's identity also carries. The
 * device must listen before the service is built, and the log must leave the service before it is
 * destroyed.
 */
#pragma once

#include "VBorelineServiceRig.h"

#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "devices/frame/VBaseProxy.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "peers/VSimulatedBorelineDSPDevice.h"

/** A second-line service on loopback whose TCP requests go to a simulated DSP
    processor, the device's identity, and a DSP listener that records every value. */
namespace VBorelineDSPRigs
{
using Bytes = VSimulatedBorelineDSPDevice::Bytes;

// Fits in 48 bits, so the six MAC bytes of the rig hold it whole: 00 11 22 33 44 A7.
inline constexpr uint64_t dspDeviceID = 0x0011223344A7ULL;

/** Records every DSP value as "<module name>/<module ID>/<parameter> = <value>". */
struct DSPValueLog : VBorelineDSPServiceListener
{
    void VDSPBorelineDataUpdated (juce::int64 id, VDSPPeloraParameterID* parameterID, int32_t value) override
    {
        // One lock covers both appends, so devices[i] and values[i] belong to the same update.
        const juce::ScopedLock sl (lock);
        devices.add ((juce::int64) id);
        // Module GAIN with ID 11, parameter 4 and value -30 gives "GAIN/11/4 = -30".
        values.add (parameterID->VgetModuleDefinitionName() + "/" + juce::String ((int) parameterID->VgetModuleID()) + "/"
                    + juce::String ((int) parameterID->VgetParamID()) + " = " + juce::String (value));
    }
    void VDSPBorelineDeviceMonitored (juce::int64, bool& monitored) override { monitored = true; }

    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return values;
    }

    juce::CriticalSection lock;
    juce::StringArray values;
    juce::Array<juce::int64> devices;
};

inline VDSPPeloraParameterID rigParameter (const juce::String& name, uint8_t type, uint16_t moduleID, uint8_t channel,
                                        uint8_t aux, uint8_t number)
{
    VDSPPeloraParameterID id;
    id.VsetDeviceID (dspDeviceID);
    id.VsetModuleDefinitionName (name);
    id.VsetModuleType (type);
    id.VsetModuleID (moduleID);
    id.VsetChannelID (channel);
    id.VsetAuxID (aux);
    id.VsetParamID (number);
    // Comes last, so that the key is computed with the fields in place.
    id.VcomputeParameterKey();
    return id;
}

/** The 14 address bytes of a parameter, as the device keys its values. */
inline Bytes rigAddress (const juce::String& name, uint8_t type, uint16_t moduleID, uint8_t channel, uint8_t aux,
                      uint8_t number)
{
    Bytes bytes (14, 0);
    const auto text = name.toStdString();
    // Longer names are cut at eight bytes, shorter ones keep the zeros: GAIN becomes 47 41 49 4E
    // 00 00 00 00.
    for (size_t i = 0; i < 8 && i < text.size(); ++i)
        bytes[i] = (uint8_t) text[i];
    bytes[8] = type;
    bytes[9] = (uint8_t) (moduleID >> 8);
    bytes[10] = (uint8_t) moduleID;
    bytes[11] = channel;
    bytes[12] = aux;
    bytes[13] = number;
    return bytes;
}

// Reads width bytes as a big-endian number: 02 08 gives 0x0208, which is 520. The caller makes
// sure that b reaches at + width; a width above 4 would shift the first bytes out.
inline uint32_t rigNumber (const Bytes& b, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | b[at + (size_t) i];
    return value;
}

/** The four compiled objects of one second-line design, as a device compile hands them over. */
struct SecondLineDesign
{
    // Preset n holds valueBase + n: the numbers 3 and 5 with the default base give 13 and 15.
    // Without configRecords the third-party object has just its device ID.
    SecondLineDesign (std::initializer_list<int> presetNumbers, int valueBase = 10, int configRecords = 0,
                      const std::string& schematicText = "<SCHEMATIC NAME=\"A\"/>")
    {
        netlist->VinitializeNetlistHeader (dspDeviceID, 1);
        netlist->VwriteBinaryDataArray (0, 0x1234);
        netlist->VsetHeaderNumOfModule (0, 2);
        const char* names[] = { "EQ12", "GAIN" };
        // Must run as often as the header's module count of 2 says. Number and PermID are both 10
        // for EQ12 and 11 for GAIN.
        for (uint16_t i = 0; i < 2; ++i)
        {
            netlist->VwriteModuleNumber ((uint16_t) (10 + i));
            netlist->VwriteChannelNumber (1);
            netlist->VwriteAuxNumber (0);
            netlist->VwriteParameterNumber (4);
            netlist->VwriteModType (3);
            netlist->VwriteDefaultValue (0);
            netlist->VappendPermID ((uint16_t) (10 + i));
            netlist->VwriteModuleName (names[i]);
        }
        // The hash comes after finalizing, so that it is taken from the finished netlist.
        netlist->VfinalizeNetlistHeader();
        netlist->VgenerateHash();

        schematic->VsetSchematicInfo (dspDeviceID, {}, 1000);
        schematic->VsetData (schematicText.data(), (uint32_t) schematicText.size());
        schematic->VgenerateHash();

        presets->VinitializePresets (dspDeviceID);
        for (int number : presetNumbers)
        {
            presets->VenablePreset (number, "Preset " + juce::String (number), true);
            presets->VwriteNextPresetValue (number, valueBase + number);
        }
        presets->VgenerateAllHashes();

        thirdParty->VsetDeviceID ((uint32_t) (dspDeviceID >> 32), (uint32_t) dspDeviceID);
        for (int i = 0; i < configRecords; ++i)
            thirdParty->VwriteBorelineNextConfigValue ("Level " + juce::String (i), 0, 0, 1, 1, -100, 100, 10 + i, 1, 0, 4);
    }

    VRemoteArguments arguments() const
    {
        return { juce::var (netlist.get()), juce::var (schematic.get()), juce::var (presets.get()), juce::var (thirdParty.get()),
                 "Hall DSP" };
    }

    VDSPBorelineNetlist::Ptr netlist = new VDSPBorelineNetlist();
    VDSPPeloraSchematic::Ptr schematic = new VDSPPeloraSchematic();
    VDSPBorelinePreset::Ptr presets = new VDSPBorelinePreset();
    juce::ReferenceCountedObjectPtr<VDSPBoreline3rdPartyControlConfig> thirdParty = new VDSPBoreline3rdPartyControlConfig();
};

/** The simulated processor, a service whose TCP requests reach it, and its identity. */
struct DSPRig
{
    // listen() runs while rig is being built, so device and listening must stay declared above
    // rig; listening below it would be reset to false after listen() had set it.
    explicit DSPRig (std::shared_ptr<VNetworkClock> clock = std::make_shared<VManualClock>())
        : rig (0, listen(), std::move (clock))
    {
        uint8_t mac[6];
        for (int i = 0; i < 6; ++i)
            mac[i] = (uint8_t) (dspDeviceID >> (8 * (5 - i)));
        target.VsetMAC (mac);
        target.VsetID (dspDeviceID);
        target.VsetDeviceName ("Hall DSP");
        target.VsetModelName ("BDP-1208M");
        const uint8_t loopback[4] = { 127, 0, 0, 1 };
        target.VsetIPAddress (loopback);
        rig.service->VaddDSPServiceListener (&values);
    }

    ~DSPRig()
    {
        // Members are destroyed in reverse order, values before rig, so the service has to let go
        // of the log here.
        rig.service->VremoveDSPServiceListener (&values);
    }

    int listen()
    {
        listening = device.Vlisten();
        return device.VgetPort();
    }

    VBorelineService& service() { return *rig.service; }

    /** The device stops with the rig; its own lifetime only ends one that a hung test
        leaves behind, so that a busy machine's slow test never outlives it. */
    static constexpr int deviceLifetimeMs = 10 * 60 * 1000;

    VSimulatedBorelineDSPDevice device { deviceLifetimeMs };
    bool listening = false;
    VBorelineServiceRigs::BorelineServiceRig rig;
    VBorelineDeviceID target;
    DSPValueLog values;
};
} // namespace VBorelineDSPRigs
