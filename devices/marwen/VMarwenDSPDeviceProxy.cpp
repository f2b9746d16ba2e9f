/*
 * Keeps a first-line device and the local copy of its design in step: an online check compares
 * hashes, fetches the netlist, schematic and presets that differ, and passes the device's current
 * values to the value proxies. Work arrives as command numbers in VperformRemoteCommand, some sent
 * by the network timer or by bits that drop out of the device state word. Checks run from
 * vcheckOnlineWithRetries down to vcheckDesign. designOperationLock guards the cached design and
 * identityLock the identity's fields; where both are needed, the design lock is taken first and
 * the identity lock is not held across a device request.
 */
#include "devices/marwen/VMarwenDeviceProxy.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "core/VNetlistSegments.h"
#include "core/VRepeatedLogLine.h"
#include "core/VSystemSettings.h"
#include "core/VTimeUtil.h"
#include "core/VXmlEnvelope.h"
#include "core/VZipUtil.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/marwen/VMarwenRequestTransport.h"
#include "devices/marwen/VMarwenService.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VNetworkClock.h"

#include <limits>
#include <utility>

namespace
{
// Absolute paths on the device. vreadDeviceFilePresence probes all four; commands 31, 37 and 38
// copy the report, the backup and the touch configuration to a local file.
const char* const dspReportPath = "/root/report";
const char* const dspRuntimeLogPath = "/root/tmp/pelora_runtime.log";
const char* const dspBackupPath = "/root/data/ProjectFileBackup.xml";
const char* const dspTouchConfigPath = "/root/data/QuenbyConfig.xml";

void logDSPProxy (const char* text) { VUtility::VlogMessage (1, text); }

/** The most current-value bytes one read takes from the device. */
constexpr uint32_t currentValueBufferSize = 1048576;
} // namespace

VMarwenDSPDeviceProxy::VMarwenDSPDeviceProxy (VDeviceID* newIdentity)
    : VMarwenDeviceProxy (newIdentity)
{
    vsetClassKind (300007, VDeviceFamily::none, VDeviceCapability::firstLineDSP | VDeviceCapability::danteInterface);
}

// Callers run this before they touch a cached part, since the parts may not exist yet. The
// callback may enter VloadCachedDesign, which calls this method again and takes
// designOperationLock itself, so the lock has to stay re-entrant.
void VMarwenDSPDeviceProxy::vmakeCachedDesign()
{
    // Some 160 KB each, filled or not; the cache files are read then.
    VDeviceDesignSteps::VmakeCachesOnce (VgetDeviceID(), designOperationLock, designMade, pendingDesignCores, cachedNetlist,
                                         cachedSchematic, cachedPresets, cachedThirdParty,
                                         [this] (uint32_t cores)
                                         {
                                             // Without cache files the definition's load found nothing and
                                             // said so then: the empty copy only takes the core count.
                                             if (VDeviceDesignSteps::VhasCacheFiles (VgetDeviceID()))
                                                 VloadCachedDesign (cores);
                                             else
                                                 cachedNetlist->VinitializeNetlistHeader (VgetDeviceID(), cores);
                                         });
}

// Called by vcheckDesign once a device turns out to hold no design. With no cached copy and
// writeCache false there is nothing to do, and the copy is not made just to be emptied.
void VMarwenDSPDeviceProxy::vclearPresetsOfEmptyDevice (bool writeCache)
{
    // A device that holds nothing needs no copy: without one, only the emptied preset
    // cache file is written, as the emptied copy would write it.
    if (VhasCachedDesign())
    {
        cachedPresets->VclearAllPresets();
        if (writeCache)
            cachedPresets->VwriteToCacheFile();
    }
    else if (writeCache)
    {
        // A temporary preset block that gets its device ID before it is written and is freed on
        // return; cachedPresets stays unmade.
        auto none = std::make_unique<VDSPMarwenPreset>();
        none->VinitializePresets (VgetDeviceID());
        none->VwriteToCacheFile();
    }
}

void VMarwenDSPDeviceProxy::VnetworkTimerCallback()
{
    // The base class runs its own timer work first. The periodic read is then counted with the
    // online countdown as its condition, and command 15 ends in vreadDeviceCurrentValue.
    VMarwenDeviceProxy::VnetworkTimerCallback();
    VDeviceDesignSteps::VcountPeriodicRead (periodicCounter, VgetOnlineCountdown() > 0, "VMarwenDSPDeviceProxy",
                                            [this] { return VprocessRemoteCommand (0, 15); });
}

VMarwenDSPDeviceProxy::~VMarwenDSPDeviceProxy()
{
    // The destructor body runs before the members are destroyed, so attachedProxies still exists
    // when it releases what it holds.
    vreleaseDSPProxies();
}

// The line is a function-local static, so every proxy shares one counter, and its first use may
// come from several threads at once without harm.
VRepeatedLogLine& VMarwenDSPDeviceProxy::VgetMissingCacheLine()
{
    // A list copied to a new PC brings thousands of devices without their cache files
    // back at once: one line, then one a gap with their count, in place of five a device.
    static VRepeatedLogLine line (1);
    return line;
}

