/*
 * Keeps the value proxies in a map by device key and then parameter key, creates them on request
 * and passes on to them the values that the services and Lua drivers report. A report looks its
 * proxy up and holds it under the lock, then applies the value with the lock released. Proxies
 * without users leave the map on a timer tick after the release flag went up; their
 * unsubscriptions and deletion follow outside the lock. The map, the subscription lists and the
 * data type cache share that lock. Initialisation registers the manager as a listener, and release
 * takes it off the same services.
 */
#include "devices/values/VDSPProxyManager.h"

#include "core/VSystemSettings.h"
#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/values/VDSPServices.h"
#include "devices/values/VGrenmoorDSPServiceInterface.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VBaseObject.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VNetworkTimerManager.h"
#include "protocols/VDSPGenericParameterID.h"

#include <algorithm>

#include <map>
#include <mutex>

namespace
{
// Guards the instance pointer, not the manager behind it. VgetInstance and VfindInstance return a
// plain pointer after letting go of the mutex, so VdeleteInstance must not run while a caller
// still uses one.
std::mutex dspManagerInstanceMutex;
std::unique_ptr<VDSPProxyManager> dspManagerInstance;
// Shared by the whole process rather than kept in the manager, because a proxy raises it through a
// static call without having a manager at hand.
std::atomic<bool> dspManagerReleaseFlag { false };

/** A copy of a first-party parameter (its key cache included); null for other kinds. */
std::unique_ptr<VDSPParameterID> dspManagerCopyOfParameter (const VDSPParameterID& parameter)
{
    if (auto* firstParty = dynamic_cast<const VDSPPeloraParameterID*> (&parameter))
        return std::make_unique<VDSPPeloraParameterID> (*firstParty);
    // The platform DSP proxy reads its device's values by these.
    if (auto* platform = dynamic_cast<const VDSPGrenmoorParameterID*> (&parameter))
    {
        auto copy = std::make_unique<VDSPGrenmoorParameterID>();
        copy->VcopyFrom (platform);
        copy->VcomputeParameterKey();
        return copy;
    }
    return nullptr;
}

/** The value type of a parameter of a definition in one library, when the test accepts it. */
template <typename Accept>
bool dspManagerFindValueType (VDefinitionLibraryManager::LibrarySlot slot, const juce::String& definitionName, int number,
                              Accept&& accept, int32_t& valueType)
{
    // The output is written only on success, so a caller can try one library after another with
    // the same variable.
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (slot);
    auto definition = library.VfindDefinitionByName (definitionName); // held while read
    auto* module = dynamic_cast<const VDSPModuleDefinition*> (definition.get());
    if (module == nullptr)
        return false;
    auto* parameter = module->VgetParameterDefinition (number);
    if (parameter == nullptr || ! accept (*parameter))
        return false;
    valueType = parameter->VgetValueType();
    return true;
}

/** The data type cache key: the 64-bit hash of the definition name and the number. */
juce::int64 dspManagerDataTypeKey (const juce::String& definitionName, int number)
{
    // Number 12 of a definition named "Gain" is hashed as the text "Gain12". The cache builder and
    // the look-up both make their keys here and must go on doing so, or entries would not be
    // found.
    return (definitionName + juce::String (number)).hashCode64();
}

/** A new proxy of the object type, made by the object factory (initialised). */
std::unique_ptr<VDSPProxy> dspManagerMakeProxy (int32_t objectType)
{
    // The smart pointer owns the object until the cast has succeeded, so an object of another
    // class is deleted on the early return.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (objectType, nullptr, nullptr));
    auto* proxy = dynamic_cast<VDSPProxy*> (object.get());
    if (proxy == nullptr)
        return nullptr;
    // Ownership moves from the base pointer to the proxy pointer; without this release both would
    // delete the same object.
    object.release();
    return std::unique_ptr<VDSPProxy> (proxy);
}
} // namespace

VDSPProxyManager::VDSPProxyManager()
{
    vrestartCountdown();
}

VDSPProxyManager::~VDSPProxyManager()
{
    VCurrentValueSource::VremoveSource (this);
    std::vector<VDSPProxy*> proxies;
    {
        // The pointers are copied out and the map is emptied under the lock; the proxies are
        // released after it, so no call into them runs with the lock held.
        const juce::ScopedLock sl (lock);
        for (auto& device : devices)
            for (auto& entry : device.second.proxies)
                proxies.push_back (entry.second);
        devices.clear();
    }
    for (auto* proxy : proxies)
    {
        // A proxy a worker still holds outlives the manager: it must not call back.
        if (auto* firstParty = dynamic_cast<VDSPPeloraProxy*> (proxy))
            firstParty->VremoveProxyListener (this);
        VBaseProxy::VreleaseProxy (proxy);
    }
}

