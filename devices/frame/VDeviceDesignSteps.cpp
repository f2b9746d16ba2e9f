/*
 * Runs the shared frame of a design load and the steps around it: caches, online checks and
 * periodic reads. Vrun checks its input, compares the design with the device's and with the cached
 * presets, then lets vtransfer send, read back, verify and store, while virtual methods do the
 * device-specific part. The sending and closing methods report errors as texts, an empty one
 * meaning success. Online checks enter through VcheckOnlineSeries, which asks the back-off first
 * and then chains VcheckOnlineAttempt calls through the proxy pool.
 */
#include "devices/frame/VDeviceDesignSteps.h"

#include <algorithm>
#include <limits>

#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraNetlist.h"
#include "compiler/data/VDSPPeloraPreset.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "devices/frame/VCachedPresetValue.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VNetworkClock.h"
#include "core/VSystemSettings.h"
#include "core/VTimeUtil.h"

#include <optional>

int VDeviceDesignSteps::VsendPresets (const VDSPPeloraPreset& presets, int count, const PresetFilter& wanted,
                                    const PresetSender& send)
{
    for (int n = 0; n < count; ++n)
    {
        if (! wanted (n))
            continue;
        uint32_t size = 0;
        const auto* data = presets.VgetFilledPresetBuffer (n, size);
        // Lower-numbered wanted presets have already gone out when one fails. With count 4,
        // presets 1 and 3 wanted and the sending of 3 failing, the answer is 3.
        if (data == nullptr || size == 0 || ! send (n, data, size))
            return n;
    }
    return -1;
}

int VDeviceDesignSteps::VfindUnverifiedPreset (const VDSPPeloraPreset& loaded, const VDSPPeloraPreset& readBack, int count,
                                             const PresetFilter& wanted)
{
    for (int n = 0; n < count; ++n)
        if (wanted (n) && readBack.VgetHash (n) != loaded.VgetHash (n))
            return n;
    return -1;
}

bool VDeviceDesignSteps::VwriteCacheFiles (VDSPPeloraNetlist& netlist, const VDSPPeloraSchematic* schematic,
                                         VDSPPeloraPreset* presets, const VDSPPelora3rdPartyControlConfig& thirdParty)
{
    // The chain stops at the first write that fails: files before it are already new, later ones
    // are not touched. A null schematic or preset set counts as written.
    return netlist.VwriteToCacheFile() && (schematic == nullptr || schematic->VwriteToCacheFile())
           && (presets == nullptr || presets->VwriteToCacheFile()) && thirdParty.VwriteToCacheFile();
}

bool VDeviceDesignSteps::VcheckOnlineAttempt (VDeviceProxy& proxy, const char* className, int attempt, int attempts,
                                              int waitMs, std::shared_ptr<VNetworkClock> clock,
                                              std::function<bool()> check, std::function<void()> gaveUp)
{
    if (check())
        return true;

    const juce::String origin = juce::String (className) + "->VperformRemoteCommand: ";
    // Scheduled after a failed last attempt too, so giving up comes one pause late: with 3
    // attempts 5000 ms apart and quick checks, they run at about 0, 5 and 10 s and gaveUp at 15 s.
    auto next = [&proxy, className, attempt, attempts, waitMs, clock, check, gaveUp, origin]
    {
        if (attempt < attempts)
        {
            // The result is dropped because the first caller already got its false; a later
            // success shows only through what check itself does.
            VcheckOnlineAttempt (proxy, className, attempt + 1, attempts, waitMs, clock, check, gaveUp);
            return;
        }
        if (gaveUp)
            gaveUp();
        VUtility::VlogMessageString (1, origin + "Online Full Read action failed after all retry.");
    };
    auto stopped = [origin] { VUtility::VlogMessageString (1, origin + "Online check stopped, worker stopping"); };
    // The pool holds the proxy until the task has run or gone.
    VProxyProcessorPool::VgetPoolOfCaller()->VscheduleTask (&proxy, waitMs, std::move (clock), std::move (next),
                                                            std::move (stopped));
    return false;
}

