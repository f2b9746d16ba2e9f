/*
 * Brings a site manager's web files up to date over the network. Three sources feed one load:
 * generated files on disk, content built into the program, and pictures in memory. Each entry
 * passes through the same single-file step, which compares size and MD5 with what the device
 * reports and transfers only on a difference. The load clears the device's configuration first and
 * asks for a reload last, so the new set is taken up only after the files and the name went
 * through. The online command runs a separate clock check.
 */
#include "devices/boreline/VBorelineSMDeviceProxy.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "compiler/data/VBorelineWebFileListConfig.h"
#include "core/VChecksum.h"
#include "core/VEmbeddedResources.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VTimeUtil.h"
#include "devices/boreline/VBorelineService.h"
#include "model/identity/VBorelineDeviceID.h"
#include "texts/VTextTables.h"

namespace
{
const juce::String siteManagerOrigin ("VBorelineSMDeviceProxy::vloadDeviceSMConfig: ");
/** The caption of a step that needed no transfer ("Loading File"). */
constexpr int siteManagerStepCaption = 281;

/** The resource name of a web content entry: every '-' and '.' becomes '_'. */
juce::String siteManagerResourceName (const juce::String& entry)
{
    // Turns a file-like entry into the form of an identifier: "app-main.js" is looked up as
    // "app_main_js". Other characters, such as a '/', stay as they are.
    return entry.replaceCharacter ('-', '_').replaceCharacter ('.', '_');
}
} // namespace

bool VBorelineSMDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    const auto loaded = vrunTwoObjectLoad<VBorelineWebFileListConfig, VBorelinePanelImageConfig> (
        command, args, 20, 3, [this, &args] (auto* files, auto* images)
        { return vloadDeviceSMConfig (files, images, args.getReference (2).toString()); });
    // A result that is present ends the command even when it is false; a failed load must not fall
    // through to the other handlers.
    if (loaded)
        return *loaded;
    return vperformPlainOnlineCommand (command, args, [this] { vcheckSMDeviceOnlineAction(); })
           || VBorelineDeviceProxy::VperformRemoteCommand (command, args);
}

// There are three outcomes: true with `sent` set after a transfer, true with `sent` clear when the
// device already held the file, and false after a logged failure. The caller needs `sent` to count
// progress correctly.
bool VBorelineSMDeviceProxy::vloadOneFile (const VDeviceID& target, const juce::String& deviceName, const uint8_t* data,
                                           uint32_t size, const char* infoFailure, const char* loadFailure, bool& sent)
{
    sent = false;
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    const auto hash = VUtility::VgetMD5HexString (data, size);
    juce::String deviceHash;
    uint32_t deviceSize = 0;
    if (! service.VreadFileInfoFromDevice (&target, deviceName, deviceHash, deviceSize))
    {
        VUtility::VlogMessageString (1, siteManagerOrigin + infoFailure);
        return false;
    }
    // The hash is compared without regard to case, since the two sides may write their hex digits
    // differently. Size and hash must both agree before the transfer is skipped.
    if (deviceSize == size && deviceHash.equalsIgnoreCase (hash))
        return true;
    if (! service.VloadFileToDevice (&target, deviceName, hash, data, size))
    {
        VUtility::VlogMessageString (1, siteManagerOrigin + loadFailure);
        return false;
    }
    sent = true;
    return true;
}