VDSPProxyManager* VDSPProxyManager::VgetInstance()
{
    const std::lock_guard<std::mutex> guard (dspManagerInstanceMutex);
    if (dspManagerInstance == nullptr)
    {
        dspManagerInstance.reset (new VDSPProxyManager());
        VCurrentValueSource::VinstallSource (dspManagerInstance.get());
    }
    return dspManagerInstance.get();
}

VDSPProxyManager* VDSPProxyManager::VfindInstance()
{
    const std::lock_guard<std::mutex> guard (dspManagerInstanceMutex);
    return dspManagerInstance.get();
}

void VDSPProxyManager::VdeleteInstance()
{
    // Declared outside the guarded block so that the release and the destructor run without the
    // instance mutex. That mutex is not recursive, and a call to VfindInstance from the teardown
    // would otherwise deadlock; as it is, such a call gets null.
    std::unique_ptr<VDSPProxyManager> deleted;
    {
        const std::lock_guard<std::mutex> guard (dspManagerInstanceMutex);
        if (dspManagerInstance != nullptr)
            VCurrentValueSource::VremoveSource (dspManagerInstance.get());
        deleted = std::move (dspManagerInstance);
    }
    if (deleted != nullptr)
        deleted->VreleaseDSPProxyManager();
    // A flag left up would make the next manager run a release pass on its first tick.
    dspManagerReleaseFlag = false;
}

void VDSPProxyManager::VinitializeDSPProxyManager()
{
    vinitialize (VDSPPeloraProxy::VgetService(), VDSPPeloraProxy::VgetBorelineService());
}

void VDSPProxyManager::VinitializeDSPProxyManager (VMarwenDSPServiceInterface& marwen, VBorelineDSPServiceInterface& boreline)
{
    vinitialize (&marwen, &boreline);
}

std::vector<uint64_t> VDSPProxyManager::vsecondLineDevices() const
{
    // The keys are copied so that the callers can talk to the service without holding the lock.
    std::vector<uint64_t> secondLine;
    const juce::ScopedLock sl (lock);
    for (const auto& device : devices)
        if (device.second.secondLine)
            secondLine.push_back (device.first);
    return secondLine;
}

void VDSPProxyManager::vinitialize (VMarwenDSPServiceInterface* marwen, VBorelineDSPServiceInterface* boreline)
{
    // These three steps run on each call, so a repeated initialisation refreshes the countdown and
    // the data type cache, while the registration below happens once until the next release.
    periodicReadEnabled = false;
    vrestartCountdown();
    VconstructParamDataTypeCache();
    if (registered)
        return;
    registered = true;
    // The services are remembered because the proxies' services can be replaced later, and release
    // must take the listener off the ones it was added to.
    registeredMarwen = marwen;
    registeredBoreline = boreline;
    if (marwen != nullptr)
        marwen->VaddDSPServiceListener (this);
    if (boreline != nullptr)
        boreline->VaddDSPServiceListener (this);
    // Second-line devices whose proxies came before the registration.
    vsubscribeSecondLine (vsecondLineDevices(), true);
    registeredGeneric = VDSPServices::VgetGenericService();
    if (registeredGeneric != nullptr)
        registeredGeneric->VaddDSPServiceListener (this);
    VLuaDeviceDriverManager::VgetInstance()->VaddListener (this);
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (this);
}

void VDSPProxyManager::VreleaseDSPProxyManager()
{
    // Makes a second release, or one without an initialisation, do nothing.
    if (! registered)
        return;
    registered = false;
    // This must come before the second-line service pointer is cleared, because
    // vsubscribeSecondLine works through that pointer and sends nothing when it is null.
    vsubscribeSecondLine (vsecondLineDevices(), false);
    if (registeredMarwen != nullptr)
        registeredMarwen->VremoveDSPServiceListener (this);
    if (auto* boreline = registeredBoreline.load())
        boreline->VremoveDSPServiceListener (this);
    if (registeredGeneric != nullptr)
        registeredGeneric->VremoveDSPServiceListener (this);
    registeredMarwen = nullptr;
    registeredBoreline = nullptr;
    registeredGeneric = nullptr;
    if (auto* drivers = VLuaDeviceDriverManager::VfindInstance())
        drivers->VremoveListener (this);
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
}

void VDSPProxyManager::VraiseReleaseFlag() noexcept
{
    dspManagerReleaseFlag = true;
}

bool VDSPProxyManager::VisReleaseFlagRaised() noexcept
{
    return dspManagerReleaseFlag.load();
}

