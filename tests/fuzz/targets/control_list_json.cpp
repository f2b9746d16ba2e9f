// A processor-platform device's control-list reply (JSON body of a 200 answer): every
// identifier derived from it, no more than a reply may stand for. For a reply of a
// few thousand values, the collected list also holds each key once.
#include "fuzz/VFuzzTarget.h"

#include "model/params/VGrenmoorControlList.h"

#include <set>

VFUZZ_TARGET (control_list_json) (const uint8_t* data, size_t size)
{
    const auto body = VFuzzTargets::VtextOf (data, size);
    constexpr uint64_t deviceID = 0x0A000002;

    int derived = 0;
    VGrenmoorControlList::VprocessControlListReply (200, body, deviceID, [&derived] (VDSPGrenmoorParameterID&) { ++derived; });
    VFUZZ_CHECK (derived <= VGrenmoorControlList::maxValuesPerReply);

    // Deriving runs again to collect; a large reply has shown what it can above.
    if (derived > 4096)
        return 0;

    juce::OwnedArray<VDSPGrenmoorParameterID> collected;
    VGrenmoorControlList::VcollectParameterIDs (body, deviceID, collected);

    std::set<int64_t> keys;
    for (auto* identifier : collected)
        VFUZZ_CHECK (keys.insert (identifier->VgetParameterKey()).second);
    return 0;
}