VRepeatedLogLine& VMarwenDSPDeviceProxy::VgetUnansweredCheckLine()
{
    // Devices known only from their heartbeats come from datagrams anyone can send:
    // the line is written once per 10 s at most, with its count.
    static VRepeatedLogLine line (2);
    return line;
}

// May return null, so callers test the result before using it. The pointer is read without a lock;
// identityLock is for the fields behind it.
VMarwenDeviceID* VMarwenDSPDeviceProxy::vfirstLine() const
{
    return firstLineIdentity;
}

// False without an identity as well as for a port number that VisPort refuses, so a true result
// means there is somewhere to send requests.
bool VMarwenDSPDeviceProxy::vknowsControlPort() const
{
    const juce::ScopedLock sl (identityLock);
    const auto* first = vfirstLine();
    return first != nullptr && VMarwenRequestTransport::VisPort ((int) first->VgetControlPort());
}

void VMarwenDSPDeviceProxy::vsetStatusBit (uint32_t mask, bool on)
{
    vsetStatusBits (mask, on);
}

void VMarwenDSPDeviceProxy::VsetWaitClock (std::shared_ptr<VNetworkClock> clock)
{
    waitClock = std::move (clock);
}

// True means the whole pause passed and the proxy is still wanted. The second VisGivenUp catches a
// proxy given up during the pause, which the first test could not see; command 36 stops on false.
bool VMarwenDSPDeviceProxy::vwait (int milliseconds)
{
    // A pause on a worker ends as soon as its thread is asked to exit (a shut-down
    // deleting the proxy pool must not sit it out), and a proxy its manager gave up
    // (a device gone from the view) goes no further.
    return ! VisGivenUp()
           && VUtility::VsleepUnlessExitAsked (waitClock != nullptr ? *waitClock : VNetworkClock::VgetSystemClock(),
                                               milliseconds)
           && ! VisGivenUp();
}

// False can simply mean that a design operation is running, so a caller may try again later. The
// try-lock is dropped at the end of the inner block, before the copying step tests the same lock
// for itself.
bool VMarwenDSPDeviceProxy::VcopyCachedSchematic (juce::MemoryBlock& data, juce::String& text)
{
    if (! VhasCachedDesign())
    {
        // Made here, unless a design operation holds the lock: a reader never waits.
        const juce::ScopedTryLock sl (designOperationLock);
        if (! sl.isLocked())
            return false;
        vmakeCachedDesign();
    }
    return VDeviceDesignSteps::VcopySchematicUnlessBusy (designOperationLock, *cachedSchematic, data, text);
}

bool VMarwenDSPDeviceProxy::VcopyCachedDesign (VCachedDesignCopy& copy)
{
    // Emptied before the lock is tried, so a caller turned away by a busy lock is not left with
    // values from an earlier call.
    copy = {};
    const juce::ScopedTryLock sl (designOperationLock);
    if (! sl.isLocked())
        return false;
    // Safe to call with the lock already held by this thread, and needed here because the next
    // line dereferences cachedSchematic.
    vmakeCachedDesign();
    if (! VDeviceDesignSteps::VcopySchematic (*cachedSchematic, copy.schematic, copy.schematicText))
        return false;

    // Each segment moves the position forward inside a bounded block; the cap only
    // guards against a reader that would stop advancing.
    for (int preset = 0; preset < VDSPPeloraPreset::maxPresets; ++preset)
    {
        if (! cachedPresets->VhasPreset (preset))
            continue;
        // The position belongs to one preset's buffer and restarts at 0 for each slot; the reader
        // advances it from value to value and its false result ends the slot.
        uint32_t position = 0;
        VDSPPeloraParameterID id;
        id.VsetDSPType (1);
        int32_t value = 0;
        for (uint32_t guard = 0; guard < VDSPMarwenPreset::maxValueSize
                                 && cachedPresets->VobtainParamIDAndDateFromBuffer (preset, position, id, value); ++guard)
            copy.presetValues.push_back (VDeviceDesignSteps::VpresetValue (preset, id, value));
    }
    return true;
}

int VMarwenDSPDeviceProxy::VgetAttachedProxyCount() const
{
    return attachedProxies.Vsize();
}

//==============================================================================
bool VMarwenDSPDeviceProxy::VsetDeviceStateWord (uint32_t word)
{
    // The old word has to be read before the base class stores the new one, or no dropped bit
    // could be seen. With 0xA0 before and 0x20 now on an online device, cleared is 0xA0 & ~0x20 =
    // 0x80, so the connections are closed and no recheck is sent.
    const uint32_t before = VgetDeviceStateWord();
    if (! VMarwenDeviceProxy::VsetDeviceStateWord (word))
        return false;
    // Going offline clears the word too; an offline device is not asked for anything.
    const uint32_t cleared = VisProxyOnline() ? before & ~word : 0u;
    if ((cleared & 0x20) != 0)
        VprocessRemoteCommand (0, designRecheckCommand);
    if ((cleared & 0x80) != 0)
        VprocessRemoteCommand (0, connectionsCloseCommand);
    return true;
}