//==============================================================================
std::unique_ptr<VDSPProxy> VDSPProxyManager::vcreateProxy (uint64_t deviceKey, VDSPParameterID& parameter)
{
    // The parameter's class decides the kind of proxy. A class that matches none of the tests
    // gives null, and vgetOrCreate then adds nothing to the map.
    int32_t objectType = 0;
    if (dynamic_cast<VDSPPeloraParameterID*> (&parameter) != nullptr)
        objectType = VDSPProxy::firstPartyProxyType;
    else if (dynamic_cast<VDSPGrenmoorParameterID*> (&parameter) != nullptr)
        objectType = VDSPProxy::platformProxyType;
    else if (dynamic_cast<VDSP3rdPartyParameterID*> (&parameter) != nullptr)
        objectType = VDSPProxy::thirdPartyProxyType;
    else if (dynamic_cast<VDSPGenericParameterID*> (&parameter) != nullptr)
        objectType = VDSPProxy::genericProxyType;
    else
        return nullptr;
    auto proxy = dspManagerMakeProxy (objectType);
    if (proxy == nullptr)
        return nullptr;

    if (objectType == VDSPProxy::firstPartyProxyType)
    {
        // The device proxy of the key among the processors' families, second line first.
        for (auto* manager : VDeviceFamilies::VfindProxyManagers (VDSPPeloraProxy::deviceFamilies))
            if (auto* deviceProxy = manager->VfindDeviceProxy (deviceKey))
            {
                // The first manager that knows the key decides and the rest are not asked. When
                // none knows it, the proxy keeps the offline state it was initialised with.
                proxy->VsetProxyOnlineFlag (deviceProxy->VisProxyOnline());
                break;
            }
    }
    else if (objectType == VDSPProxy::platformProxyType)
    {
        // The flag is set only when the platform service knows the device; otherwise the proxy
        // stays offline.
        bool online = false;
        if (auto* platform = VDSPServices::VgetPlatformService())
            if (platform->VfindDeviceOnline (deviceKey, online))
                proxy->VsetProxyOnlineFlag (online);
    }
    else
    {
        // Third-party and generic proxies start online without a device proxy or a service being
        // asked.
        proxy->VsetProxyOnlineFlag (true);
    }
    // The base class resets the user count while binding, so a user may be counted only after this
    // call, as vgetOrCreate does.
    proxy->VinitializeDSPProxyObject (parameter);
    return proxy;
}

VDSPProxy* VDSPProxyManager::vgetOrCreate (uint64_t deviceKey, VDSPParameterID& parameter, bool addUser)
{
    const auto parameterKey = parameter.VgetParameterKey();
    {
        const juce::ScopedLock sl (lock);
        auto it = devices.find (deviceKey);
        if (it != devices.end())
        {
            auto found = it->second.proxies.find (parameterKey);
            if (found != it->second.proxies.end())
            {
                // The user is counted while the lock is held. The release pass tests the count
                // under the same lock, so it cannot remove the proxy between the look-up and the
                // count.
                if (addUser)
                    found->second->VaddProxyUser();
                return found->second;
            }
        }
    }

    // Created outside the lock: binding looks into the device proxy managers.
    auto created = vcreateProxy (deviceKey, parameter);
    if (created == nullptr)
        return nullptr;
    const bool subscribable = VDSPPeloraProxy::VisSubscribable (parameter);

    auto* secondLineParameter = dynamic_cast<VDSPPeloraParameterID*> (&parameter);
    const bool secondLine = secondLineParameter != nullptr && secondLineParameter->VgetDSPType() == 0;
    bool subscribe = false;
    VDSPProxy* result = nullptr;
    {
        const juce::ScopedLock sl (lock);
        auto& entry = devices[deviceKey];
        auto& slot = entry.proxies[parameterKey];
        // When another thread was faster, the proxy made here stays in its smart pointer and is
        // deleted on return, and the caller gets the one already in the map.
        if (slot == nullptr) // re-checked: another thread may have inserted the key meanwhile
        {
            slot = created.release();
            // The listener is added only to a proxy that has just been inserted, so the manager is
            // registered once with each.
            if (subscribable)
                if (auto* firstParty = dynamic_cast<VDSPPeloraProxy*> (slot))
                    firstParty->VaddProxyListener (this);
        }
        // The mark is set under the lock, so a device's second and later second-line parameters
        // send no further subscription. It is kept even when no service is registered yet, and
        // vinitialize subscribes such devices later.
        if (secondLine && ! entry.secondLine)
            entry.secondLine = subscribe = true;
        if (addUser)
            slot->VaddProxyUser();
        result = slot;
    }
    // Sent with the lock released, since the second-line service's callbacks into this manager
    // take the same lock.
    if (subscribe)
        vsubscribeSecondLine ({ deviceKey }, true);
    return result;
}

