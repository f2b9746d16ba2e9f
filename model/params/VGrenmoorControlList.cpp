/*
 * Turns a device's JSON control list into compact runs of values and derives parameter identifiers
 * from them on demand. VreadValues walks modules and their controls, giving each control with a
 * size above zero one run that starts where the previous one ended. An identifier then comes from
 * a single index by binary search, or from a walk over all runs that reuses one working object.
 * Two limits, per control and per reply, bound the counts before anything is derived.
 */
#include "model/params/VGrenmoorControlList.h"

#include "core/VLog.h"

#include <jansson.h>
#include <algorithm>
#include <memory>
#include <set>

namespace
{
// Releases the one reference the parser hands over. The arrays and objects reached through
// jansson's getters are borrowed from the root, so they must not be released themselves and are
// valid only while the root lives.
struct JsonDeleter
{
    void operator() (json_t* value) const { json_decref (value); }
};
} // namespace

namespace VGrenmoorControlList
{
// Skipping characters that are not hexadecimal digits lets prefixes through: "0x10" gives 0, skips
// x, then 1 and 16. A text without digits gives 0.
int VparseControlSize (const juce::String& sizeText)
{
    int64_t count = 0;
    for (auto p = sizeText.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit < 0)
            continue;
        count = count * 16 + digit;
        // Checked after each digit, so `count` is at most 65536 before the next multiplication and
        // a long digit string cannot overflow. "10000" is exactly 65536 and passes; "10001" is
        // capped.
        if (count > maxValuesPerControl)
        {
            VUtility::VlogMessageString (2, "VGrenmoorControlList::VparseControlSize: control size " + sizeText.substring (0, 32) + " capped at " + juce::String (maxValuesPerControl));
            return maxValuesPerControl;
        }
    }
    return (int)count;
}

bool VreadValues (const juce::String& jsonText, uint64_t deviceID, Values& values)
{
    // Cleared before parsing, so text that is not JSON leaves the device ID and no values from an
    // earlier reply.
    values = Values();
    values.deviceID = deviceID;
    json_error_t error;
    // JSON_DECODE_ANY accepts a root that is neither array nor object, such as a bare number,
    // which then counts as a valid list without values.
    std::unique_ptr<json_t, JsonDeleter> root (json_loadb (jsonText.toRawUTF8(), jsonText.getNumBytesAsUTF8(), JSON_DECODE_ANY, &error));
    if (root == nullptr)
        return false;
    if (! json_is_array (root.get()))
        return true;

    // A reference to the stored count, so both loop conditions and each run's start see the
    // running total.
    int& total = values.valueCount;
    for (size_t m = 0; m < json_array_size (root.get()) && total < maxValuesPerReply; ++m)
    {
        auto* moduleObject = json_array_get (root.get(), m);
        if (! json_is_object (moduleObject))
            continue;
        const auto module = VgetPropertyText (moduleObject, "mod_name");

        auto* controls = json_object_get (moduleObject, "ctrlList");
        if (! json_is_array (controls))
            continue;
        for (size_t c = 0; c < json_array_size (controls) && total < maxValuesPerReply; ++c)
        {
            auto* control = json_array_get (controls, c);
            if (! json_is_object (control))
                continue;
            auto count = VparseControlSize (VgetPropertyText (control, "size"));
            // Compares with the room left: at 262100 values a control of 100 is cut to 44, and the
            // full total then ends both loops.
            if (count > maxValuesPerReply - total)
            {
                VUtility::VlogMessageString (2, "VGrenmoorControlList::VderiveParameterIDs: the control list holds more than "
                                                    + juce::String (maxValuesPerReply) + " values; the rest are skipped");
                count = maxValuesPerReply - total;
            }
            // Leaving out empty controls keeps each run's `first` larger than the one before,
            // which the binary search relies on.
            if (count <= 0)
                continue;
            values.runs.push_back ({ module, VgetPropertyText (control, "ctrl_name"), total, count });
            total += count;
        }
    }
    return true;
}