// Chooses by the number of arguments as well as by the command number. Command 21 without an
// argument, for example, passes through the empty-argument switch unmatched and goes to the base
// class, as does any other pair not handled here.
bool VMarwenDSPDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    if (args.isEmpty() && (command == designRecheckCommand || command == connectionsCloseCommand))
    {
        auto* first = vfirstLine();
        if (first == nullptr)
            return false;
        // svc refers to the object svcHold holds, so svcHold has to stay in scope as long as svc
        // is used.
        const auto svcHold = vservice();
        auto& svc = *svcHold;
        if (command == connectionsCloseCommand)
            return svc.VcloseDeviceUpdateConnection (first, true);

        // The recheck closes the update connection while it probes the files and opens it again
        // whatever the probe returned, so a failed probe does not leave the connection closed.
        svc.VcloseDeviceUpdateConnection (first, false);
        bool changedHashes = false;
        const bool checked = vreadDeviceFilePresence (changedHashes);
        svc.VopenDeviceUpdateConnection (first);
        if (changedHashes)
            VsendProxyActionMessage (VProxyAction::designChanged);
        // The value read stands first in the condition so that it runs even when the file probe
        // failed; the command succeeds only if both did.
        return vreadDeviceCurrentValue() && checked;
    }
    // Both commands take the same seven arguments and differ only in the last parameter of the
    // load, which is true for 14. A missing design part ends the command before a load slot is
    // taken.
    if (args.size() == 7 && (command == 13 || command == 14))
    {
        const auto design = VDeviceDesignLoad::VdesignFromArguments (args);
        if (design.netlist == nullptr || design.schematic == nullptr || design.presets == nullptr || design.thirdParty == nullptr)
            return false;

        // The slot is taken before designOperationLock, so waiting for it does not keep other
        // threads from the cached design. It is released by hand below: a return added in between
        // would have to release it too.
        vacquireDesignLoadSlot();
        bool loaded = false;
        {
            const juce::ScopedLock sl (designOperationLock);
            loaded = vloadDeviceNetlistPresetSchematic (design.netlist, design.presets, design.schematic, design.thirdParty,
                                                        (bool) args.getReference (4), args.getReference (5).toString(),
                                                        args.getReference (6).toString(), command == 14);
        }
        // Reached after the inner block has dropped designOperationLock, for a failed load as well
        // as a good one.
        vreleaseDesignLoadSlot();
        if (! loaded)
            VcountFailedDesignLoad();
        else
            checkBackOff.Vsucceeded();   // the device holds a design now: its checks keep their cadence
        // The bit follows the latest load: set when it failed, cleared when it succeeded.
        vsetStatusBit (0x40, ! loaded);
        return loaded;
    }

    if (args.isEmpty())
    {
        switch (command)
        {
            case 6:
                // The value proxies are put online before the check, whose last stage delivers the
                // current values to them.
                VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), true);
                return vcheckOnlineWithRetries();
            case 7:
            {
                VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), false);
                // The result is kept rather than returned at once: the state word and the two file
                // flags are reset even if the connection could not be closed, and the failure is
                // reported afterwards.
                const bool closed = identity != nullptr && vservice()->VcloseDeviceUpdateConnection (identity.get(), true);
                VsetDeviceStateWord (0);
                reportPresent = false;
                runtimeLogPresent = false;
                if (! closed)
                {
                    logDSPProxy ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Error performing device offline action");
                    return false;
                }
                return true;
            }
            case 15:
                return vreadDeviceCurrentValue();
            case 32:
            {
                auto* first = vfirstLine();
                // The reply is read into locals first, so identityLock is not held while the
                // device is being asked, and a failed read leaves the identity's last figures in
                // place.
                int32_t temperature = 0, program1 = 0, data1 = 0, external1 = 0, program2 = 0, data2 = 0, external2 = 0,
                        errors = 0;
                if (first == nullptr
                    || ! vservice()->VreadDeviceResourceInfo (first, temperature, program1, data1, external1, program2,
                                                              data2, external2, errors))
                {
                    logDSPProxy ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Error reading device usage info");
                    return false;
                }
                {
                    const juce::ScopedLock sl (identityLock);
                    // The argument order differs from the read above: here both data figures come
                    // first, then both program and both external ones, where the reply gives
                    // program, data, external per processor. All are plain integers, so the
                    // compiler would not notice a swap.
                    first->VsetResourceUsage (data1, data2, program1, program2, external1, external2);
                    first->VsetTemperature (temperature);
                    first->VsetDSPErrorCount (errors);
                }
                VsendProxyActionMessage (VProxyAction::stateWordChanged);
                return true;
            }
            default:
                break;
        }
    }
    else if (args.size() == 1)
    {
        const auto& a = args.getReference (0);
        switch (command)
        {
            case 21:
                // The argument is turned into whole-number text: a var holding 2.7 is sent as 2,
                // and text that is not a number as 0.
                return identity != nullptr
                       && vservice()->VsendTCPCommand (identity.get(), "/Dev/CurrentPreset", juce::String ((juce::int64) a));
            case 31: return vreadDeviceFileToLocalFile (dspReportPath, juce::File (a.toString()), false);
            case 37: return vreadDeviceFileToLocalFile (dspBackupPath, juce::File (a.toString()), true);
            case 38: return vreadDeviceFileToLocalFile (dspTouchConfigPath, juce::File (a.toString()), false);
            case 36:
                // The device is cleared, given 3 seconds, and then sent the sampling rate without
                // waiting for a reply. False can therefore come after the data is already gone,
                // and true says only that the rate was sent.
                if (! VclearDeviceData())
                    return false;
                if (! vwait (3000))
                {
                    logDSPProxy ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Sampling rate not set, worker stopping");
                    return false;
                }
                return identity != nullptr
                       && vservice()->VsendTCPCommandNoReply (identity.get(), "/Dev/SamplingRate",
                                                              juce::String ((juce::int64) a));
            default:
                break;
        }
    }
    return VMarwenDeviceProxy::VperformRemoteCommand (command, args);
}