void VDSPProxyManager::vsubscribeSecondLine (const std::vector<uint64_t>& deviceKeys, bool subscribe)
{
    // Loaded once, so the loop keeps using one service even if a release clears the pointer
    // meanwhile.
    auto* service = registeredBoreline.load();
    if (service == nullptr)
        return;
    for (auto key : deviceKeys)
    {
        if (subscribe)
            service->VsubscribeDSPDevice ((juce::int64) key);
        else
            service->VunsubscribeDSPDevice ((juce::int64) key);
    }
}

VDSPProxy* VDSPProxyManager::VgetDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter)
{
    // No user is counted, so a release pass may delete the proxy unless somebody else counts it. A
    // caller that keeps the pointer should use VacquireDSPProxy.
    return vgetOrCreate (deviceKey, parameter, false);
}

VDSPProxy* VDSPProxyManager::VacquireDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter)
{
    // The caller owns one user count and must give it back with VremoveProxyUser, or the proxy
    // stays in the map.
    return vgetOrCreate (deviceKey, parameter, true);
}

VDSPProxy* VDSPProxyManager::VfindDSPProxy (uint32_t deviceIDLow, uint32_t deviceIDHigh, VDSPParameterID& parameter)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 2 give 0x0000000100000002.
    return VfindDSPProxy (((uint64_t) deviceIDHigh << 32) | deviceIDLow, parameter.VgetParameterKey());
}

VDSPProxy* VDSPProxyManager::VfindDSPProxy (uint64_t deviceKey, int64_t parameterKey)
{
    // The lock ends with this call and the result is not held; vholdProxy is the form for using a
    // proxy afterwards.
    const juce::ScopedLock sl (lock);
    const auto it = devices.find (deviceKey);
    if (it == devices.end())
        return nullptr;
    const auto found = it->second.proxies.find (parameterKey);
    return found != it->second.proxies.end() ? found->second : nullptr;
}

bool VDSPProxyManager::VhasDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter)
{
    return VfindDSPProxy (deviceKey, parameter.VgetParameterKey()) != nullptr;
}

int VDSPProxyManager::VgetProxyCount (uint64_t deviceKey) const
{
    const juce::ScopedLock sl (lock);
    const auto it = devices.find (deviceKey);
    return it != devices.end() ? (int) it->second.proxies.size() : 0;
}

VDSPProxy* VDSPProxyManager::vholdProxy (uint64_t deviceKey, int64_t parameterKey)
{
    // One hold of the (re-entrant) lock over the look-up and the use, so that the
    // proxy cannot go in between.
    const juce::ScopedLock sl (lock);
    auto* proxy = VfindDSPProxy (deviceKey, parameterKey);
    if (proxy != nullptr)
        proxy->VacquireProxyUse();
    // A non-null result carries a hold that the caller must return with
    // VBaseProxy::VreleaseProxyUse, on every path.
    return proxy;
}

template <typename Function>
void VDSPProxyManager::vforEachProxyOfDevice (uint64_t deviceKey, Function&& function)
{
    // Each proxy is held while the function works on it outside the lock, so a
    // release pass meanwhile cannot delete it under the caller.
    std::vector<VDSPProxy*> proxies;
    {
        const juce::ScopedLock sl (lock);
        const auto it = devices.find (deviceKey);
        if (it != devices.end())
            for (auto& entry : it->second.proxies)
            {
                entry.second->VacquireProxyUse();
                proxies.push_back (entry.second);
            }
    }
    for (auto* proxy : proxies)
    {
        // Works on the snapshot taken above: a proxy inserted meanwhile is not visited, and one
        // removed meanwhile is still visited because it is held.
        function (*proxy);
        VBaseProxy::VreleaseProxyUse (proxy);
    }
}

void VDSPProxyManager::vapplyReportedValue (VDSPProxy& proxy, const juce::var& value)
{
    // The value goes in first, so a listener told of the online or valid change already finds it.
    // If a user's write is pending or in flight the value is dropped, but the proxy still becomes
    // online and valid.
    proxy.VsetProxyValue (value);
    proxy.VsetProxyOnlineFlag (true);
    proxy.VmarkValueValid();
}

