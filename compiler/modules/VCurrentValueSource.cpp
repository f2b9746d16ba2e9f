/*
 * Holds the process-wide source in one atomic pointer, so a thread can fetch it without a lock
 * while another replaces it.
 */
#include "compiler/modules/VCurrentValueSource.h"

#include <atomic>

namespace
{
std::atomic<VCurrentValueSource*> installedSource { nullptr };
} // namespace

void VCurrentValueSource::VinstallSource (VCurrentValueSource* source) noexcept
{
    installedSource = source;
}

void VCurrentValueSource::VremoveSource (VCurrentValueSource* source) noexcept
{
    auto* expected = source;
    // Clears the pointer only if it still holds this source, so a late removal leaves a newer
    // source in place.
    installedSource.compare_exchange_strong (expected, nullptr);
}

VCurrentValueSource* VCurrentValueSource::VgetInstalledSource() noexcept
{
    return installedSource.load();
}