bool VMarwenDSPDeviceProxy::vcheckOnlineWithRetries()
{
    // A device known only from its heartbeats never said on which port it takes
    // requests: there is nothing to ask it, and no later attempt would know more. It
    // is left to be checked again (state 2), which its information starts when it
    // arrives.
    if (! vknowsControlPort())
    {
        VgetUnansweredCheckLine().Vlog ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Online check waits for the device information of "
                                    + juce::String (VgetDeviceID()));
        VsetSyncState (2);
        // Information that came meanwhile found no check waiting for it and started
        // none: this one goes on with the port it brought. (It writes the port before
        // it reads the state, this the state before it reads the port again.)
        if (! vknowsControlPort())
            return false;
    }
    // A device whose checks keep failing (one that holds no design, whose every attempt
    // reads four files it does not have) is checked again only after a back-off, as
    // the second line's is; one that answers keeps its cadence. The pauses between
    // attempts hold no worker: a device that does not answer keeps no thread from the
    // devices that do.
    return VDeviceDesignSteps::VcheckOnlineSeries (*this, "VMarwenDSPDeviceProxy", checkBackOff, checkDeferred, waitClock,
                                                   [this] { vcheckOnlineWithRetries(); },
                                                   [this]
                                                   {
                                                       {
                                                           // The design lock covers one attempt, not the whole
                                                           // series, so readers of the cached design get a turn
                                                           // between attempts. The attempt is not forced, reads
                                                           // the current values and writes the cache files.
                                                           const juce::ScopedLock sl (designOperationLock);
                                                           if (! vcheckDSPDeviceOnlineAction (false, true, true))
                                                               return false;
                                                       }
                                                       // State 1 is set only after a complete check and
                                                       // once the design lock is released; vcheckDesign
                                                       // sets 2 or 3 itself on two of its failing paths.
                                                       VsetSyncState (1);
                                                       return true;
                                                   });
}

bool VMarwenDSPDeviceProxy::VclearDeviceData()
{
    // The base class goes first: if it fails, the cached presets are kept, since the device may
    // still hold them. Only the copy in memory is emptied here, not the preset cache file.
    if (! VMarwenDeviceProxy::VclearDeviceData())
        return false;
    const juce::ScopedLock sl (designOperationLock);
    VgetCachedPresets().VclearAllPresets();
    return true;
}

//==============================================================================
bool VMarwenDSPDeviceProxy::vreadDeviceFilePresence (bool& changedHashes)
{
    // Overwritten, not added to, so vcheckDesign has to call this before it records changes of its
    // own in the same flag. The method returns false only for a missing identity; a file that
    // cannot be read counts as absent.
    changedHashes = false;
    auto* first = vfirstLine();
    if (first == nullptr)
        return false;

    const auto svcHold = vservice();
    auto& svc = *svcHold;
    // A file is present when its information was read and its size is above 0. A failed read also
    // empties the hash, while a readable file of 0 bytes counts as absent but keeps the hash the
    // device gave for it.
    const auto present = [&] (const char* path, juce::String& hash)
    {
        int32_t size = 0;
        hash = {};
        const bool read = svc.VreadDeviceFileInfo (first, path, size, hash);
        if (! read)
            hash = {};
        return read && size > 0;
    };
    juce::String ignored, projectHash, touchHash;
    reportPresent = present (dspReportPath, ignored);
    runtimeLogPresent = present (dspRuntimeLogPath, ignored);
    backupPresent = present (dspBackupPath, projectHash);
    touchConfigPresent = present (dspTouchConfigPath, touchHash);

    // Taken only after the four requests, so other threads can use the identity while the device
    // answers. Both hashes are stored together if either differs.
    const juce::ScopedLock sl (identityLock);
    if (projectHash != first->VgetProjectHash() || touchHash != first->VgetTouchControllerHash())
    {
        first->VsetProjectHash (projectHash);
        first->VsetTouchControllerHash (touchHash);
        changedHashes = true;
    }
    return true;
}

