#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class VDeviceProxy;
class VMarwenDeviceDefinition;
class VNetworkClock;
class VDSPPelora3rdPartyControlConfig;
class VDSPPeloraParameterID;
struct VCachedPresetValue;
class VDSPPeloraNetlist;
class VDSPPeloraPreset;
class VDSPPeloraSchematic;

/**
    The steps of design loads and online checks that every product line's DSP proxy
    takes the same way, whatever its service speaks: the changed presets sent one by
    one, the read back presets compared, the cached design written to its files, the
    online check tried again after a pause. Each proxy hands in which presets count
    and how its service sends one or checks the device, and keeps its own order, log
    texts and progress around the steps.
*/
struct VDeviceDesignSteps
{
    /** A new DSP proxy's empty cached design, of the device's ID (one core). */
    static void VprepareCaches (uint64_t deviceID, VDSPPeloraNetlist& netlist, VDSPPeloraSchematic& schematic,
                                VDSPPeloraPreset& presets, VDSPPelora3rdPartyControlConfig& thirdParty);
    /** A new DSP proxy's four caches, the same for every line: made of the line's own
        classes and prepared as above. */
    template <class Netlist, class Schematic, class Presets, class ThirdParty>
    static void VmakeCaches (uint64_t deviceID, std::unique_ptr<Netlist>& netlist, std::unique_ptr<Schematic>& schematic,
                             std::unique_ptr<Presets>& presets, std::unique_ptr<ThirdParty>& thirdParty)
    {
        ++vmadeCaches();
        netlist = std::make_unique<Netlist>();
        schematic = std::make_unique<Schematic>();
        presets = std::make_unique<Presets>();
        thirdParty = std::make_unique<ThirdParty>();
        VprepareCaches (deviceID, *netlist, *schematic, *presets, *thirdParty);
    }

    /** A DSP proxy's caches made once, when something first needs them (thousands of
        remembered devices may never come online): under `designLock`, then, when the
        definition's load waited for them (`pendingCores` above 0), that load, as
        `loadWaiting (cores)`. `made` tells whether they exist. */
    template <class Netlist, class Schematic, class Presets, class ThirdParty, class LoadWaiting>
    static void VmakeCachesOnce (uint64_t deviceID, const juce::CriticalSection& designLock, std::atomic<bool>& made,
                                 uint32_t& pendingCores, std::unique_ptr<Netlist>& netlist,
                                 std::unique_ptr<Schematic>& schematic, std::unique_ptr<Presets>& presets,
                                 std::unique_ptr<ThirdParty>& thirdParty, LoadWaiting&& loadWaiting)
    {
        if (made.load (std::memory_order_acquire))
            return;
        const juce::ScopedLock dl (designLock);
        if (made.load (std::memory_order_acquire))
            return;
        VmakeCaches (deviceID, netlist, schematic, presets, thirdParty);
        made.store (true, std::memory_order_release);
        if (const auto cores = std::exchange (pendingCores, 0u); cores > 0)
            loadWaiting (cores);
    }

    /** How many sets of caches `VmakeCaches` has made in this process (tests). */
    static int VgetMadeCacheCount() noexcept { return vmadeCaches().load(); }
    /** Whether any of the device's four cache files is in the data folder: a device
        with none has nothing to load, and its caches wait until something needs them. */
    static bool VhasCacheFiles (uint64_t deviceID);

    /** The DSP core count of a model's processor, 1 to `most` (1 without a definition
        or processor). */
    static uint32_t VprocessorCores (const VMarwenDeviceDefinition* definition, int most);

    /** A copy of the cached schematic's bytes and project ID text; false when it is
        empty. The caller holds its design lock. */
    static bool VcopySchematic (const VDSPPeloraSchematic& schematic, juce::MemoryBlock& data, juce::String& text);
    /** As `VcopySchematic`, taking the design lock only when it is free: false at once
        while a design operation holds it, so that a reader never waits for a load. */
    static bool VcopySchematicUnlessBusy (const juce::CriticalSection& designLock, const VDSPPeloraSchematic& schematic,
                                          juce::MemoryBlock& data, juce::String& text);
    /** One cached preset value of a parameter, addressed as in a schematic. */
    static VCachedPresetValue VpresetValue (int preset, const VDSPPeloraParameterID& parameter, int32_t value);

    /** The periodic value read's first count: a random offset below the period
        (`DSP_PERIODIC_READ`), so that devices spread over it; 0 without a period. */
    static int32_t VfirstPeriodicCount();
    /** One network-timer tick of the periodic value read: with a period P above 0 an
        online device starts `startRead` every P + 2 ticks ("<className>::timerCallback:
        Error trying to sync DSP data!" when it cannot); otherwise a running count goes
        back to a random offset below P (60 without a period). */
    static void VcountPeriodicRead (std::atomic<int32_t>& counter, bool online, const char* className,
                                    const std::function<bool()>& startRead);

