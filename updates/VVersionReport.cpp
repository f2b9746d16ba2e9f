/*
 * Holds a single report behind a lock and copies it whole, so a reader never gets fields from two
 * different reports.
 */
#include "updates/VVersionReport.h"

namespace
{
struct VersionReportStore
{
    juce::CriticalSection lock;
    VVersionReport::Values values;
};

VersionReportStore& versionReportStore()
{
    static VersionReportStore store;
    return store;
}
} // namespace

VVersionReport::Values VVersionReport::Vget()
{
    auto& store = versionReportStore();
    const juce::ScopedLock sl (store.lock);
    // The return value is copied before sl releases the lock.
    return store.values;
}

void VVersionReport::Vset (const Values& values)
{
    auto& store = versionReportStore();
    const juce::ScopedLock sl (store.lock);
    store.values = values;
}

void VVersionReport::Vclear()
{
    // Default-constructed Values leave all three strings empty.
    Vset ({});
}