bool VMarwenDSPDeviceProxy::vfetchNetlist (VMarwenDeviceID& first, int32_t size, bool writeCache, bool& changed,
                                           const juce::String& origin)
{
    // The cached netlist has to exist before its capacity can be asked.
    vmakeCachedDesign();
    // The capacity alone: the cache holds what the read brings, not the whole layout.
    if (size <= 0 || (uint32_t) size > cachedNetlist->VgetCapacity())
        return false;
    // The device's bytes go into a block of their own first, so a failed read leaves the cached
    // netlist as it was.
    juce::MemoryBlock block ((size_t) size);
    if (! vservice()->VreadDeviceNetlist (&first, block.getData(), (uint32_t) size)
        || ! cachedNetlist->VloadFromMemoryBuffer (block.getData(), (uint32_t) size))
        return false;
    // The index describes the netlist's content, so it is rebuilt after the load and before
    // anything looks up a parameter in the new one.
    cachedNetlist->VbuildParameterIndex ((uint32_t) size);
    const auto hash = cachedNetlist->VgenerateHash();
    if (writeCache)
    {
        {
            const juce::ScopedLock sl (identityLock);
            // This hash is computed from the bytes just loaded. vcheckDesign replaces it right
            // afterwards with the one the device reported, which its next comparison uses.
            first.VsetNetlistHash (hash);
            first.VsetNetlistSize ((uint32_t) size);
        }
        changed = true;
        // A failed cache write is only logged: the copy in memory is good, so the fetch still
        // counts as done.
        if (! cachedNetlist->VwriteToCacheFile())
            VUtility::VlogMessageString (1, origin + "error writing Netlist to cache file!");
    }
    return true;
}

bool VMarwenDSPDeviceProxy::vrunOnlineCheck (const std::function<bool()>& check)
{
    return VDeviceDesignSteps::VrunOnlineCheck (*this, &lastCheckSkipped, check);
}

// With force, netlist and schematic are read even if their hashes match; presets are still
// compared by hash. readValues adds the current values at the end, and writeCache allows the cache
// files to be written.
bool VMarwenDSPDeviceProxy::vcheckDSPDeviceOnlineAction (bool force, bool readValues, bool writeCache)
{
    return vrunOnlineCheck ([&] { return vcheckDesign (force, readValues, writeCache); });
}