bool VDeviceDesignSteps::VcheckOnlineSeries (VDeviceProxy& proxy, const char* className, OnlineCheckBackOff& backOff,
                                             std::atomic<bool>& deferred, std::shared_ptr<VNetworkClock> clock,
                                             std::function<void()> again, std::function<bool()> check)
{
    const auto now = [clock] { return (int64_t) (clock != nullptr ? *clock : VNetworkClock::VgetSystemClock()).VgetMilliseconds(); };
    int64_t waitMs = 0;
    // While one wait is queued, further calls return false without queuing another. The stop
    // handler clears the mark too; left set, it would block later waits for good.
    if (! backOff.VmayStart (now(), waitMs))
    {
        // The pool holds the proxy, and with it the back-off and the mark, until the
        // task has run or gone.
        if (! deferred.exchange (true))
            VProxyProcessorPool::VgetPoolOfCaller()->VscheduleTask (
                &proxy, (int) std::min<int64_t> (waitMs, std::numeric_limits<int>::max()), clock,
                [&proxy, &deferred, again]
                {
                    // Cleared before again is called, so that a new series meeting the back-off
                    // once more can queue its own wait.
                    deferred = false;
                    if (proxy.VisProxyOnline())
                        again();
                },
                [&deferred] { deferred = false; });
        return false;
    }
    return VcheckOnlineAttempt (proxy, className, 1, onlineCheckAttempts, onlineRetryWaitMs, clock,
                                [&backOff, check]
                                {
                                    if (! check())
                                        return false;
                                    backOff.Vsucceeded();
                                    return true;
                                },
                                [&backOff, now] { backOff.VgaveUp (now()); });
}

bool VDeviceDesignSteps::OnlineCheckBackOff::VmayStart (int64_t now, int64_t& waitMs) const
{
    const std::lock_guard<std::mutex> held (mutex);
    // Below freeSeries the stored time is ignored. Once that time has passed the difference is
    // zero or negative, so waitMs is a usable delay only when the answer is false.
    waitMs = givenUp >= freeSeries ? notBefore - now : 0;
    return waitMs <= 0;
}

void VDeviceDesignSteps::OnlineCheckBackOff::VgaveUp (int64_t now)
{
    const std::lock_guard<std::mutex> held (mutex);
    ++givenUp;
    if (givenUp < freeSeries)
        return;
    // The second series given up in a row waits 60000 ms, the third 120000, then 240000 and
    // 480000; the sixth would give 960000 and is cut to 600000. The limit of 10 keeps the shift in
    // range however far givenUp grows.
    const int doublings = std::min (givenUp - freeSeries, 10);
    notBefore = now + std::min (firstCheckBackOffMs << doublings, longestCheckBackOffMs);
}

void VDeviceDesignSteps::OnlineCheckBackOff::Vsucceeded()
{
    const std::lock_guard<std::mutex> held (mutex);
    givenUp = 0;
    notBefore = 0;
}

bool VDeviceDesignSteps::VrunOnlineCheck (VDeviceProxy& proxy, std::atomic<bool>* skipped, const std::function<bool()>& check)
{
    // A caller that was not let in must not call vendOnlineCheckProcess, as that leave belongs to
    // the check already running. Its true says nothing about the caches.
    const bool entered = proxy.vstartOnlineCheckProcess();
    if (skipped != nullptr)
        *skipped = ! entered;
    if (! entered)
        return true;
    const bool checked = check();
    proxy.vendOnlineCheckProcess();
    return checked;
}

bool VDeviceDesignSteps::VreadCurrentValues (VDeviceProxy& proxy, std::atomic<bool>& busy, const std::function<bool()>& read)
{
    // The exchange tests and sets in one step, so two threads cannot both begin a read.
    if (busy.exchange (true))
        return true;
    if (! proxy.VisLoading())
        proxy.VsetProgressSteps (1, 0);
    const bool done = read();
    proxy.VsetLoading (false);
    proxy.VsetProgressSteps (0, 0);
    busy = false;
    return done;
}