    using PresetFilter = std::function<bool (int presetID)>;
    using PresetSender = std::function<bool (int presetID, const uint8_t* data, uint32_t size)>;

    /** Sends every preset of 0 .. count-1 that `wanted` names, in number order; the
        number of the first without bytes or whose sending failed, -1 when all went. */
    static int VsendPresets (const VDSPPeloraPreset& presets, int count, const PresetFilter& wanted,
                             const PresetSender& send);

    /** The number of the first preset of 0 .. count-1 that `wanted` names whose read
        back hash differs from the loaded one, -1 when all agree. */
    static int VfindUnverifiedPreset (const VDSPPeloraPreset& loaded, const VDSPPeloraPreset& readBack, int count,
                                      const PresetFilter& wanted);

    /** Writes the cached design objects to their cache files, in this order (a null
        schematic or preset set is not the line's to keep); false at the first that
        could not be written. */
    static bool VwriteCacheFiles (VDSPPeloraNetlist& netlist, const VDSPPeloraSchematic* schematic,
                                  VDSPPeloraPreset* presets, const VDSPPelora3rdPartyControlConfig& thirdParty);

    /** One online check of `proxy`: `check` runs between the proxy's check-process
        enter and leave; when a check of it runs already nothing runs and the answer
        is true at once. `skipped` (when given) tells which of the two it was, so that
        a design load does not verify against caches nobody refreshed. */
    static bool VrunOnlineCheck (VDeviceProxy& proxy, std::atomic<bool>* skipped, const std::function<bool()>& check);

    /** One current-value read of `proxy`: true at once while another read of it runs
        (`busy`); otherwise a progress of one step unless a load shows its own, `read`,
        then the loading flag and the progress cleared. */
    static bool VreadCurrentValues (VDeviceProxy& proxy, std::atomic<bool>& busy, const std::function<bool()>& read);

    /** The attempts and the pause between them (on the proxy's wait clock) of every
        processor proxy's online check. */
    static constexpr int onlineCheckAttempts = 3;
    static constexpr int onlineRetryWaitMs = 5000;

    /** Up to `attempts` online checks with a pause of `waitMs` after each failed one,
        the pauses holding no worker: attempt `attempt` (from 1) of `attempts` runs
        `check` now and answers whether it succeeded. After a failure the next attempt
        (after the last one, the line "<className>->VperformRemoteCommand: Online Full
        Read action failed after all retry.", after `gaveUp`) is handed to the proxy pool as a task
        that runs `waitMs` later on `clock` (null: the system's), so that the pause
        holds no thread; a task that will not run (the proxy given up, the pool
        ending) logs "<className>->VperformRemoteCommand: Online check stopped, worker
        stopping" instead. */
    static bool VcheckOnlineAttempt (VDeviceProxy& proxy, const char* className, int attempt, int attempts, int waitMs,
                                     std::shared_ptr<VNetworkClock> clock, std::function<bool()> check,
                                     std::function<void()> gaveUp = {});

    /** The online checks of a device that keeps failing them: once two series of
        attempts running were given up, the next series starts only after a back-off,
        doubling from `firstCheckBackOffMs` to `longestCheckBackOffMs` with each further
        series given up; a check that succeeds ends it, and so does a design load that
        succeeds (the device holds what a check reads). A device that answers its check
        keeps its cadence. Safe from any thread. */
    class OnlineCheckBackOff
    {
    public:
        static constexpr int freeSeries = 2;
        static constexpr int64_t firstCheckBackOffMs = 60000;
        static constexpr int64_t longestCheckBackOffMs = 600000;

        /** Whether a series may start at `now`; when not, `waitMs` until it may. */
        bool VmayStart (int64_t now, int64_t& waitMs) const;
        void VgaveUp (int64_t now);
        void Vsucceeded();

    private:
        mutable std::mutex mutex;
        int givenUp = 0;
        int64_t notBefore = 0;
    };

    /** A series of online-check attempts (`VcheckOnlineAttempt`, `onlineCheckAttempts`
        of them `onlineRetryWaitMs` apart) behind the proxy's `backOff`: while the back-off
        runs, one series (`deferred` marks it) waits for its end in the proxy pool,
        holding no worker, and then calls `again` if the proxy is online; otherwise the
        series starts now. A `check` that succeeds ends the back-off, a series given up
        counts. False unless the first attempt succeeded. */
    static bool VcheckOnlineSeries (VDeviceProxy& proxy, const char* className, OnlineCheckBackOff& backOff,
                                    std::atomic<bool>& deferred, std::shared_ptr<VNetworkClock> clock,
                                    std::function<void()> again, std::function<bool()> check);

private:
    static std::atomic<int>& vmadeCaches() noexcept
    {
        static std::atomic<int> made { 0 };
        return made;
    }
};