// Goes through clock, files, configuration, scheduler and controller, netlist, schematic, presets
// and values in that order. True means the device holds a design and every required read worked;
// an empty device also returns false. Runs with designOperationLock held when it comes from the
// online series.
bool VMarwenDSPDeviceProxy::vcheckDesign (bool force, bool readValues, bool writeCache)
{
    bool designChanged = false;
    // Changes are announced on failing paths too, because the identity may already have been
    // altered. mark knows designChanged alone, so the exits after the preset stage test
    // presetChanged themselves.
    const auto mark = [&] { if (designChanged) VsendProxyActionMessage (VProxyAction::designChanged); };
    const auto fail = [&] (const char* text) { logDSPProxy (text); mark(); return false; };

    auto* first = vfirstLine();
    if (first == nullptr)
    {
        logDSPProxy ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: Invalid Device ID object");
        return false;
    }
    const auto svcHold = vservice();
    auto& svc = *svcHold;

    // The clock.
    juce::String clock;
    // The clock cannot fail the check, it only sets two bits. A clock within tolerance but
    // reported as after gives 0x02 off and 0x10 on; one that cannot be read gives 0x02 on and 0x10
    // off.
    if (svc.VreadDeviceRTClock (first, clock))
    {
        bool after = false;
        const bool within = VUtility::VisTimeWithinTolerance (clock, after);
        vsetStatusBit (0x02, ! within);
        vsetStatusBit (0x10, after);
    }
    else
    {
        vsetStatusBit (0x02, true);
        vsetStatusBit (0x10, false);
    }

    // The result can be ignored: it is false only without an identity, which was ruled out above.
    vreadDeviceFilePresence (designChanged);

    juce::String projectID, netlistHash, schematicHash;
    int32_t netlistSize = 0, schematicSize = 0;
    // A size of -1 counts as a failed read even if the call succeeded. A size of 0 passes, because
    // it marks a device without a design, handled further down.
    if (! svc.VreadDeviceConfigInfo (first, projectID, netlistHash, netlistSize, schematicHash, schematicSize)
        || netlistSize == -1 || schematicSize == -1)
    {
        logDSPProxy ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading device config!");
        VsetSyncState (2);
        mark();
        return false;
    }

    // Scheduler and controller files.
    bool scheduler = false, controller = false;
    juce::String schedulerHash, controllerHash;
    // A failed read counts as no file with an empty hash, here and for the controller. If the
    // identity held a scheduler before, that difference is stored and marks the design as changed.
    if (! svc.VreadDeviceSchedulerInfo (first, "/root/data/scheduler.conf", scheduler, schedulerHash))
        scheduler = false, schedulerHash = {};
    if (! svc.VreadDeviceControllerInfo (first, "/root/data/ProjectControlSchematic.xml", controller, controllerHash))
        controller = false, controllerHash = {};
    {
        const juce::ScopedLock sl (identityLock);
        if (scheduler != first->VhasScheduler() || schedulerHash != first->VgetSchedulerHash()
            || controller != first->VhasController() || controllerHash != first->VgetControllerHash())
        {
            first->VsetScheduler (scheduler);
            first->VsetSchedulerHash (schedulerHash);
            first->VsetController (controller);
            first->VsetControllerHash (controllerHash);
            designChanged = true;
        }
    }

    // The netlist, read only when it differs from the cached one (or forced). A size
    // the device reports beyond the cached netlist's buffer is refused, never read.
    if (netlistSize > 0 && netlistHash.isNotEmpty() && (force || netlistHash != first->VgetNetlistHash()))
    {
        if (! vfetchNetlist (*first, netlistSize, writeCache, designChanged, "VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: "))
            return fail ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Netlist Data from Device!");
    }
    {
        // The device's hash is stored whether or not a netlist was read. An empty device that
        // reports no hash leaves an empty one here, so a design it receives later differs and is
        // fetched.
        const juce::ScopedLock sl (identityLock);
        first->VsetNetlistHash (netlistHash);
    }

    // The schematic.
    if (schematicSize > 0 && schematicHash.isNotEmpty()
        && (force || (uint32_t) schematicSize != first->VgetSchematicSize() || schematicHash != first->VgetSchematicHash()))
    {
        // The size comes from the device, so it is limited before a buffer of that size is
        // allocated.
        if ((uint32_t) schematicSize > (uint32_t) VMarwenReplyReader::maximumFileSize)
            return fail ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!");
        vmakeCachedDesign();
        // Unlike the netlist, the schematic is read straight into the cached copy's buffer, so a
        // failed read does not keep the old content. The identity's hash and size change only
        // after success.
        auto* data = cachedSchematic->VallocateDataBuffer ((uint32_t) schematicSize);
        if (! svc.VreadDeviceSchematic (first, data, (uint32_t) schematicSize)
            || (writeCache && ! cachedSchematic->VwriteToCacheFile()))
            return fail ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!");
        // The stored hash is computed from the received bytes, and the next check compares the
        // device's reported hash with it. The two have to be formed the same way, or the schematic
        // would be read on every check.
        const auto hash = cachedSchematic->VgenerateHash();
        if (writeCache)
        {
            {
                const juce::ScopedLock sl (identityLock);
                first->VsetSchematicHash (hash);
                first->VsetSchematicSize ((uint32_t) schematicSize);
            }
            designChanged = true;
            if (! cachedSchematic->VwriteToCacheFile())
            {
                logDSPProxy ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error writing Schematic to cache file!");
                VsendProxyActionMessage (VProxyAction::designChanged);
                return false;
            }
        }
    }

    // A device without a design.
    if (netlistSize == 0 || schematicSize == 0 || netlistHash.isEmpty() || schematicHash.isEmpty())
    {
        VUtility::VlogMessage (4, "VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: detected empty device!");
        vclearPresetsOfEmptyDevice (writeCache);
        // State 3 is a device that answered but holds no design; state 2 above is one whose
        // configuration could not be read.
        VsetSyncState (3);
        mark();
        return false;
    }

    // Presets.
    vmakeCachedDesign();
    VMarwenReplyReader::PresetDirectory directory;
    if (! svc.VreadDevicePresetInfo (first, directory))
        return fail ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading preset info!");
    bool presetChanged = false;
    for (int n = 0; n < VDSPPeloraPreset::maxPresets; ++n)
    {
        // Either sign is enough: a slot with a state other than 0xFF but a size of 0 is absent
        // too. An absent slot is emptied in the cache, one with a different hash is read, one
        // listed without a hash is emptied, and one with an equal hash is left alone.
        const bool absent = directory.state[n] == 0xFF || directory.size[n] < 1;
        const auto& deviceHash = directory.hash[n];
        if (absent)
        {
            if (cachedPresets->VhasPreset (n))
            {
                cachedPresets->VclearPreset (n);
                presetChanged = true;
            }
        }
        else if (deviceHash != cachedPresets->VgetHash (n) && deviceHash.isNotEmpty())
        {
            uint32_t capacity = 0;
            // The call returns the slot's block and sets capacity, which includes the header. With
            // a capacity of, say, 1000 and a header of 100, a size of 900 is accepted and 901
            // refused. The null test comes first, so capacity is not relied on without a block.
            auto* block = cachedPresets->VgetEntirePresetBuffer (n, capacity);
            // The device's size counts the values behind the preset's header; a size
            // the slot cannot hold is refused rather than read past its end.
            if (block == nullptr || directory.size[n] > capacity - VDSPMarwenPreset::headerSize
                || ! svc.VreadDevicePresetData (first, n, block, capacity))
            {
                logDSPProxy ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading preset data!");
                if (designChanged || presetChanged)
                    VsendProxyActionMessage (VProxyAction::designChanged);
                return false;
            }
            // The bytes went straight into the slot, so its recorded size and hash still describe
            // the old content until these two calls. The next check compares this hash with the
            // device's.
            cachedPresets->VupdatePresetDataSize (n, directory.size[n]);
            cachedPresets->VgenerateHash (n);
            presetChanged = true;
        }
        else if (deviceHash != cachedPresets->VgetHash (n))
        {
            // The device lists a preset but gives no hash for it, while the cached slot has one:
            // the cached content can no longer be matched to the device and is dropped.
            cachedPresets->VclearPreset (n);
            presetChanged = true;
        }
    }
    // Written once for all slots. A preset that could not be read returns before this point, so
    // the file keeps its earlier content then.
    if (presetChanged && writeCache)
        cachedPresets->VwriteToCacheFile();

    {
        // The list is built anew, so a slot that has become absent does not keep its old hash. The
        // hashes stored are the device's, and only for slots the cache now holds.
        const juce::ScopedLock sl (identityLock);
        first->VclearPresetHashes();
        for (int n = 0; n < VDSPPeloraPreset::maxPresets; ++n)
            if (cachedPresets->VhasPreset (n) && directory.hash[n].isNotEmpty())
                first->VsetPresetHash (n, directory.hash[n]);
    }

    // Comes last, when the netlist and presets are up to date. A failure here fails the check, but
    // the refreshed design stays and is still announced.
    if (readValues && ! vreadDeviceCurrentValue())
    {
        logDSPProxy ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading or applying Current Value from Device!");
        if (designChanged || presetChanged)
            VsendProxyActionMessage (VProxyAction::designChanged);
        return false;
    }
    if (designChanged || presetChanged)
        VsendProxyActionMessage (VProxyAction::designChanged);
    return true;
}