void VDeviceDesignSteps::VprepareCaches (uint64_t deviceID, VDSPPeloraNetlist& netlist, VDSPPeloraSchematic& schematic,
                                         VDSPPeloraPreset& presets, VDSPPelora3rdPartyControlConfig& thirdParty)
{
    netlist.VinitializeNetlistHeader (deviceID, 1);
    schematic.VsetSchematicInfo (deviceID, {}, VDSPPeloraSchematic::defaultSchematicNumber);
    presets.VinitializePresets (deviceID);
    // The 64-bit ID goes in as its high and low halves: 0x0000000100000002 gives 1 and 2.
    thirdParty.VsetDeviceID ((uint32_t) (deviceID >> 32), (uint32_t) deviceID);
}

bool VDeviceDesignSteps::VhasCacheFiles (uint64_t deviceID)
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const auto stem = juce::String (deviceID);
    for (const char* suffix : { "_Netlist.dat", "_Schematic.xml", "_Preset.dat", "_3rdParty.dat" })
        if (folder.getChildFile (stem + suffix).exists())
            return true;
    return false;
}

int32_t VDeviceDesignSteps::VfirstPeriodicCount()
{
    const int period = VSystemSettings::get().dspPeriodicRead;
    // A negative start lengthens the first wait: with a period of 60 the count begins between 0
    // and -59. The test of the period also prevents a modulo by zero.
    return period > 0 ? -(std::abs (VUtility::VgetRandomNumber()) % period) : 0;
}

void VDeviceDesignSteps::VcountPeriodicRead (std::atomic<int32_t>& counter, bool online, const char* className,
                                             const std::function<bool()>& startRead)
{
    const int period = VSystemSettings::get().dspPeriodicRead;
    if (period > 0 && online)
    {
        // The old value is compared, then raised. With a period of 60, a count starting at 0 is
        // seen as 0 to 61 and fires on the 62nd tick. The reset precedes startRead, so a failed
        // start waits a full round again.
        if (counter++ > period)
        {
            counter = 0;
            if (! startRead())
                VUtility::VlogMessageString (1, juce::String (className) + "::timerCallback: Error trying to sync DSP data!");
        }
    }
    else if (counter > 0)
    {
        // This branch needs a count above 0 and leaves one of 0 or less, so the offset is drawn
        // once, not on each idle tick.
        const int spread = period > 0 ? period : 60;
        counter = -(std::abs (VUtility::VgetRandomNumber()) % spread);
    }
}

bool VDeviceDesignSteps::VcopySchematic (const VDSPPeloraSchematic& schematic, juce::MemoryBlock& data, juce::String& text)
{
    // An empty schematic leaves both outputs untouched, so the caller must look at the result
    // first.
    if (schematic.VgetDataSize() == 0)
        return false;
    data.replaceAll (schematic.VgetData(), schematic.VgetDataSize());
    text = schematic.VgetSchematicText();
    return true;
}

bool VDeviceDesignSteps::VcopySchematicUnlessBusy (const juce::CriticalSection& designLock,
                                                   const VDSPPeloraSchematic& schematic, juce::MemoryBlock& data,
                                                   juce::String& text)
{
    const juce::ScopedTryLock sl (designLock);
    return sl.isLocked() && VcopySchematic (schematic, data, text);
}

VCachedPresetValue VDeviceDesignSteps::VpresetValue (int preset, const VDSPPeloraParameterID& parameter, int32_t value)
{
    // The struct is filled by position, so this order must follow the members of
    // VCachedPresetValue.
    return { preset,           parameter.VgetModuleID(), parameter.VgetModuleType(), parameter.VgetChannelID(),
             parameter.VgetAuxID(), parameter.VgetParamID(), value };
}

