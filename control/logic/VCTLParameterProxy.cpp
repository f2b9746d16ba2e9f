/*
 * Keeps one process-wide, unowned binder pointer that threads can swap and read atomically.
 */
#include "control/logic/VCTLParameterProxy.h"

#include <atomic>

namespace
{
std::atomic<VCTLProxyBinder*> installedProxyBinder { nullptr };
} // namespace

void VCTLProxyBinder::VinstallBinder (VCTLProxyBinder* binder) noexcept
{
    installedProxyBinder = binder;
}

void VCTLProxyBinder::VuninstallBinder (VCTLProxyBinder* binder) noexcept
{
    // Compared and cleared in one step, so uninstalling an older binder leaves a newer one
    // installed.
    auto* expected = binder;
    installedProxyBinder.compare_exchange_strong (expected, nullptr);
}

VCTLProxyBinder* VCTLProxyBinder::VgetInstalledBinder() noexcept
{
    return installedProxyBinder.load();
}
