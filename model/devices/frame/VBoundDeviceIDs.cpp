/*
 * Keeps one mutex-guarded count of bindings per device ID, so an ID stays bound until each add is
 * matched by a remove.
 */
#include "model/devices/frame/VBoundDeviceIDs.h"

#include <mutex>
#include <unordered_map>

namespace
{
struct BoundTable
{
    std::mutex lock;
    std::unordered_map<uint64_t, int> counts;
};

BoundTable& boundTable()
{
    static BoundTable table;
    return table;
}
} // namespace

void VBoundDeviceIDs::Vadd (uint64_t deviceID)
{
    if (deviceID == 0)
        return;
    auto& table = boundTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    ++table.counts[deviceID];
}

void VBoundDeviceIDs::Vremove (uint64_t deviceID)
{
    if (deviceID == 0)
        return;
    auto& table = boundTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    const auto found = table.counts.find (deviceID);
    // With a count of 2 the first removal leaves 1 and the second erases the entry; VisBound tests
    // presence alone, so no zero count may remain.
    if (found != table.counts.end() && --found->second <= 0)
        table.counts.erase (found);
}

bool VBoundDeviceIDs::VisBound (uint64_t deviceID)
{
    auto& table = boundTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    return table.counts.count (deviceID) != 0;
}