//==============================================================================
VDeviceDesignLoad::VDeviceDesignLoad (VDeviceProxy& owner, const juce::String& logOrigin, VDSPPeloraNetlist& netlistCache,
                                      VDSPPelora3rdPartyControlConfig& thirdPartyCache)
    : proxy (owner), origin (logOrigin), cachedNetlist (netlistCache), cachedThirdParty (thirdPartyCache)
{
}

bool VDeviceDesignLoad::vpresetHeld (int n) const
{
    return design.presets->VhasPreset (n);
}

bool VDeviceDesignLoad::vsendPreset (int, const uint8_t*, uint32_t)
{
    // A line that can have changed presets must override this; with this default the first one to
    // be sent fails the load.
    return false;
}

uint32_t VDeviceDesignLoad::vreadBackCores() const
{
    return design.netlist->VgetCoreCount();
}

bool VDeviceDesignLoad::vrefuse (const juce::String& text)
{
    VUtility::VlogMessageString (1, origin + text);
    if (clearsLoadingOnRefusal)
        proxy.VsetLoading (false);
    return false;
}

bool VDeviceDesignLoad::vfail (const juce::String& text)
{
    VUtility::VlogMessageString (1, origin + text);
    proxy.VsetLoading (false);
    return false;
}

bool VDeviceDesignLoad::Vrun (const Design& loaded, bool force)
{
    if (loaded.netlist == nullptr || loaded.presets == nullptr || loaded.schematic == nullptr || loaded.thirdParty == nullptr)
        return vrefuse ("Null netlist, preset, schematic or config passed in!");
    if (! vhasIdentity())
        return vrefuse ("Invalid Device ID object");

    // The lock is taken on a condition yet must outlast the if, so an optional holds it until Vrun
    // returns, vfinish included.
    std::optional<juce::ScopedLock> held;
    if (designLock != nullptr)
        held.emplace (*designLock);

    design = loaded;
    const auto hashOf = [this] (auto& object)
    { return generatesMissingHashes && object.VgetHash().isEmpty() ? object.VgenerateHash() : object.VgetHash(); };
    netlistData = design.netlist->VgetUsedNetlistBuffer (netlistSize);
    schematicSize = design.schematic->VgetDataSize();
    newNetlistHash = hashOf (*design.netlist);
    newSchematicHash = hashOf (*design.schematic);

    // Does the device hold this design already? A line that keeps no schematic asks
    // the netlist alone.
    loadNetlist = force;
    if (! force)
    {
        HeldDesign device;
        if (! vreadHeldDesign (device))
            return vrefuse ("error reading Netlist or Schematic info!");
        // The netlist hash and, where a schematic is kept, its size and hash must all agree to
        // skip the upload; one difference sends both.
        loadNetlist = ! (device.netlistHash == newNetlistHash
                         && (cachedSchematic == nullptr
                             || (device.schematicSize == (int32_t) schematicSize && device.schematicHash == newSchematicHash)));
        if (! loadNetlist)
            VUtility::VlogMessageString (3, origin + "No need to load same netlist to device. Return.");
    }

    // jmax keeps a negative count from becoming a huge size. Without cached presets no flag is set
    // before vplan.
    changedPresets.assign ((size_t) juce::jmax (0, presetCount), false);
    changedCount = 0;
    if (cachedPresets != nullptr)
    {
        design.presets->VgenerateAllHashes();
        for (int n = 0; n < presetCount; ++n)
            if (vpresetHeld (n) && design.presets->VgetHash (n) != cachedPresets->VgetHash (n))
            {
                changedPresets[(size_t) n] = true;
                ++changedCount;
            }
    }
    vplan();

    // A failed transfer has already logged and cleared the loading flag. A line without work skips
    // the read back and the cache files as well, but still runs vfinish.
    if (vhasWork() && ! vtransfer())
        return false;
    const auto unfinished = vfinish();
    return unfinished.isEmpty() || vfail (unfinished);
}