/**
    A design load, the same frame for every product line: the objects checked, the
    design the device holds compared (unless forced), the changed presets found, the
    progress set, then the transfers, the read back verified, the cache files written,
    the identity told, and the line's closing steps. What a line does differently
    (what it sends, how it reads back, what it verifies, how it ends) it answers in a
    small adapter derived from this class; the order, the log texts (after the line's
    origin) and the loading flag are kept here.

    A step that fails logs "<origin><text>" and ends the load false, the loading flag
    cleared; a refusal before anything was sent leaves the flag alone on a line that
    says so. Runs on the proxy's processor thread, once per object.
*/
class VDeviceDesignLoad
{
public:
    /** What is to be loaded; the load refuses when any of them is null. */
    struct Design
    {
        VDSPPeloraNetlist* netlist = nullptr;
        VDSPPeloraPreset* presets = nullptr;
        VDSPPeloraSchematic* schematic = nullptr;
        VDSPPelora3rdPartyControlConfig* thirdParty = nullptr;
    };

    /** What a device reports of the design it holds. */
    struct HeldDesign
    {
        juce::String netlistHash, schematicHash;
        int32_t netlistSize = 0, schematicSize = 0;
    };

    virtual ~VDeviceDesignLoad() = default;

    /** The design a load command carries in its first four arguments (netlist,
        schematic, presets, configuration); a null member where one is of another kind. */
    static Design VdesignFromArguments (const juce::Array<juce::var>& arguments);

    /** Runs the load; `force` sends netlist and schematic even when the device holds
        them. True when everything was sent, verified and finished. */
    bool Vrun (const Design& design, bool force);

protected:
    VDeviceDesignLoad (VDeviceProxy& proxy, const juce::String& origin, VDSPPeloraNetlist& cachedNetlist,
                       VDSPPelora3rdPartyControlConfig& cachedThirdParty);

    //==============================================================================
    // What a line sets in its constructor

    /** The schematic the line keeps (compared, verified, cached); null when only its
        information goes with the netlist. */
    VDSPPeloraSchematic* cachedSchematic = nullptr;
    /** The presets the line keeps (sent when changed, verified, cached); null for
        none. */
    VDSPPeloraPreset* cachedPresets = nullptr;
    int presetCount = 0;
    /** Whether a refusal before anything was sent clears the loading flag. */
    bool clearsLoadingOnRefusal = true;
    /** Whether a design without hashes is hashed here rather than compared empty. */
    bool generatesMissingHashes = false;
    /** Held from the identity check to the end of the load, when set. */
    juce::CriticalSection* designLock = nullptr;

    //==============================================================================
    // The line's answers

    /** Whether the proxy has the identity the line's service needs. */
    virtual bool vhasIdentity() = 0;
    virtual bool vreadHeldDesign (HeldDesign& held) = 0;
    /** Whether the loaded preset set holds preset `n` (it is sent when it changed and
        verified after the read back). */
    virtual bool vpresetHeld (int n) const;
    /** Called once the presets are compared, before the progress is set. */
    virtual void vplan() {}
    /** Whether there is anything to send; a line that answers false goes straight to
        its closing steps. */
    virtual bool vhasWork() const { return true; }
    virtual int32_t vprogressSteps() const = 0;
    /** The netlist and schematic upload (only when the netlist is to be loaded). */
    virtual juce::String vsendNetlistSchematic() = 0;
    virtual bool vsendPreset (int n, const uint8_t* data, uint32_t size);
    /** Everything the line sends after the changed presets. */
    virtual juce::String vsendRest() = 0;
    /** The core count the cached netlist is reset to before its read back. */
    virtual uint32_t vreadBackCores() const;
    /** The online check that reads the design back into the caches; false when it
        failed or refreshed nothing. */
    virtual bool vreadBack() = 0;
    virtual bool vverifyThirdParty() = 0;
    /** The identity takes the loaded design's information. */
    virtual void vstoreIdentity() = 0;
    /** The line's closing steps. */
    virtual juce::String vfinish() = 0;

    //==============================================================================
    // What the frame found, for the answers

    VDeviceProxy& proxy;
    const juce::String origin;
    VDSPPeloraNetlist& cachedNetlist;
    VDSPPelora3rdPartyControlConfig& cachedThirdParty;
    Design design;
    bool loadNetlist = false;
    uint32_t netlistSize = 0, schematicSize = 0;
    const uint8_t* netlistData = nullptr;
    juce::String newNetlistHash, newSchematicHash;
    /** The held presets whose hash differs from the cached one, and how many. */
    std::vector<bool> changedPresets;
    int changedCount = 0;

private:
    bool vrefuse (const juce::String& text);
    bool vfail (const juce::String& text);
    bool vtransfer();

    JUCE_DECLARE_NON_COPYABLE (VDeviceDesignLoad)
};