//==============================================================================
bool VMarwenDSPDeviceProxy::vreadDeviceCurrentValue()
{
    return VDeviceDesignSteps::VreadCurrentValues (*this, valueReadBusy,
                                                   [this]
                                                   {
                                                       // Lets one thread at a time fetch and apply a block
                                                       // of values, so an older block cannot be applied in
                                                       // the middle of a newer one.
                                                       const juce::ScopedLock sl (valueReadLock);
                                                       if (identity == nullptr)
                                                       {
                                                           // Nothing to read: only a device without
                                                           // value proxies has what it needs.
                                                           std::vector<std::unique_ptr<VDSPParameterID>> used;
                                                           // Without a manager the list stays empty, which
                                                           // counts as nothing needed and gives true.
                                                           if (auto* manager = VDSPProxyManager::VgetInstance())
                                                               manager->VgetUsedParameterIDs (VgetDeviceID(), used);
                                                           return used.empty();
                                                       }
                                                       // A megabyte is too much for a worker's stack, so
                                                       // the buffer is on the heap. It is not zeroed: what
                                                       // lies behind the received length must not be
                                                       // parsed.
                                                       juce::HeapBlock<uint8_t> buffer (currentValueBufferSize);
                                                       // Goes in as the buffer's capacity and is used
                                                       // afterwards as the received length. The jmin below
                                                       // keeps the parser inside the buffer should a larger
                                                       // number come back.
                                                       uint32_t length = currentValueBufferSize;
                                                       return vservice()->VreadDeviceCurrentDSPValue (identity.get(), buffer.get(), length)
                                                              && vapplyDeviceCurrentValueToDSPProxy (
                                                                  buffer.get(), juce::jmin (length, currentValueBufferSize));
                                                   });
}

// Walks the block as pairs of target and value text and updates the proxy of each target it
// recognises. Unknown targets are skipped, so true does not mean that a value was applied; false
// means there is no manager.
bool VMarwenDSPDeviceProxy::vapplyDeviceCurrentValueToDSPProxy (const void* block, size_t size)
{
    auto* manager = VDSPProxyManager::VgetInstance();
    if (manager == nullptr)
    {
        logDSPProxy ("VMarwenDSPDeviceProxy->vapplyDeviceCurrentValueToDSPProxy: Cannot obtian DSP Proxy manager");
        return false;
    }
    const auto deviceID = VgetDeviceID();
    size_t position = 0;
    juce::String target, value;
    while (VUtility::VgetNextSegmentFromBuffer (block, size, position, target, value))
    {
        if (target.isEmpty())
            continue;
        // Made anew for each pair, so nothing of the previous target remains when a path sets only
        // part of the ID. Type and device are filled in before the path is read.
        VDSPPeloraParameterID parameter;
        parameter.VsetDSPType (1);
        parameter.VsetDeviceID (deviceID);
        if (! parameter.VsetFromParameterPath (target))
            continue;
        // The proxy is obtained through attachedProxies, which keeps track of it until
        // vreleaseDSPProxies; a parameter it obtains no proxy for is passed over.
        if (attachedProxies.VobtainFor (*manager, deviceID, parameter))
            manager->VupdateProxyValueFromText (parameter, value);
    }
    return true;
}

void VMarwenDSPDeviceProxy::vreleaseDSPProxies()
{
    attachedProxies.VreleaseAll();
}

//==============================================================================
void VMarwenDSPDeviceProxy::VsetDeviceDefinitionCache (VSharedDefinition newDefinition)
{
    // Noted before the move, since the argument can no longer be tested after it.
    const bool given = newDefinition != nullptr;
    VMarwenDeviceProxy::VsetDeviceDefinitionCache (std::move (newDefinition));
    if (! given)
        return;
    // The largest int as limit means the definition's processor count is not capped here.
    const auto cores = VDeviceDesignSteps::VprocessorCores (VgetDeviceDefinitionCache().get(), std::numeric_limits<int>::max());
    const juce::ScopedLock dl (designOperationLock);
    if (VhasCachedDesign() || VDeviceDesignSteps::VhasCacheFiles (VgetDeviceID()))
    {
        // Takes designOperationLock a second time on this thread, which relies on the lock being
        // re-entrant.
        VloadCachedDesign (cores);
        return;
    }
    // No cache file: the load would find nothing and forget the identity's hashes,
    // which is done now; the empty copy is made when something needs it.
    pendingDesignCores = cores;
    if (vfirstLine() == nullptr)
        return;
    vforgetDesignHash (true, true);
    vforgetDesignHash (false, true);
    VgetMissingCacheLine().Vlog ("VMarwenDSPDeviceProxy::VsetDeviceDefinitionCache: no local cache of device " + VgetDeviceName()
                        + ": its netlist and schematic hash values are cleared and its presets are empty");
}

