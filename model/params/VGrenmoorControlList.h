#pragma once

#include "model/params/VDSPGrenmoorParameterID.h"

#include <functional>

struct json_t;

/**
    The control list of a processor-platform device, as the device answers an HTTP
    GET of "/dspmodctrllist/0": a JSON array of modules (`mod_name`, `ctrlList`), each
    control (`ctrl_name`, `size` in hexadecimal digits) standing for `size` values.
    Every value becomes one platform identifier with instance 0 and the device's ID.

    The fetch itself belongs to the device proxy and its HTTP client; the proxy hands
    the status and body to `VprocessControlListReply`. Message thread.
*/
namespace VGrenmoorControlList
{
/** The path the control list is fetched from. */
inline constexpr const char* requestPath = "/dspmodctrllist/0";

/** The most values one control may stand for; a larger device-supplied `size`
    is cut to this (with a warning) so that a bad reply cannot exhaust memory. */
inline constexpr int maxValuesPerControl = 65536;

/** The most values one reply may stand for in all; the values beyond are skipped
    (with a warning), so that many capped controls cannot exhaust memory or time. */
inline constexpr int maxValuesPerReply = 262144;

/** Called once per value with the working identifier, its path rebuilt and its
    key computed. The callee copies what it keeps (`VcopyFrom`). */
using Visitor = std::function<void (VDSPGrenmoorParameterID& identifier)>;

/** Derives the identifiers from a fetched reply, at most `maxValuesPerReply`.
    False (nothing derived) for a status other than 200, an empty body or a body
    that is not JSON; the caller logs the failure. A JSON value that is not an
    array derives nothing and is not a failure. */
bool VprocessControlListReply (int httpStatus, const juce::String& body, uint64_t deviceID, const Visitor& visitor);

/** The same from JSON text alone. */
bool VderiveParameterIDs (const juce::String& jsonText, uint64_t deviceID, const Visitor& visitor);

/** Collects a copy of each derived identifier, one per distinct key, in order. */
bool VcollectParameterIDs (const juce::String& jsonText, uint64_t deviceID, juce::OwnedArray<VDSPGrenmoorParameterID>& result);

/** The number of values of a `size` text: its hexadecimal digits (other characters
    skipped), capped at `maxValuesPerControl`. */
int VparseControlSize (const juce::String& sizeText);

/** A property of a JSON object in its text form (strings as they are, numbers and
    booleans as text); a missing or null property, or a non-object, is the empty text.
    `present` (when given) tells whether the key exists with a value of those kinds. */
juce::String VgetPropertyText (json_t* object, const char* name, bool* present = nullptr);
} // namespace VGrenmoorControlList