bool VDSPProxyManager::VupdateProxyValueFromText (VDSPParameterID& parameter, const juce::String& text)
{
    // Unlike the service callbacks, this creates a missing proxy. The user count keeps it alive
    // during the update; giving it back raises the release flag if it was the last, so a proxy
    // made just for this report goes in a later release pass.
    auto* proxy = VacquireDSPProxy (parameter.VgetDevicePhysicalID(), parameter);
    if (proxy == nullptr)
        return false;
    // A platform value keeps its text, as the proxy's own read keeps it: an integer
    // conversion would turn the device's 12.5 into 12.
    if (proxy->VkeepsValueText())
    {
        vapplyReportedValue (*proxy, text);
        proxy->VremoveProxyUser();
        return true;
    }
    // Stays 0 for the kinds that are not first-party, and the converter is then called with type
    // 0.
    int32_t dataType = 0;
    if (auto* firstParty = dynamic_cast<VDSPPeloraProxy*> (proxy))
        dataType = firstParty->VgetDataType();
    vapplyReportedValue (*proxy, VUtility::VconvertStringToVar (dataType, text));
    proxy->VremoveProxyUser();
    return true;
}

bool VDSPProxyManager::VupdateProxyValue (VDSPParameterID& parameter, int32_t value)
{
    auto* proxy = VacquireDSPProxy (parameter.VgetDevicePhysicalID(), parameter);
    if (proxy == nullptr)
        return false;
    vapplyReportedValue (*proxy, value);
    proxy->VremoveProxyUser();
    return true;
}

void VDSPProxyManager::VgetUsedParameterIDs (uint64_t deviceKey, std::vector<std::unique_ptr<VDSPParameterID>>& parameters)
{
    vforEachProxyOfDevice (deviceKey, [&parameters] (VDSPProxy& proxy)
                           {
                               // The parameter is null before binding, hence the test. Copies are
                               // handed out because the proxies may be deleted after this call;
                               // the kinds that the copy function does not know are left out.
                               auto* parameter = proxy.VgetParameterID();
                               if (proxy.VhasProxyUsers() && parameter != nullptr && parameter->VisNotModuleType1())
                                   if (auto copy = dspManagerCopyOfParameter (*parameter))
                                       parameters.push_back (std::move (copy));
                           });
}

void VDSPProxyManager::VsetDeviceProxiesOnline (uint64_t deviceKey, bool online)
{
    vforEachProxyOfDevice (deviceKey, [online] (VDSPProxy& proxy) { proxy.VsetProxyOnlineFlag (online); });
}

void VDSPProxyManager::VclearProxyTargetDevice (uint64_t deviceKey)
{
    // Clearing may wait for a request that is using the identity. It runs outside the manager's
    // lock, so other look-ups are not held up by that wait.
    vforEachProxyOfDevice (deviceKey, [] (VDSPProxy& proxy) { proxy.VclearTargetDevice(); });
}

int32_t VDSPProxyManager::VgetParameterDataType (const juce::String& definitionName, int parameterNumber)
{
    if (auto* manager = VfindInstance())
    {
        const juce::ScopedLock sl (manager->lock);
        if (manager->dataTypesBuilt)
        {
            const auto found = manager->dataTypes.find (dspManagerDataTypeKey (definitionName, parameterNumber));
            // Once the cache is built it is the sole source: a key that is missing gives 0 without
            // a search of the libraries.
            return found != manager->dataTypes.end() ? found->second : 0;
        }
    }
    int32_t valueType = 0;
    // Without a manager or a built cache the libraries are searched directly, in the order the
    // cache is filled: control parameters first with whatever type they have, then DSP parameters
    // whose type is not 0.
    if (dspManagerFindValueType (VDefinitionLibraryManager::ctlLibrary, definitionName, parameterNumber,
                                 [] (const VParameterDefinition& p) { return dynamic_cast<const VCTLParameterDefinition*> (&p) != nullptr; },
                                 valueType))
        return valueType;
    if (dspManagerFindValueType (VDefinitionLibraryManager::dspLibrary, definitionName, parameterNumber,
                                 [] (const VParameterDefinition& p)
                                 { return dynamic_cast<const VDSPParameterDefinition*> (&p) != nullptr && p.VgetValueType() != 0; },
                                 valueType))
        return valueType;
    return 0;
}

