#pragma once

#include "peers/VSimulatedBorelineTCPDevice.h"

#include <array>
#include <map>
#include <memory>
#include <string>

/**
    A simulated second-line device on TCP (over `VSimulatedBorelineTCPDevice`, which
    keeps its time limit, its answer cut and its silence): it keeps a design and
    answers what the application asks of a DSP processor, a panel or a site manager.

    - Design blocks: netlist, schematic, presets 0 to 69, the third-party
      configuration, firmware, mini panel and files are taken in by their begin,
      numbered data and end messages and handed out again segment by segment;
      netlist and schematic carry the information records the PC loads (0xFFFFFFFF
      while the device holds none).
    - The preset directory (0x000F, ten records an exchange: presence, text, the
      hash the preset block carries at bytes 33 to 64), the mask, name, action,
      recall, run and clock requests.
    - Preset 70 is the current-value block (20992 bytes) a test sets.
    - DSP reads, writes and multi-reads of 14-byte addresses over a value table.

    - The files of a site manager: each file load (0x003D begin with name and digest,
      0x003F segments, 0x0041 end) is kept under its name, and the file information
      request (0x0043) answers the digest and size of the named file (an empty digest
      and 0 for one it does not hold).
    - PC data (payload type 3: panel configuration 0x8200, picture 0x8202, archive
      0x8204) is kept under the name it carries.
    - The mini-panel configuration (0x0039 / 0x0033 / 0x003B in, 0x003A / 0x0034 /
      0x003C out) beside the netlist information record it is known by.

    Faults: the n-th request of a command answered with a result code, a command
    answered late, one firmware byte read back changed, and the information records
    reported as set. The upgrade run request is not answered (the device restarts).

    It builds every answer with the tests' own encoder, never with the product's.
*/
class VSimulatedBorelineDSPDevice
{
public:
    using Bytes = VSimulatedBorelineTCPDevice::Bytes;
    static constexpr int numPresets = 70;
    static constexpr uint32_t emptySize = 0xFFFFFFFF;
    static constexpr size_t currentValueSize = 20992;

    /** On a loopback `address` of its own when given. */
    explicit VSimulatedBorelineDSPDevice (int lifetimeMs = 30000, const juce::String& address = "127.0.0.1");
    /** Stops the device's thread before anything it answers from goes. */
    ~VSimulatedBorelineDSPDevice();

    bool Vlisten (int port = 0)                     { return tcp->Vlisten (port); }
    int VgetPort() const noexcept                   { return tcp->VgetPort(); }
    VSimulatedBorelineTCPDevice& VgetTCP() noexcept { return *tcp; }

    //==============================================================================
    // What the device holds (set by tests, or loaded by the PC)

    struct Info
    {
        uint32_t size = emptySize;
        std::string hash;
    };
    void VsetNetlist (const Bytes& data, const Info& info);
    void VsetSchematic (const Bytes& data, const Info& info);
    /** A present preset; its hash is the text at bytes 33 to 64 of the block. */
    void VsetPreset (int number, const Bytes& block);
    void VsetCurrentValues (const Bytes& block);
    /** The value a DSP read of the address (module ID bit 15 ignored) answers. */
    void VsetDSPValue (const Bytes& address, int32_t value);

    Bytes VgetNetlist() const;
    Bytes VgetSchematic() const;
    Info VgetNetlistInfo() const;
    Info VgetSchematicInfo() const;
    /** Empty for an absent preset. */
    Bytes VgetPreset (int number) const;
    Bytes VgetThirdPartyConfig() const;
    Bytes VgetFirmware() const;
    Bytes VgetMask() const;
    std::string VgetName() const;
    int32_t VgetDSPValue (const Bytes& address) const;
    /** The info records in the order they were loaded: "netlist <size> <hash>" or "schematic ...". */
    std::vector<std::string> VgetInfoLoads() const;

    /** The file loaded last. */
    Bytes VgetFile() const;
    /** A file the device holds already, with the digest it reports for it. */
    void VsetFile (const std::string& name, const Bytes& data, const std::string& digest);
    /** The file held under the name (empty when none). */
    Bytes VgetFileNamed (const std::string& name) const;
    /** The names of the files loaded, in order. */
    std::vector<std::string> VgetFileLoads() const;
    /** The PC data held under the name (empty when none). */
    Bytes VgetPCData (const std::string& name) const;
    /** "<command in hex> <name>" of every PC-data message, in order. */
    std::vector<std::string> VgetPCLoads() const;
    void VsetMiniPanel (const Bytes& data);
    Bytes VgetMiniPanel() const;
    /** The CPU commands and the DSP frames (as "dsp read", "dsp write", "dsp multi <n>"), in order. */
    std::vector<std::string> VgetLog() const;
    std::vector<uint16_t> VgetCommands() const  { return tcp->VgetCommands(); }
    std::vector<Bytes> VgetRequests() const     { return tcp->VgetRequests(); }

    //==============================================================================
    // Faults

    /** The `occurrence`-th request (from 1) of the command is answered with `result`. */
    void VfailCommand (uint16_t command, int occurrence = 1, uint8_t result = 3);
    /** Firmware read back with this byte changed at `position`. */
    void VcorruptFirmwareRead (size_t position, uint8_t value);
    /** The information records answer these sizes (and the held hashes). */
    void VreportSizes (uint32_t netlistSize, uint32_t schematicSize);
    /** Every request with the command waits this long before it is answered. */
    void VdelayCommand (uint16_t command, int milliseconds);

private:
    Bytes vrespond (const Bytes& request);
    Bytes vrespondCPU (const Bytes& request, uint16_t command, uint16_t preset, uint16_t sequence);
    Bytes vrespondDSP (const Bytes& request, bool multi);
    /** The segment of a block a read asks for, padded to `pad` bytes when given. */
    static Bytes vsegment (const Bytes& block, uint16_t sequence, size_t segmentSize, size_t pad);
    static std::string vaddressKey (const uint8_t* address);

    mutable juce::CriticalSection lock;
    Bytes netlist, schematic, thirdParty, firmware, miniPanel, file, currentValues;
    Info netlistInfo, schematicInfo;
    std::array<Bytes, numPresets> presets;
    Bytes mask;
    std::string name, fileName, fileDigest;
    struct HeldFile
    {
        Bytes data;
        std::string digest;
    };
    std::map<std::string, HeldFile> files;
    std::vector<std::string> fileLoads;
    std::map<std::string, Bytes> pcData;
    std::vector<std::string> pcLoads;
    std::map<std::string, int32_t> dspValues;
    std::vector<std::string> infoLoads, log;
    std::map<uint16_t, int> commandCounts;
    std::map<std::pair<uint16_t, int>, uint8_t> failures;
    std::map<uint16_t, int> delays;
    bool firmwareCorrupt = false;
    size_t corruptPosition = 0;
    uint8_t corruptValue = 0;
    bool sizesReported = false;
    uint32_t reportedNetlistSize = 0, reportedSchematicSize = 0;

    /** A load in progress: its data command, preset number and what came so far. */
    uint16_t loadingCommand = 0;
    uint16_t loadingPreset = 0;
    Bytes loading;
    size_t firmwareSegment = 512;

    std::unique_ptr<VSimulatedBorelineTCPDevice> tcp;

    JUCE_DECLARE_NON_COPYABLE (VSimulatedBorelineDSPDevice)
};
