#pragma once

#include "devices/values/VAttachedProxySet.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/frame/VCachedPresetValue.h"
#include "devices/frame/VDeviceDesignSteps.h"

#include <atomic>
#include <memory>

class VDSPBorelineNetlist;
class VDSPBorelinePreset;
class VDSPBoreline3rdPartyControlConfig;
class VDSPPeloraNetlist;
class VDSPPeloraPreset;
class VDSPPeloraSchematic;
class VDSPPelora3rdPartyControlConfig;
class VDSPProxy;
class VNetworkClock;

/**
    The proxy of a DSP processor of the second product line.

    It keeps the device-side copy of the design (netlist, schematic, 70 presets,
    third-party configuration) in memory and in the cache files named by the device
    ID, and keeps it, the identity's design information and the DSP value proxies in
    step with the device over the second-line service:

    - the design load (commands 13 and 14) sends netlist, schematic, the changed
      presets and the configuration, verifies them by reading them back, writes the
      cache files, then sends mask, name, the initialise action, the netlist run
      request and reads the current values;
    - the online check (commands 6 and 8) reads the design information and fetches
      what differs from the caches; command 6 tries three times, 5000 ms apart on the
      wait clock, each later attempt a task of the proxy pool, so that no worker is
      held during the pauses;
    - the value read (command 15, the periodic read of the network tick, the
      device's 0x8002 notification) reads the 20992-byte current-value block and
      hands its values to `VDSPProxyManager`, holding one user count of every value
      proxy it fed;
    - command 21 recalls a preset.

    Sizes the device reports are checked before they size anything: a schematic
    larger than one transfer can carry (65535 segments of 512 bytes) fails the read.

    Threads: commands run on proxy processor threads. The design load, the online
    check and the application of values to the value proxies hold the design lock
    (recursive: the load runs the check, the check the value read); a second online
    check returns at once; two value reads never run at once (an atomic busy flag).
    The network tick runs on the message thread and only starts a pooled command.
*/
class VBorelineDSPDeviceProxy : public VBorelineDeviceProxy
{
public:
    VBorelineDSPDeviceProxy* VasSecondLineDSPProxy() noexcept override { return this; }

    static constexpr int numPresets = 70;
    /** The netlist size recorded in the device and the identity, whatever its length. */
    static constexpr uint32_t netlistInfoSize = 4096;
    /** The size the device reports for a design block it does not hold. */
    static constexpr uint32_t emptyBlockSize = 0xFFFFFFFF;
    /** The largest schematic one transfer carries: 65535 segments of 512 bytes. */
    static constexpr uint32_t maximumSchematicSize = 65535u * 512u;
    static constexpr uint32_t currentValueBlockSize = 20992;
    static constexpr uint32_t currentValueOffset = 4608;
    static constexpr int maximumCurrentValues = 4094;

    explicit VBorelineDSPDeviceProxy (VDeviceID* identity);
    ~VBorelineDSPDeviceProxy() override;

    /** Commands 6, 7, 8, 15 (no argument), 21 (preset number), 13 and 14 (netlist,
        schematic, presets, configuration, device name); others go to the base. */
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    /** The base's, then (with a second-line identity) the cache files into the cached
        design; a cache that does not load or disagrees with the identity empties the
        identity's hash, so that the next online check fetches it. A device without
        cache files has its hashes emptied now and its cached design made when first
        needed: a remembered device that never comes online holds none of it. */
    void VsetDeviceDefinitionCache (VSharedDefinition definition) override;
    /** The base's tick, then the periodic value read: with `DSP_PERIODIC_READ` = P
        above 0 an online device starts command 15 every P + 2 ticks. */
    void VnetworkTimerCallback() override;

    /** The second-line identity's netlist and schematic hashes (empty for another
        identity), read under the identity lock. */
    void VgetDesignHashes (juce::String& netlistHash, juce::String& schematicHash) const;
    /** A copy of the cached schematic's bytes and its project ID text; false while a
        design operation holds the design lock (the copy would race with it) or when
        nothing is cached. Any thread. */
    bool VcopyCachedSchematic (juce::MemoryBlock& data, juce::String& text) override;
    /** A copy of the cached schematic (as VcopyCachedSchematic) and of every value the
        cached presets hold for the parameters the cached netlist lists, taken in one
        hold of the design lock; false while a design operation holds it, or without a
        cached netlist or schematic. Any thread: the design itself is only read here. */
    bool VcopyCachedDesign (VCachedDesignCopy& copy);

    //==============================================================================
    // Design operations (processor thread)