void VDSPProxyManager::VconstructParamDataTypeCache()
{
    // Filled in a local map and moved in under the lock at the end, so readers see either the
    // previous cache or the complete new one, and the libraries are read without the lock.
    std::unordered_map<juce::int64, int32_t> cache;
    const auto addLibrary = [&cache] (VDefinitionLibraryManager::LibrarySlot slot, bool controlLogic)
    {
        auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (slot);
        auto ids = library.VgetDefinitionIDList();
        // Sorting makes the outcome of duplicates independent of the order in which the library
        // lists its definitions: the lowest ID wins.
        std::sort (ids.begin(), ids.end());
        for (const auto id : ids)
        {
            const auto held = library.VfindDefinitionByID (id); // stays valid while read
            auto* module = dynamic_cast<const VDSPModuleDefinition*> (held.get());
            if (module == nullptr)
                continue;
            for (const auto number : module->VgetParameterNumbers())
            {
                auto* parameter = module->VgetParameterDefinition (number);
                // A missing parameter is not taken: casting a null pointer gives null, and the
                // value type is read only after the cast has succeeded.
                const bool taken = controlLogic ? dynamic_cast<const VCTLParameterDefinition*> (parameter) != nullptr
                                                : (dynamic_cast<const VDSPParameterDefinition*> (parameter) != nullptr
                                                   && parameter->VgetValueType() != 0);
                if (! taken)
                    continue;
                const auto key = dspManagerDataTypeKey (module->VgetName(), number);
                // The first entry stays. As the control library is added first, its type wins over
                // a DSP parameter with the same name and number.
                if (cache.find (key) != cache.end())
                {
                    VUtility::VlogMessageString (1, "VDSPProxyManager->VconstructParamDataTypeCache: duplicate parameter ID "
                                                        + module->VgetName() + " : " + juce::String ((int) number));
                    continue;
                }
                cache[key] = parameter->VgetValueType();
            }
        }
    };
    addLibrary (VDefinitionLibraryManager::ctlLibrary, true);
    addLibrary (VDefinitionLibraryManager::dspLibrary, false);

    const juce::ScopedLock sl (lock);
    dataTypes = std::move (cache);
    dataTypesBuilt = true;
}

void VDSPProxyManager::VsetPeriodicReadEnabled (bool enabled)
{
    periodicReadEnabled = enabled;
    // Starting afresh gives a full interval between switching the reading on and the first read.
    vrestartCountdown();
}

void VDSPProxyManager::vrestartCountdown()
{
    const auto seconds = VSystemSettings::get().dsp3rdPartyPeriodicRead;
    // The setting is in seconds and the countdown in milliseconds: 30 gives 30000. A setting of 0
    // or less gives 5000, but the timer callback does not read at all with such a setting.
    periodicCountdown = seconds > 0 ? seconds * 1000 : 5000;
}