bool Values::VderiveIdentifier (int index, VDSPGrenmoorParameterID& identifier) const
{
    if (index < 0 || index >= valueCount)
        return false;
    // Runs are in order of their first value: the last run starting at or before it.
    auto run = std::upper_bound (runs.begin(), runs.end(), index, [] (int i, const Run& r) { return i < r.first; });
    // Stepping back is valid because the first run starts at 0 and the index is in range. With
    // runs of 3 and 5 values, index 4 finds the end, steps back to the run starting at 3 and gets
    // offset 1.
    --run;
    identifier.VsetDeviceID (deviceID);
    identifier.VsetModule (run->module);
    identifier.VsetHandle (run->handle);
    identifier.VsetOffset (index - run->first);
    identifier.VupdateControlPath();
    identifier.VcomputeParameterKey();
    return true;
}

// The device ID is set once, and module and handle once per run, so a visitor that changes them on
// the working identifier affects those that follow.
void Values::VforEachIdentifier (const Visitor& visitor) const
{
    VDSPGrenmoorParameterID identifier;
    identifier.VsetDeviceID (deviceID);
    for (const auto& run : runs)
    {
        identifier.VsetModule (run.module);
        identifier.VsetHandle (run.handle);
        for (int offset = 0; offset < run.count; ++offset)
        {
            identifier.VsetOffset (offset);
            identifier.VupdateControlPath();
            identifier.VcomputeParameterKey();
            if (visitor)
                visitor (identifier);
        }
    }
}

// The whole text is read before the first visit, so a parse failure means the visitor is not
// called at all.
bool VderiveParameterIDs (const juce::String& jsonText, uint64_t deviceID, const Visitor& visitor)
{
    Values values;
    if (! VreadValues (jsonText, deviceID, values))
        return false;
    values.VforEachIdentifier (visitor);
    return true;
}

bool VprocessControlListReply (int httpStatus, const juce::String& body, uint64_t deviceID, Values& values)
{
    // Clearing first keeps a refused reply from leaving the previous device's values in place.
    values = Values();
    if (httpStatus != 200 || body.isEmpty())
        return false;
    return VreadValues (body, deviceID, values);
}

// Appends to `result` without clearing it. Keys are compared only within this call, and the first
// identifier with a key is the one kept.
bool VcollectParameterIDs (const juce::String& jsonText, uint64_t deviceID, juce::OwnedArray<VDSPGrenmoorParameterID>& result)
{
    std::set<int64_t> keys;
    return VderiveParameterIDs (jsonText, deviceID, [&] (VDSPGrenmoorParameterID& identifier)
                                {
        if (! keys.insert (identifier.VgetParameterKey()).second)
            return;
        // A separate object is needed because the working identifier is overwritten for the next
        // value; the array owns it.
        auto* copy = result.add (new VDSPGrenmoorParameterID());
        copy->VcopyFrom (&identifier);
        copy->VcomputeParameterKey(); });
}

juce::String VgetPropertyText (json_t* object, const char* name, bool* present)
{
    // Set first so that each early return, including the one for null, arrays and objects, reports
    // the property as not present. An empty string still counts as present.
    if (present != nullptr)
        *present = false;
    auto* value = json_is_object (object) ? json_object_get (object, name) : nullptr;
    if (value == nullptr)
        return {};
    juce::String text;
    switch (json_typeof (value))
    {
        case JSON_STRING:
            text = juce::String::fromUTF8 (json_string_value (value), (int)json_string_length (value));
            break;
        case JSON_INTEGER:
            text = juce::String ((juce::int64)json_integer_value (value));
            break;
        case JSON_REAL:
            text = juce::String (json_real_value (value));
            break;
        case JSON_TRUE:
            text = "true";
            break;
        case JSON_FALSE:
            text = "false";
            break;
        default:
            return {};
    }
    if (present != nullptr)
        *present = true;
    return text;
}
} // namespace VGrenmoorControlList