    /** Loads a compiled design; `force` loads netlist and schematic even when the
        device holds them. True when everything was sent and verified. */
    bool vloadDeviceNetlistPresetSchematic (VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                            VDSPPeloraSchematic* schematic, VDSPPelora3rdPartyControlConfig* thirdParty,
                                            const juce::String& deviceName, bool force);
    /** Reads the design information and fetches what differs from the caches (the
        netlist always with `forceNetlistRead`); `readValues` reads the current values
        afterwards, `writeCache` writes what was fetched to the cache files and the
        identity. A check that runs already answers true at once. */
    bool vcheckDSPDeviceOnlineAction (bool forceNetlistRead, bool readValues, bool writeCache);
    /** Reads the current-value block and applies it; true at once while another read
        of this proxy runs. */
    bool vreadDeviceCurrentValue();
    /** Hands the block's values to the value proxies: one 32-bit big-endian value per
        parameter entry of the cached netlist from byte 4608 on, at most 4094 and never
        past `size`. False without netlist modules or when byte 0 is not 0. */
    bool vapplyDeviceCurrentValueToDSPProxy (const uint8_t* block, size_t size);
    /** Gives back the user count of every value proxy this proxy fed. */
    void vreleaseDSPProxies();

    //==============================================================================
    // Caches and state (tests and the views)

    /** The cached objects, made (and filled from the cache files) when first asked for. */
    VDSPBorelineNetlist& VgetCachedNetlist()                        { vmakeCachedDesign(); return *cachedNetlist; }
    VDSPPeloraSchematic& VgetCachedSchematic()                      { vmakeCachedDesign(); return *cachedSchematic; }
    VDSPBorelinePreset& VgetCachedPresets()                         { vmakeCachedDesign(); return *cachedPresets; }
    VDSPBoreline3rdPartyControlConfig& VgetCachedThirdPartyConfig() { vmakeCachedDesign(); return *cachedThirdParty; }
    /** Whether the cached design has been made. */
    bool VhasCachedDesign() const noexcept { return designMade.load (std::memory_order_acquire); }
    int VgetAttachedProxyCount() const;
    /** The netlist and schematic hashes of the second-line identity, read under the
        identity lock; empty without one. */
    juce::String VgetDeviceNetlistHash() const;
    juce::String VgetDeviceSchematicHash() const;
    int32_t VgetPeriodicReadCounter() const noexcept                        { return periodicCounter.load(); }

    /** The clock of the waits between online-check attempts (null: the system's). */
    void VsetWaitClock (std::shared_ptr<VNetworkClock> clock) override      { waitClock = std::move (clock); }

private:
    /** Command 6's first attempt; the later ones wait in the proxy pool. */
    bool vcheckOnlineWithRetries();
    /** The online check's work, inside the check process and the design lock. */
    bool vcheckDesign (bool force, bool readValues, bool writeCache);
    /** Loads the cache files into the cached objects (the definition cache's work). */
    void vloadCachedDesign (uint32_t coreCount);
    /** Makes the cached design when it is not made yet, with the core count of a
        definition given meanwhile. Takes the design lock. */
    void vmakeCachedDesign();
    /** The empty netlist's header for `coreCount` cores (one when the line refuses that many). */
    void vinitialiseNetlist (uint32_t coreCount);
    /** Logs that the cached netlist (or schematic) disagrees with the identity (unless
        `quietly`: the caller writes its own line) and empties the identity's hash. */
    void vforgetDesignHash (bool netlist, bool quietly = false);
    /** Stores a synchronisation state, "b" only when it changes. */
    void vsetState (int32_t state);
    /** The line's side of the shared design load. */
    class DesignLoad;

    juce::CriticalSection designLock;
    std::unique_ptr<VDSPBorelineNetlist> cachedNetlist;
    std::unique_ptr<VDSPPeloraSchematic> cachedSchematic;
    std::unique_ptr<VDSPBoreline3rdPartyControlConfig> cachedThirdParty;
    std::unique_ptr<VDSPBorelinePreset> cachedPresets;
    /** Set once the four cached objects exist; they never go before the proxy. */
    std::atomic<bool> designMade { false };
    /** The core count of a definition given before the cached design was made, 0 for none. */
    uint32_t pendingDesignCores = 0;
    std::atomic<int32_t> periodicCounter { VDeviceDesignSteps::VfirstPeriodicCount() };
    std::atomic<bool> valueReadBusy { false };
    VAttachedProxySet attachedProxies;
    std::shared_ptr<VNetworkClock> waitClock;
    VDeviceDesignSteps::OnlineCheckBackOff checkBackOff;
    std::atomic<bool> checkDeferred { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDSPDeviceProxy)
};