bool VBorelineSMDeviceProxy::vloadDeviceSMConfig (VBorelineWebFileListConfig* files, VBorelinePanelImageConfig* images,
                                                  const juce::String& deviceName)
{
    if (files == nullptr)
    {
        VUtility::VlogMessageString (1, siteManagerOrigin + "Null config  passed in!");
        return false;
    }
    auto target = vsecondLineTarget (nullptr);
    if (target == nullptr)
    {
        VUtility::VlogMessageString (1, siteManagerOrigin + "Invalid Device ID object");
        return false;
    }

    // Sources and device names are parallel lists matched by index. The shorter list of each pair
    // sets the count, so 5 paths with 4 device names load 4 files and no index runs past an end.
    const auto& paths = files->VgetConfigFilePaths();
    const auto& pathNames = files->VgetConfigFileDevicePaths();
    const auto& resources = files->VgetWebFileResources();
    const auto& resourceNames = files->VgetWebFileDevicePaths();
    const int fileCount = juce::jmin (paths.size(), pathNames.size());
    const int resourceCount = juce::jmin (resources.size(), resourceNames.size());
    const int imageCount = images != nullptr ? images->VgetNumImages() : 0;

    // An empty text means the cause has been logged already, as vloadOneFile does; the loading
    // mark is cleared in either case.
    const auto fail = [this] (const juce::String& text)
    {
        if (text.isNotEmpty())
            VUtility::VlogMessageString (1, siteManagerOrigin + text);
        VsetLoading (false);
        return false;
    };
    // A sent file's transfer counts its own step; one the device held already is
    // counted here.
    const auto caption = VUtility::VgetCaptionText (siteManagerStepCaption);
    const auto stepWithoutTransfer = [&] (bool sent)
    {
        if (! sent)
            VupdateProgress (true, caption, 0.0);
    };

    VsetProgressSteps (fileCount + resourceCount + imageCount, 0);
    VsetLoading (true);
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;

    // The clear is sent before any file, so a device that refuses it ends the load with no file
    // transferred.
    if (! service.VsendDeviceSiteManagerClearConfigRequest (target.get()))
        return fail ("error sending config clear command!");

    for (int i = 0; i < fileCount; ++i)
    {
        const auto& path = paths[i];
        // juce::File expects an absolute path; a relative one would depend on the current
        // directory, so such an entry is passed over.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (file.isDirectory() || ! file.existsAsFile())
            continue;
        // The limit is 65535 * 4096 = 268431360 bytes: a file of exactly that size passes, one
        // byte more ends the whole load. It is checked before the read, so an oversized file is
        // never brought into memory.
        if (file.getSize() > (juce::int64) maximumFileSize)
        {
            VUtility::VlogMessageString (1, siteManagerOrigin + "file too large for one transfer: " + path);
            return fail ("error loading files to device!");
        }
        // Declared inside the loop, so each file's buffer is freed before the next file is read.
        juce::HeapBlock<uint8_t> data;
        size_t size = 0;
        if (! VUtility::VreadFileToBuffer (file, data, size))
            continue;
        bool sent = false;
        if (! vloadOneFile (*target, pathNames[i], data.get(), (uint32_t) size, "error reading file info from device!",
                            "error loading files to device!", sent))
            return fail ({});
        stepWithoutTransfer (sent);
    }

    for (int i = 0; i < resourceCount; ++i)
    {
        int size = 0;
        // The converted name is a temporary whose text lives until the end of this statement, long
        // enough for the lookup. Don't split the raw pointer off into its own variable.
        const auto* data = static_cast<const uint8_t*> (
            VUtility::VgetEmbeddedResource (siteManagerResourceName (resources[i]).toRawUTF8(), size));
        // A name without content is logged and skipped; the remaining entries are still loaded.
        if (data == nullptr || size <= 0)
        {
            VUtility::VlogMessageString (1, siteManagerOrigin + "no built-in resource " + resources[i]);
            continue;
        }
        bool sent = false;
        if (! vloadOneFile (*target, resourceNames[i], data, (uint32_t) size, "error reading resources info from device!",
                            "error loading resources to device!", sent))
            return fail ({});
        stepWithoutTransfer (sent);
    }

    for (int i = 0; i < imageCount; ++i)
    {
        // The index names the picture even when earlier entries are empty: if entry 0 is empty,
        // entry 1 is still sent under the name for 1.
        const auto& image = images->VgetImage (i);
        if (image.isEmpty())
            continue;
        bool sent = false;
        if (! vloadOneFile (*target, "images/" + VBorelinePanelImageConfig::VgetImageName (i),
                            static_cast<const uint8_t*> (image.getData()), (uint32_t) image.getSize(),
                            "error reading image file info from device!", "error loading image to device!", sent))
            return fail ({});
        stepWithoutTransfer (sent);
    }

    // The loading mark is cleared here, so the two requests below return false directly instead of
    // going through `fail`.
    VsetLoading (false);
    if (! service.VsendDeviceNameChangeRequest (target.get(), deviceName))
    {
        VUtility::VlogMessageString (1, siteManagerOrigin + "error setting device name!");
        return false;
    }
    if (! service.VsendDeviceSiteManagerConfigReloadRequest (target.get()))
    {
        VUtility::VlogMessageString (1, siteManagerOrigin + "error sending config reload command!");
        return false;
    }
    // Stored even when unchanged, as every load's end is (`vmarkLoadOutcome`).
    VsetSyncState (1);
    return true;
}

bool VBorelineSMDeviceProxy::vcheckSMDeviceOnlineAction()
{
    auto target = vsecondLineTarget (nullptr);
    if (target == nullptr || VgetDeviceDefinitionCache() == nullptr || ! VcanCheckClock())
        return true;
    juce::String clock;
    // Both reads must succeed before the clock is judged. If the clock cannot be read, the
    // extended information is not asked for, and the status bits are left alone.
    if (! vborelineService()->VreadDeviceRTClock (target.get(), clock) || ! VreadDeviceExtendedInfo())
        return true;
    vmarkClockCheck (clock);
    return true;
}
