#include "model/params/VGrenmoorControlList.h"

#include "core/VLog.h"

#include <jansson.h>
#include <memory>
#include <set>

namespace
{
struct JsonDeleter
{
    void operator() (json_t* value) const { json_decref (value); }
};
} // namespace

namespace VGrenmoorControlList
{
int VparseControlSize (const juce::String& sizeText)
{
    int64_t count = 0;
    for (auto p = sizeText.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit < 0)
            continue;
        count = count * 16 + digit;
        if (count > maxValuesPerControl)
        {
            VUtility::VlogMessageString (2, "VGrenmoorControlList::VparseControlSize: control size " + sizeText.substring (0, 32) + " capped at " + juce::String (maxValuesPerControl));
            return maxValuesPerControl;
        }
    }
    return (int)count;
}

bool VderiveParameterIDs (const juce::String& jsonText, uint64_t deviceID, const Visitor& visitor)
{
    json_error_t error;
    std::unique_ptr<json_t, JsonDeleter> root (json_loadb (jsonText.toRawUTF8(), jsonText.getNumBytesAsUTF8(), JSON_DECODE_ANY, &error));
    if (root == nullptr)
        return false;
    if (! json_is_array (root.get()))
        return true;

    VDSPGrenmoorParameterID identifier;
    identifier.VsetDeviceID (deviceID);
    int derived = 0;

    for (size_t m = 0; m < json_array_size (root.get()) && derived < maxValuesPerReply; ++m)
    {
        auto* moduleObject = json_array_get (root.get(), m);
        if (! json_is_object (moduleObject))
            continue;
        identifier.VsetModule (VgetPropertyText (moduleObject, "mod_name"));

        auto* controls = json_object_get (moduleObject, "ctrlList");
        if (! json_is_array (controls))
            continue;
        for (size_t c = 0; c < json_array_size (controls) && derived < maxValuesPerReply; ++c)
        {
            auto* control = json_array_get (controls, c);
            if (! json_is_object (control))
                continue;
            identifier.VsetHandle (VgetPropertyText (control, "ctrl_name"));
            auto count = VparseControlSize (VgetPropertyText (control, "size"));
            if (count > maxValuesPerReply - derived)
            {
                VUtility::VlogMessageString (2, "VGrenmoorControlList::VderiveParameterIDs: the control list holds more than "
                                                    + juce::String (maxValuesPerReply) + " values; the rest are skipped");
                count = maxValuesPerReply - derived;
            }
            derived += count;
            for (int offset = 0; offset < count; ++offset)
            {
                identifier.VsetOffset (offset);
                identifier.VupdateControlPath();
                identifier.VcomputeParameterKey();
                if (visitor)
                    visitor (identifier);
            }
        }
    }
    return true;
}

bool VprocessControlListReply (int httpStatus, const juce::String& body, uint64_t deviceID, const Visitor& visitor)
{
    if (httpStatus != 200 || body.isEmpty())
        return false;
    return VderiveParameterIDs (body, deviceID, visitor);
}

bool VcollectParameterIDs (const juce::String& jsonText, uint64_t deviceID, juce::OwnedArray<VDSPGrenmoorParameterID>& result)
{
    std::set<int64_t> keys;
    return VderiveParameterIDs (jsonText, deviceID, [&] (VDSPGrenmoorParameterID& identifier)
                                {
        if (! keys.insert (identifier.VgetParameterKey()).second)
            return;
        auto* copy = result.add (new VDSPGrenmoorParameterID());
        copy->VcopyFrom (&identifier);
        copy->VcomputeParameterKey(); });
}

juce::String VgetPropertyText (json_t* object, const char* name, bool* present)
{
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