bool VDeviceDesignLoad::vtransfer()
{
    proxy.VsetProgressSteps (vprogressSteps(), 0);
    proxy.VsetLoading (true);

    if (loadNetlist)
    {
        const auto unsent = vsendNetlistSchematic();
        if (unsent.isNotEmpty())
            return vfail (unsent);
    }
    const int unsentPreset = VDeviceDesignSteps::VsendPresets (
        *design.presets, presetCount, [this] (int n) { return (bool) changedPresets[(size_t) n]; },
        [this] (int n, const uint8_t* data, uint32_t size) { return vsendPreset (n, data, size); });
    if (unsentPreset >= 0)
        return vfail ("error loading preset data for Preset ID:" + juce::String (unsentPreset));
    const auto unsent = vsendRest();
    if (unsent.isNotEmpty())
        return vfail (unsent);

    // Read back and verify.
    if (loadNetlist)
        cachedNetlist.VinitializeNetlistHeader (proxy.VgetDeviceID(), vreadBackCores());
    // Checked even when the upload was skipped. vreadBack must come first, since it refreshes the
    // caches whose hashes are compared with those taken in Vrun.
    if (! vreadBack() || cachedNetlist.VgetHash() != newNetlistHash
        || (cachedSchematic != nullptr && cachedSchematic->VgetHash() != newSchematicHash))
        return vfail ("Netlist verification error");
    if (cachedPresets != nullptr)
    {
        // The comparison covers the presets held, not just those sent: with 8 held and 1 changed,
        // all 8 must agree.
        cachedPresets->VgenerateAllHashes();
        const int unverified = VDeviceDesignSteps::VfindUnverifiedPreset (*design.presets, *cachedPresets, presetCount,
                                                                        [this] (int n) { return vpresetHeld (n); });
        if (unverified >= 0)
            return vfail ("Preset:" + juce::String (unverified) + " verification error!");
    }
    if (! vverifyThirdParty())
        return vfail ("3rd party config verification error!");

    // Cache files, then the identity.
    if (! VDeviceDesignSteps::VwriteCacheFiles (cachedNetlist, cachedSchematic, cachedPresets, cachedThirdParty))
        return vfail (cachedSchematic != nullptr
                          ? "error saving netlist, schematic, preset or 3rd party config to cache file!"
                          : "error saving netlist, preset or 3rd party config to cache file!");
    // Reached only after verification and file writing succeed, so a failure in either leaves the
    // identity as it was. The message follows, so that it goes out with the identity already
    // stored.
    vstoreIdentity();
    proxy.VsendProxyActionMessage (VProxyAction::designChanged);
    return true;
}

VDeviceDesignLoad::Design VDeviceDesignLoad::VdesignFromArguments (const juce::Array<juce::var>& arguments)
{
    // A missing argument or one that is no object gives null, which dynamic_cast passes on, so
    // Vrun refuses it.
    const auto object = [&arguments] (int index) { return arguments.size() > index ? arguments.getReference (index).getObject() : nullptr; };
    // Design lists presets before schematic while the arguments have them the other way round,
    // hence the indexes 0, 2, 1, 3. Design owns nothing, so the objects must outlive the load.
    return { dynamic_cast<VDSPPeloraNetlist*> (object (0)), dynamic_cast<VDSPPeloraPreset*> (object (2)),
             dynamic_cast<VDSPPeloraSchematic*> (object (1)), dynamic_cast<VDSPPelora3rdPartyControlConfig*> (object (3)) };
}

uint32_t VDeviceDesignSteps::VprocessorCores (const VMarwenDeviceDefinition* definition, int most)
{
    const auto* processor = definition != nullptr ? definition->VgetProcessorDefinition() : nullptr;
    // With most at 4, a definition of 6 cores gives 4 and one of 0 gives 1.
    return processor != nullptr ? (uint32_t) juce::jlimit (1, most, processor->VgetNumberOfDSPCores()) : 1u;
}
