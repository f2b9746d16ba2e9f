/*
 * Holds the process-wide table of device families and answers lookups in it. VinstallFamilies
 * fills the table; the lookups walk its entries, or the kinds of all entries joined in one list,
 * in the order they were installed. The pointers handed out are owned by the table and last until
 * the next install. No lock guards the table, so an install must not overlap with a lookup.
 */
#include "devices/frame/VDeviceFamilies.h"

#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VDeviceProxyManager.h"

#include <algorithm>

VDeviceFamilyEntry::VDeviceFamilyEntry (Description d)
    : description (std::move (d))
{
}

VDeviceFamilyEntry::~VDeviceFamilyEntry() = default;

namespace
{
/** The installed entries (owned), the table's view of them and their kinds together. */
struct FamilyTable
{
    std::vector<std::unique_ptr<VDeviceFamilyEntry>> owned;
    std::vector<VDeviceFamilyEntry*> entries;
    std::vector<VDeviceKindRow> kinds;
};

FamilyTable& familyTable()
{
    // Built at the first call, so a lookup made before the install meets empty lists.
    static FamilyTable table;
    return table;
}

template <class Row, class Match>
const Row* familyTableFind (const std::vector<Row>& rows, Match&& match) noexcept
{
    for (const auto& row : rows)
        if (match (row))
            return &row;
    return nullptr;
}
} // namespace

namespace VDeviceFamilies
{
void VinstallFamilies (std::vector<std::unique_ptr<VDeviceFamilyEntry>> families)
{
    auto& table = familyTable();
    table.entries.clear();
    table.kinds.clear();
    for (const auto& family : families)
    {
        // The raw pointer outlives the move of the owning vector below, which passes on the
        // unique_ptrs and leaves the entries where they are. A null family is not allowed here, as
        // its kinds are read next.
        table.entries.push_back (family.get());
        table.kinds.insert (table.kinds.end(), family->VgetKinds().begin(), family->VgetKinds().end());
    }
    // Entries of an earlier install are destroyed here, after both views were rebuilt without
    // them.
    table.owned = std::move (families);
}

const std::vector<VDeviceFamilyEntry*>& VgetFamilies() noexcept
{
    return familyTable().entries;
}

std::vector<VDeviceFamilyEntry*> VinManagerOrder (std::vector<VDeviceFamilyEntry*> families)
{
    // Orders 2, 0, 2 come out as 0 and then the two 2s as they were given.
    std::stable_sort (families.begin(), families.end(), [] (const VDeviceFamilyEntry* a, const VDeviceFamilyEntry* b)
                      { return a->VgetManagerOrder() < b->VgetManagerOrder(); });
    return families;
}

std::vector<VDeviceFamilyEntry*> VgetFamiliesInManagerOrder()
{
    return VinManagerOrder (VgetFamilies());
}

VDeviceFamilyEntry* VfindFamily (VDeviceFamily family) noexcept
{
    for (auto* entry : VgetFamilies())
        if (entry->VgetFamily() == family)
            return entry;
    return nullptr;
}

std::vector<VDeviceProxyManager*> VfindProxyManagers (uint32_t capabilities)
{
    std::vector<VDeviceProxyManager*> managers;
    // One shared bit is enough: a family with bits 0x6 matches a mask of 0x2, and a mask of 0
    // matches none.
    for (auto* entry : VgetFamilies())
        if ((entry->VgetCapabilities() & capabilities) != 0)
            if (auto* manager = entry->VfindProxyManager())
                managers.push_back (manager);
    return managers;
}

const std::vector<VDeviceKindRow>& VgetKinds() noexcept
{
    return familyTable().kinds;
}

const VDeviceKindRow* VfindKindByProxyType (int32_t proxyType) noexcept
{
    return familyTableFind (VgetKinds(), [proxyType] (const VDeviceKindRow& row) { return row.proxyType == proxyType; });
}

const VDeviceKindRow* VfindKind (const VDeviceProxy& proxy) noexcept
{
    // A line proxy goes by the object type it was made as (one proxy class serves
    // several kinds of device); any other proxy, and one made without the factory,
    // by its class.
    if (proxy.VhasCapability (VDeviceCapability::lineProtocol))
    {
        // An object type that names a Dante or serial-bridge kind is passed over, and the class
        // decides below.
        const auto type = proxy.VgetObjectTypeID();
        if (auto* row = familyTableFind (VgetKinds(), [type] (const VDeviceKindRow& row)
                                         { return row.proxyType == type && row.family != VDeviceFamily::dante
                                                  && row.family != VDeviceFamily::serialBridge; }))
            return row;
    }
    return VfindKindByProxyType (proxy.VgetKindTypeID());
}
} // namespace VDeviceFamilies
