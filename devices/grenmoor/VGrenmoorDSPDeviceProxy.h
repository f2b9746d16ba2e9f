#pragma once

#include "compiler/data/VDSPPeloraSchematic.h"
#include "devices/values/VAttachedProxySet.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/grenmoor/VGrenmoorDeviceProxy.h"

#include <atomic>

class VDSPProxy;

/**
    The proxy of a DSP processor of the platform (object type 300016). When the device
    comes online (command 6) it marks the device's value proxies online, reads the
    device's control list (up to three attempts, 5000 ms apart on the wait clock, each
    later attempt a task of the proxy pool that holds no worker while it waits),
    creates a platform value proxy for every value of every control that has none yet
    and holds one user of each, keeps the control list text as the device's schematic
    cache (and its "<device ID>_Schematic.xml" file), and reads every used value from
    the device.
    When it goes offline (command 7) the device's value proxies go offline.

    Threads: the commands run on proxy workers; the schematic cache is replaced whole
    under its lock and handed out as a shared copy, so the network view reads it from
    the message thread while a check runs. The attached set has its own lock; the
    update lock makes value reads of one device run one at a time, and a read
    asked for while one runs returns at once. No lock of this class is held across a
    network call except the update lock.

    The attached proxies belong to the DSP proxy manager; this proxy gives up its user
    of each when it goes, so the device proxy managers go before the DSP proxy manager.
*/
class VGrenmoorDSPDeviceProxy : public VGrenmoorDeviceProxy
{
public:
    VGrenmoorDSPDeviceProxy* VasPlatformDSPProxy() noexcept override { return this; }

    static constexpr int32_t objectType = 300016;
    static constexpr int onlineRetryWaitMs = VDeviceDesignSteps::onlineRetryWaitMs;
    /** Reads in a row that the device left unanswered after which a value pass gives up. */
    static constexpr int unansweredReadLimit = 3;

    explicit VGrenmoorDSPDeviceProxy (VDeviceID* identity);
    ~VGrenmoorDSPDeviceProxy() override;

    /** Without arguments: 6 goes online, 7 goes offline; the rest to the base. */
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

    /** Reads every used platform value of the device and applies it; a failed read is
        logged and the others are still read. True (at once while another pass runs). */
    bool VupdateAllDSPValueFromNetwork();

    /** Creates a value proxy for every control value of the list (JSON text) that has
        none, attached with one user; always true. */
    bool vapplyControlList (const juce::String& controlList);

    /** The last control list kept, or null before the first check. */
    VDSPPeloraSchematic::Ptr VgetSchematicCache() const;
    /** Replaces the kept control list whole, as an online check does. */
    void VsetSchematicCache (VDSPPeloraSchematic::Ptr schematic);
    int VgetAttachedProxyCount() const;
    bool VisAttached (const VDSPProxy* proxy) const;

protected:
    /** One online check: control list, schematic cache, value read. */
    bool vcheckDSPDeviceOnlineAction();

private:
    bool vgoOnline();

    juce::CriticalSection updateLock;
    std::atomic<bool> valueReadBusy { false };

    mutable juce::CriticalSection schematicLock;
    VDSPPeloraSchematic::Ptr schematicCache;

    VAttachedProxySet attachedProxies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorDSPDeviceProxy)
};