// An empty hash differs from whatever a device with a design reports, so the next vcheckDesign
// reads that part again. The first flag picks netlist or schematic; quietly leaves out the two log
// lines when the caller writes a shared one.
void VMarwenDSPDeviceProxy::vforgetDesignHash (bool netlist, bool quietly)
{
    const auto name = VgetDeviceName();
    const juce::String what (netlist ? "netlist" : "schematic");
    if (! quietly)
    {
        VUtility::VlogMessageString (1, "VMarwenDSPDeviceProxy::VsetDeviceDefinitionCache: " + what + " local cache and hash mismatch. Device : " + name);
        VUtility::VlogMessageString (1, "VMarwenDSPDeviceProxy::VsetDeviceDefinitionCache: clearing device ID " + what + " hash value");
    }
    const juce::ScopedLock sl (identityLock);
    if (auto* first = vfirstLine())
    {
        if (netlist)
            first->VsetNetlistHash ({});
        else
            first->VsetSchematicHash ({});
    }
}

void VMarwenDSPDeviceProxy::VcheckDeviceFirmwareVersion()
{
    VMarwenDeviceProxy::VcheckDeviceFirmwareVersion();
    auto definition = VgetDeviceDefinitionCache();
    if (definition == nullptr)
        return;
    juce::String mainBoardVersion;
    {
        // The version is copied out under the lock and compared after it is released.
        const juce::ScopedLock sl (identityLock);
        auto* first = firstLineIdentity;
        if (first == nullptr)
            return;
        mainBoardVersion = first->VgetMainBoardVersionNumber();
    }
    // A model that names no main-board version asks for none; a device that reported
    // none counts as behind, as the CPU check counts a missing version.
    const auto required = definition->VgetAnalogFirmware().replaceCharacter ('_', '.');
    // Both versions are brought to dotted form first, so 1_20 and 1.20 compare as equal. With no
    // required version the bit is cleared, not left as it was.
    const bool behind = required.isNotEmpty()
                        && ! VUtility::VisNewerOrSameVersion (required, mainBoardVersion.replaceCharacter ('_', '.'));
    VsetStatusFlags (0x20, behind);
}

void VMarwenDSPDeviceProxy::VloadCachedDesign (uint32_t coreCount)
{
    // The caches are replaced in place: a copy taken meanwhile must wait.
    const juce::ScopedLock dl (designOperationLock);
    // Set to 0 before the caches are made, so the call below sees no pending core count when it
    // comes from here.
    pendingDesignCores = 0;
    vmakeCachedDesign();
    auto* first = vfirstLine();
    if (first == nullptr)
        return;
    const auto id = VgetDeviceID();

    // A core count of 0 becomes 1, so the header describes at least one processor. The device ID
    // goes in before the cache file is loaded.
    cachedNetlist->VinitializeNetlistHeader (id, coreCount > 0 ? coreCount : 1);
    const bool netlistLoaded = cachedNetlist->VloadFromCacheFile();
    if (netlistLoaded)
        cachedNetlist->VbuildParameterIndex (cachedNetlist->VgetUsedSize());
    // A netlist that did not load, or whose content no longer gives the identity's hash, costs the
    // identity that hash, so the next online check fetches it from the device.
    if (! netlistLoaded || cachedNetlist->VgenerateHash() != first->VgetNetlistHash())
        vforgetDesignHash (true);

    cachedSchematic->VsetSchematicInfo (id, {}, VDSPPeloraSchematic::defaultSchematicNumber);
    // The size has to match as well as the hash, because vcheckDesign compares both when it
    // decides whether to read the schematic.
    if (! cachedSchematic->VloadFromCacheFile() || cachedSchematic->VgenerateHash() != first->VgetSchematicHash()
        || cachedSchematic->VgetDataSize() != first->VgetSchematicSize())
        vforgetDesignHash (false);

    // The slots are initialised before loading, and a failed load is only logged: vcheckDesign
    // then fetches the presets whose hashes differ.
    cachedPresets->VinitializePresets (id);
    if (! cachedPresets->VloadFromCacheFile())
        VUtility::VlogMessage (1, "VMarwenDSPDeviceProxy::VsetDeviceDefinitionCache: Error loading preset local cache");
    // vcheckDesign compares these hashes slot by slot with the device's, so they are computed from
    // the loaded content.
    cachedPresets->VgenerateAllHashes();
    // The 64-bit ID is passed as high and low half: 0x0000000500000007 becomes 5 and 7.
    cachedThirdParty->VsetDeviceID ((uint32_t) (id >> 32), (uint32_t) id);
}
