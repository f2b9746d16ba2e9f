#pragma once

#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>
#include <memory>

class VURLFileLoader;
class VURLFileLoaderListener;

/**
    The official Lua drivers missing from the driver cache: queued at start-up on a
    loader of their own (made when something is queued, with the main component as its
    listener), installed when their download ends, and shown by the palette once it is
    rebuilt. Each archive is unpacked into a staging folder apart from the cache; only
    the driver's own file, once checked, takes its place there.

    Message thread only; the loader reports on its thread to the listener, which hands
    the path over on the message thread.
*/
class VConsoleLuaDriverDownloads
{
public:
    /** `serverUrl` and `clock` go to the loader (empty: the edition's server and the
        system clock). */
    VConsoleLuaDriverDownloads (VURLFileLoaderListener& listener, juce::String serverUrl,
                                std::shared_ptr<VNetworkClock> clock);
    /** Leaves the loader (`Vleave`). */
    ~VConsoleLuaDriverDownloads();

    /** Queues every official driver that is not in the cache and has a download
        location, unless the palette or the driver list fetches it already, and starts
        the loader when something was queued. */
    void VqueueMissingDrivers();
    /** A download ended: a path queued here for a driver still pending installs the
        driver when the archive held its checked driver file. True when a driver was
        installed and loaded (the palette then needs a rebuild); any other path
        changes nothing. */
    bool VdownloadEnded (const juce::String& localFilePath);
    /** No finished download is reported any more and the loader's thread has ended;
        the staging folders of the unheard downloads go. */
    void Vleave();

    VURLFileLoader* VgetLoader() const noexcept { return loader.get(); }
    bool VisPending (const juce::String& localFilePath) const { return pending.contains (localFilePath); }
    /** Where a driver's archive is unpacked before its driver file is checked. */
    static juce::File VgetStagingFolder (int driverID);

private:
    VURLFileLoaderListener& listener;
    const juce::String serverUrl;
    const std::shared_ptr<VNetworkClock> clock;
    std::unique_ptr<VURLFileLoader> loader;
    // The cache paths given to the loader that it has not reported yet.
    juce::StringArray pending;

    JUCE_DECLARE_NON_COPYABLE (VConsoleLuaDriverDownloads)
};
