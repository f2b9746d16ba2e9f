/*
 * Keeps the table of DSP value proxies, a map from device key to a map from parameter key to
 * proxy, and the single manager object that owns it. Requests that may create a proxy first copy
 * the caller's parameter, then look up and insert under `lock`; searches leave the table as it
 * was. Operations on a whole device collect its proxies under the lock and call them after leaving
 * it. Text read from a device is converted by the type found in the definition libraries before it
 * reaches a proxy. The instance has its own mutex, separate from the table lock.
 */
#include "devices/VDSPProxyManager.h"

#include "core/VVarConversion.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"

#include <atomic>
#include <mutex>

namespace
{
std::mutex instanceMutex;
std::unique_ptr<VDSPProxyManager> instance;
// Kept outside the manager, so the flag can be raised, tested and cleared while no manager exists.
std::atomic<bool> releaseRequested { false };

/** A copy of a first-party parameter (its key cache included); null for other kinds. */
std::unique_ptr<VDSPParameterID> copyOfParameter (const VDSPParameterID& parameter)
{
    // The cast accepts first-party parameters only, which is also how `VgetUsedParameterIDs`
    // leaves out the other kinds.
    auto* firstParty = dynamic_cast<const VDSPPeloraParameterID*> (&parameter);
    if (firstParty == nullptr)
        return nullptr;
    return std::make_unique<VDSPPeloraParameterID> (*firstParty);
}

/** A copy of a parameter of another kind, its key computed; null for unknown kinds. */
template <class Kind>
std::unique_ptr<VDSPParameterID> copyOfKind (const VDSPParameterID& parameter)
{
    if (dynamic_cast<const Kind*> (&parameter) == nullptr)
        return nullptr;
    auto copy = std::make_unique<Kind>();
    copy->VcopyFrom (&parameter);
    // Computed after `VcopyFrom`, so that the key belongs to the copied contents and not to the
    // empty object.
    copy->VcomputeParameterKey();
    return copy;
}

// Tries the kinds in turn and returns the first copy made. The last attempt's null is the answer
// for a kind that none of them accepts.
std::unique_ptr<VDSPParameterID> copyOfAnyParameter (const VDSPParameterID& parameter)
{
    if (auto copy = copyOfParameter (parameter))
        return copy;
    if (auto copy = copyOfKind<VDSP3rdPartyParameterID> (parameter))
        return copy;
    if (auto copy = copyOfKind<VDSPGenericParameterID> (parameter))
        return copy;
    return copyOfKind<VDSPGrenmoorParameterID> (parameter);
}

/** The value type of a parameter of a definition in one library, when the test accepts it. */
template <typename Accept>
bool findValueType (VDefinitionLibraryManager::LibrarySlot slot, const juce::String& definitionName, int number,
                    Accept&& accept, int32_t& valueType)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (slot);
    auto definition = library.VfindDefinitionByName (definitionName); // held while read
    auto* module = dynamic_cast<const VDSPModuleDefinition*> (definition.get());
    // Covers both a name the library does not have and a definition that is no DSP module.
    // `valueType` is written only on success, so a failed search leaves the caller's value alone.
    if (module == nullptr)
        return false;
    auto* parameter = module->VgetParameterDefinition (number);
    if (parameter == nullptr || ! accept (*parameter))
        return false;
    valueType = parameter->VgetValueType();
    return true;
}
} // namespace

VDSPProxyManager::VDSPProxyManager() = default;

VDSPProxyManager::~VDSPProxyManager()
{
    // Also covers a manager that still exists at program end, when the static pointer destroys it
    // without `VdeleteInstance`.
    VCurrentValueSource::VremoveSource (this);
}

VDSPProxyManager* VDSPProxyManager::VgetInstance()
{
    const std::lock_guard<std::mutex> guard (instanceMutex);
    if (instance == nullptr)
    {
        // The constructor is private, so `std::make_unique` could not call it. Creation and
        // installation share one hold of the mutex, so two first callers cannot make two managers.
        instance.reset (new VDSPProxyManager());
        VCurrentValueSource::VinstallSource (instance.get());
    }
    return instance.get();
}

void VDSPProxyManager::VdeleteInstance()
{
    // Declared outside the inner block so that the manager and its proxies are destroyed after the
    // mutex is left. The mutex is not recursive: a destructor reaching `VgetInstance` while it was
    // held would block.
    std::unique_ptr<VDSPProxyManager> deleted;
    {
        const std::lock_guard<std::mutex> guard (instanceMutex);
        if (instance != nullptr)
            VCurrentValueSource::VremoveSource (instance.get());
        deleted = std::move (instance);
    }
}

//==============================================================================
VDSPProxyManager::ProxyTable* VDSPProxyManager::vfindDeviceTable (uint64_t deviceKey)
{
    // Uses `find` and not `[]`, which would add an empty table for each unknown device asked
    // about.
    const auto it = devices.find (deviceKey);
    return it != devices.end() ? &it->second : nullptr;
}

template <typename Function>
void VDSPProxyManager::vforEachProxyOfDevice (uint64_t deviceKey, Function&& function)
{
    // Proxies live as long as the manager, so the pointers stay good after the lock.
    std::vector<VDSPProxy*> proxies;
    {
        // An unknown device leaves the list empty, and the function is then not called at all.
        const juce::ScopedLock sl (lock);
        if (auto* table = vfindDeviceTable (deviceKey))
            for (auto& entry : *table)
                proxies.push_back (entry.second.get());
    }
    for (auto* proxy : proxies)
        function (*proxy);
}