//==============================================================================
void VDSPProxyManager::VDSPDataUpdated (juce::int64 deviceID, juce::int64 parameterKey, const juce::String& text)
{
    // A report for a parameter without a proxy is dropped; nothing is created here. The hold lets
    // the value be applied outside the lock.
    auto* proxy = vholdProxy ((uint64_t) deviceID, parameterKey);
    if (proxy == nullptr)
        return;
    juce::var value;
    if (auto* firstParty = dynamic_cast<VDSPPeloraProxy*> (proxy))
        value = VUtility::VconvertStringToVar (firstParty->VgetDataType(), text);
    else
        value = text.getIntValue();
    vapplyReportedValue (*proxy, value);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VDSPProxyManager::VgetDeviceSubscriptionList (juce::int64 deviceID, juce::StringArray& targets)
{
    const juce::ScopedLock sl (lock);
    const auto it = devices.find ((uint64_t) deviceID);
    // The paths are appended to what the caller's list already holds, and an unknown device adds
    // nothing.
    if (it != devices.end())
        targets.addArray (it->second.subscriptions);
}

void VDSPProxyManager::VDSPBorelineDataUpdated (juce::int64 deviceID, VDSPPeloraParameterID* parameterID, int32_t value)
{
    if (parameterID == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPProxyManager->VDSPBorelineDataUpdated: Parameter ID not valid");
        return;
    }
    auto* proxy = vholdProxy ((uint64_t) deviceID, parameterID->VgetParameterKey());
    if (proxy == nullptr)
        return;
    vapplyReportedValue (*proxy, value);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VDSPProxyManager::VDSPBorelineDeviceMonitored (juce::int64 deviceID, bool& monitored)
{
    const juce::ScopedLock sl (lock);
    const auto it = devices.find ((uint64_t) deviceID);
    // Written in both cases, so an unknown device answers false whatever the caller had in the
    // variable.
    monitored = it != devices.end() && ! it->second.proxies.empty();
}

void VDSPProxyManager::VDSPSubscriptionStateChangedHandler (uint64_t deviceKey, const juce::String& path, bool subscribed)
{
    const juce::ScopedLock sl (lock);
    // Looked up with find rather than the index operator, which would add an entry without proxies
    // for an unknown device.
    const auto it = devices.find (deviceKey);
    if (it == devices.end())
    {
        VUtility::VlogMessage (1, "VDSPProxyManager::VDSPSubscriptionStateChangedHandler: Cannot locate device subscription list");
        return;
    }
    // A path is kept at most once, so removing it when the proxy's last subscription ends leaves
    // nothing behind.
    auto& list = it->second.subscriptions;
    if (subscribed)
        list.addIfNotAlreadyThere (path);
    else if (list.contains (path))
        list.removeString (path);
    else
        VUtility::VlogMessage (1, "VDSPProxyManager::VDSPSubscriptionStateChangedHandler: Cannot locate target to unsubscribe");
}

void VDSPProxyManager::vgenericValueReported (VDSPGenericParameterID* parameterID, const juce::var& value, bool create,
                                              const char* nullText)
{
    if (parameterID == nullptr)
    {
        VUtility::VlogMessage (1, nullText);
        return;
    }
    const auto deviceKey = parameterID->VgetDevicePhysicalID();
    const auto parameterKey = parameterID->VgetParameterKey();
    if (auto* proxy = vholdProxy (deviceKey, parameterKey))
    {
        // Only the value and the valid flag are touched; the online flag stays as it was.
        proxy->VsetProxyValue (value);
        proxy->VmarkValueValid();
        VBaseProxy::VreleaseProxyUse (proxy);
        return;
    }
    if (! create)
        return;

    // Made outside the lock (binding looks into the definition libraries) and holding
    // the reported value before anyone can see it.
    auto created = dspManagerMakeProxy (VDSPProxy::genericProxyType);
    if (created == nullptr)
        return;
    // The proxy is still private to this thread, so setting it up needs no lock, and whoever finds
    // it in the map later sees it online, bound and with its value.
    created->VsetProxyOnlineFlag (true);
    created->VinitializeDSPProxyObject (*parameterID);
    created->VsetProxyValue (value);
    created->VmarkValueValid();

    VDSPProxy* existing = nullptr;
    {
        const juce::ScopedLock sl (lock);
        auto& slot = devices[deviceKey].proxies[parameterKey];
        if (slot == nullptr) // re-checked: another report may have made it meanwhile
        {
            // The map takes ownership. No user is counted, so the proxy lasts until a release pass
            // finds it still without one.
            slot = created.release();
            return;
        }
        // Another thread's proxy is in the slot. It is held before the lock goes and gets the
        // reported value below, while the one made here is deleted on return.
        existing = slot;
        existing->VacquireProxyUse();
    }
    existing->VsetProxyValue (value);
    existing->VmarkValueValid();
    VBaseProxy::VreleaseProxyUse (existing);
}

void VDSPProxyManager::VDSPGenericDataUpdated (VDSPGenericParameterID* parameterID, const juce::var& value, uint8_t create)
{
    vgenericValueReported (parameterID, value, create != 0,
                           "VDSPProxyManager->VDSPGenericDataUpdated: Generic Parameter Parameter ID not valid");
}

void VDSPProxyManager::VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* parameterID, const juce::var& value, bool create)
{
    vgenericValueReported (parameterID, value, create,
                           "VDSPProxyManager->VLuaDeviceDriverDataUpdated: Generic Parameter Parameter ID not valid");
}

void VDSPProxyManager::VLuaDeviceDriverDataGetState (VDSPGenericParameterID* parameterID, juce::var& value)
{
    if (parameterID == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPProxyManager->VLuaDeviceDriverDataGetState: Generic Parameter Parameter ID not valid");
        return;
    }
    // Set first, so that a parameter without a proxy, or with a value that is not valid yet,
    // answers with an empty text rather than what the caller passed in. A null parameter returns
    // earlier and leaves the caller's variable alone.
    value = juce::String();
    if (auto* proxy = vholdProxy (parameterID->VgetDevicePhysicalID(), parameterID->VgetParameterKey()))
    {
        if (proxy->VisValueValid())
            value = proxy->VgetProxyValue(); // copied under the value lock
        VBaseProxy::VreleaseProxyUse (proxy);
    }
}

void VDSPProxyManager::VLuaDeviceDriverConsoleUpdated (const juce::String&)
{
}

void VDSPProxyManager::VDSP3rdPartyDataUpdated (VDSP3rdPartyParameterID* parameterID, const juce::MemoryBlock&)
{
    if (parameterID == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPProxyManager->VDSP3rdPartyDataUpdated: 3rd Parameter Parameter ID not valid");
        return;
    }
    if (auto* proxy = vholdProxy (parameterID->VgetDevicePhysicalID(), parameterID->VgetParameterKey()))
    {
        // The reported bytes are not used: the report marks the proxy's current value as valid and
        // does not change it.
        proxy->VmarkValueValid();
        VBaseProxy::VreleaseProxyUse (proxy);
    }
}

//==============================================================================
void VDSPProxyManager::VnetworkTimerCallback()
{
    // The flag spares the walk through all devices on ticks when no proxy has lost its last user.
    if (dspManagerReleaseFlag.load())
        vreleaseUnusedProxies();
    // The setting is read again on each tick, so setting it to 0 stops the periodic reads without
    // a restart.
    if (periodicReadEnabled.load() && VSystemSettings::get().dsp3rdPartyPeriodicRead > 0)
        vperiodicRead();
}

void VDSPProxyManager::vreleaseUnusedProxies()
{
    std::vector<VDSPProxy*> released;
    // Unsubscribe requests per target device, in collection order; sent after the lock.
    // Each goes out through one released proxy of the device (held until the end),
    // which uses the identity under its request lock: the device proxy may be
    // removed meanwhile, so no identity pointer is kept past the manager's lock.
    struct Unsubscribe { uint64_t deviceKey; VDSPPeloraProxy* proxy; juce::StringArray paths; };
    std::vector<Unsubscribe> unsubscribes;
    // Second-line devices that lost their last proxy.
    std::vector<uint64_t> unsubscribedDevices;
    {
        const juce::ScopedLock sl (lock);
        for (auto it = devices.begin(); it != devices.end();)
        {
            auto& entry = it->second;
            for (auto p = entry.proxies.begin(); p != entry.proxies.end();)
            {
                auto* proxy = p->second;
                if (proxy->VgetProxyUsers() >= 1)
                {
                    ++p;
                    continue;
                }
                // From here on no look-up can hand the proxy out. The list keeps the pointer until
                // the release at the end of the pass.
                released.push_back (proxy);
                p = entry.proxies.erase (p);
                auto* firstParty = dynamic_cast<VDSPPeloraProxy*> (proxy);
                if (firstParty == nullptr)
                    continue;
                const auto path = firstParty->VgetParameterPath();
                // Removed directly, because the manager stops listening to this proxy on the next
                // line and would not hear of its unsubscription.
                entry.subscriptions.removeString (path);
                firstParty->VremoveProxyListener (this);
                if (! firstParty->VisSubscribable())
                    continue;
                // The identity is only tested for presence and not kept; VsendUnsubscription uses
                // it again under the proxy's own lock.
                if (firstParty->VgetTargetDevice() != nullptr)
                {
                    const auto deviceKey = it->first;
                    // Paths are grouped by device: three subscribable proxies of one device give
                    // one request with three paths, sent through the first of them.
                    auto target = std::find_if (unsubscribes.begin(), unsubscribes.end(),
                                                [deviceKey] (const auto& u) { return u.deviceKey == deviceKey; });
                    if (target == unsubscribes.end())
                    {
                        unsubscribes.push_back ({ deviceKey, firstParty, {} });
                        target = std::prev (unsubscribes.end());
                    }
                    target->paths.add (path);
                }
            }
            if (entry.proxies.empty())
            {
                // The key is saved before the erase, which invalidates the iterator. Dropping the
                // entry also drops its second-line mark, so a later proxy of the device subscribes
                // again.
                if (entry.secondLine)
                    unsubscribedDevices.push_back (it->first);
                it = devices.erase (it);
            }
            else
                ++it;
        }
    }
    dspManagerReleaseFlag = false;
    vsubscribeSecondLine (unsubscribedDevices, false);

    // The requests must go out before the releases below, because each one is sent through a proxy
    // from the released list.
    for (auto& u : unsubscribes)
        u.proxy->VsendUnsubscription (u.paths);
    // A worker still running a command of a released proxy holds it; it goes then.
    for (auto* proxy : released)
        VBaseProxy::VreleaseProxy (proxy);
}

void VDSPProxyManager::vperiodicRead()
{
    // Each call counts as 1000 ms, so a setting of 30 seconds starts a read on the 30th call.
    periodicCountdown -= 1000;
    if (periodicCountdown.load() > 0)
        return;
    {
        const juce::ScopedLock sl (lock);
        for (auto& device : devices)
        {
            if (! VDSP3rdPartyParameterID::VisThirdPartyDeviceID (device.first))
                continue;
            // Each call only starts a worker and does not wait for the device, so the lock is not
            // held for network time. A proxy that gets no worker is passed over until the next
            // round.
            for (auto& entry : device.second.proxies)
                if (! entry.second->VreadProxyDSPValueFromNetwork())
                    continue;
        }
    }
    // Takes the interval from the settings again, so a changed value applies from the next round.
    vrestartCountdown();
}

//==============================================================================
bool VDSPProxyManager::VcopyCurrentValue (uint64_t deviceID, VDSPParameterID& parameter, juce::var& value)
{
    auto* proxy = vholdProxy (deviceID, parameter.VgetParameterKey());
    if (proxy == nullptr)
        return false;
    // The valid flag is not consulted: a proxy that has had no value yet gives its initial integer
    // 0 and the result is still true. Without a proxy the caller's variable is left as it was.
    value = proxy->VgetProxyValue();
    VBaseProxy::VreleaseProxyUse (proxy);
    return true;
}
