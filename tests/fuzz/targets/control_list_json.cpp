// A processor-platform device's control-list reply (JSON body of a 200 answer): no more
// values than a reply may stand for, read without deriving them. For a reply of a
// few thousand values, the collected list also holds each key once.
#include "fuzz/VFuzzTarget.h"

#include "model/params/VGrenmoorControlList.h"

#include <set>

VFUZZ_TARGET (control_list_json) (const uint8_t* data, size_t size)
{
    const auto body = VFuzzTargets::VtextOf (data, size);
    constexpr uint64_t deviceID = 0x0A000002;

    // Reading a reply derives no identifier, whatever count it claims.
    VGrenmoorControlList::Values values;
    VGrenmoorControlList::VprocessControlListReply (200, body, deviceID, values);
    const int derived = values.VgetValueCount();
    VFUZZ_CHECK (derived <= VGrenmoorControlList::maxValuesPerReply);
    VFUZZ_CHECK (values.VgetRuns().size() <= size);
    if (derived > 0)
    {
        VDSPGrenmoorParameterID last;
        VFUZZ_CHECK (values.VderiveIdentifier (derived - 1, last));
    }

    // Collecting derives every value; a large reply has shown what it can above.
    if (derived > 4096)
        return 0;

    juce::OwnedArray<VDSPGrenmoorParameterID> collected;
    VGrenmoorControlList::VcollectParameterIDs (body, deviceID, collected);

    std::set<int64_t> keys;
    for (auto* identifier : collected)
        VFUZZ_CHECK (keys.insert (identifier->VgetParameterKey()).second);
    return 0;
}