VDSPProxy* VDSPProxyManager::VgetDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter)
{
    const auto parameterKey = parameter.VgetParameterKey();
    // Copied before the lock is taken, to keep that work out of it. An unknown kind returns here,
    // before `[]` could leave an empty entry in the tables. When the proxy already exists the copy
    // is simply dropped.
    auto copy = copyOfAnyParameter (parameter);
    if (copy == nullptr)
        return nullptr;

    // One look-up and insertion under the lock: two threads asking for one new key
    // get one proxy.
    const juce::ScopedLock sl (lock);
    auto& table = devices[deviceKey];
    // A new key gives a null slot, which the next lines fill; a known key gives the existing
    // proxy, which keeps its first parameter copy.
    auto& slot = table[parameterKey];
    if (slot == nullptr)
        slot = std::make_unique<VDSPProxy> (std::move (copy));
    return slot.get();
}

VDSPProxy* VDSPProxyManager::VfindDSPProxy (uint32_t deviceIDLow, uint32_t deviceIDHigh, VDSPParameterID& parameter)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x0000000100000002.
    return VfindDSPProxy (((uint64_t) deviceIDHigh << 32) | deviceIDLow, parameter.VgetParameterKey());
}

VDSPProxy* VDSPProxyManager::VfindDSPProxy (uint64_t deviceKey, int64_t parameterKey)
{
    const juce::ScopedLock sl (lock);
    auto* table = vfindDeviceTable (deviceKey);
    if (table == nullptr)
        return nullptr;
    const auto it = table->find (parameterKey);
    return it != table->end() ? it->second.get() : nullptr;
}

bool VDSPProxyManager::VhasDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter)
{
    return VfindDSPProxy (deviceKey, parameter.VgetParameterKey()) != nullptr;
}

bool VDSPProxyManager::VupdateProxyValueFromText (VDSPParameterID& parameter, const juce::String& text)
{
    auto* proxy = VgetDSPProxy (parameter.VgetDevicePhysicalID(), parameter);
    if (proxy == nullptr)
        return false;

    // An unknown definition or parameter gives type 0, which is passed on to the conversion; the
    // call still returns true.
    const auto dataType = VgetParameterDataType (parameter.VgetModuleDefinitionName(), parameter.VgetParamID());
    proxy->VsetProxyValue (VUtility::VconvertStringToVar (dataType, text));
    proxy->VsetProxyOnlineFlag (true);
    // Marked valid last, once the value this refers to has been stored.
    proxy->VmarkValueValid();
    return true;
}

void VDSPProxyManager::VgetUsedParameterIDs (uint64_t deviceKey, std::vector<std::unique_ptr<VDSPParameterID>>& parameters)
{
    vforEachProxyOfDevice (deviceKey, [&parameters] (VDSPProxy& proxy)
                           {
                               auto* parameter = proxy.VgetParameterID();
                               // Proxies without users are passed over, so nothing is read for
                               // parameters that no one follows. `copyOfParameter` then gives null
                               // for kinds other than first-party, and those are skipped as well.
                               if (proxy.VhasProxyUsers() && parameter != nullptr && parameter->VisNotModuleType1())
                                   if (auto copy = copyOfParameter (*parameter))
                                       parameters.push_back (std::move (copy));
                           });
}

void VDSPProxyManager::VsetDeviceProxiesOnline (uint64_t deviceKey, bool online)
{
    vforEachProxyOfDevice (deviceKey, [online] (VDSPProxy& proxy) { proxy.VsetProxyOnlineFlag (online); });
}

void VDSPProxyManager::VclearProxyTargetDevice (uint64_t deviceKey)
{
    vforEachProxyOfDevice (deviceKey, [] (VDSPProxy& proxy) { proxy.VclearTargetDevice(); });
}

// The two libraries treat type 0 differently. A control-logic parameter of type 0 ends the search
// with 0, while a DSP parameter of type 0 counts as not found. The result is 0 either way, so
// callers cannot tell an unknown parameter from one of type 0.
int32_t VDSPProxyManager::VgetParameterDataType (const juce::String& definitionName, int parameterNumber)
{
    int32_t valueType = 0;
    if (findValueType (VDefinitionLibraryManager::ctlLibrary, definitionName, parameterNumber,
                       [] (const VParameterDefinition& p) { return dynamic_cast<const VCTLParameterDefinition*> (&p) != nullptr; },
                       valueType))
        return valueType;
    if (findValueType (VDefinitionLibraryManager::dspLibrary, definitionName, parameterNumber,
                       [] (const VParameterDefinition& p)
                       { return dynamic_cast<const VDSPParameterDefinition*> (&p) != nullptr && p.VgetValueType() != 0; },
                       valueType))
        return valueType;
    return 0;
}

//==============================================================================
void VDSPProxyManager::VraiseReleaseFlag() noexcept
{
    // Raising it again before it is cleared changes nothing: several raises count as one request.
    releaseRequested = true;
}

bool VDSPProxyManager::VisReleaseRequested() noexcept
{
    return releaseRequested.load();
}

void VDSPProxyManager::VclearReleaseFlag() noexcept
{
    releaseRequested = false;
}

//==============================================================================
bool VDSPProxyManager::VcopyCurrentValue (uint64_t deviceID, VDSPParameterID& parameter, juce::var& value)
{
    // The casts split the 64-bit ID into the halves that this overload joins again. It only
    // searches, so asking for a current value does not create a proxy, and `value` is untouched
    // when there is none.
    auto* proxy = VfindDSPProxy ((uint32_t) deviceID, (uint32_t) (deviceID >> 32), parameter);
    if (proxy == nullptr)
        return false;
    value = proxy->VgetProxyValue();
    return true;
}
