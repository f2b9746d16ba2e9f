#include "support/VSanitizerReports.h"

#include <atomic>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
  #define VSANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) && ! defined(VSANITIZED)
 #define VSANITIZED 1
#endif

namespace
{
std::atomic<int> undefinedBehaviourReports { 0 };
}

#if VSANITIZED
// The sanitizer runtime calls this hook (a weak default of its own) after each report.
extern "C" void __ubsan_on_report()
{
    ++undefinedBehaviourReports;
}
#endif

namespace VSanitizerReports
{
bool VareActive()
{
#if VSANITIZED
    return true;
#else
    return false;
#endif
}

int VgetUndefinedBehaviourCount()
{
    return undefinedBehaviourReports.load();
}
}
