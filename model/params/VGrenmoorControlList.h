#pragma once

#include "model/params/VDSPGrenmoorParameterID.h"

#include <functional>
#include <vector>

struct json_t;

/**
    The control list of a processor-platform device, as the device answers an HTTP
    GET of "/dspmodctrllist/0": a JSON array of modules (`mod_name`, `ctrlList`), each
    control (`ctrl_name`, `size` in hexadecimal digits) standing for `size` values.
    Every value becomes one platform identifier with instance 0 and the device's ID.

    A reply of 1.4 kB may stand for a quarter of a million values, so reading it keeps
    only its controls (`Values`); an identifier is derived when it is asked for, and
    deriving all of them (`VforEachIdentifier`) is left to a worker thread.
    The fetch itself belongs to the device proxy and its HTTP client; the proxy hands
    the status and body to `VprocessControlListReply`. Any thread.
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

/** The values of one reply, kept as runs of one control each: at most one run per
    control object of the reply, so its size follows the reply's length, never the
    values' count. */
class Values
{
public:
    /** One control of a module: `count` values, the first at `first` in the reply. */
    struct Run
    {
        juce::String module;
        juce::String handle;
        int first = 0;
        int count = 0;
    };

    uint64_t VgetDeviceID() const { return deviceID; }
    /** The values of the reply, at most `maxValuesPerReply`. */
    int VgetValueCount() const { return valueCount; }
    const std::vector<Run>& VgetRuns() const { return runs; }

    /** Makes `identifier` the one of value `index` (0 to count - 1): device, module,
        handle and offset set, path rebuilt and key computed. False outside. */
    bool VderiveIdentifier (int index, VDSPGrenmoorParameterID& identifier) const;

    /** Derives every identifier in order into one working identifier; the callee
        copies what it keeps. A quarter of a million at most: not for the message
        thread. */
    void VforEachIdentifier (const Visitor& visitor) const;

private:
    friend bool VreadValues (const juce::String&, uint64_t, Values&);
    uint64_t deviceID = 0;
    int valueCount = 0;
    std::vector<Run> runs;
};

/** Reads a fetched reply's controls into `values`, at most `maxValuesPerReply` values,
    deriving no identifier. False (no values) for a status other than 200, an empty
    body or a body that is not JSON; the caller logs the failure. A JSON value that is
    not an array holds no values and is not a failure. */
bool VprocessControlListReply (int httpStatus, const juce::String& body, uint64_t deviceID, Values& values);

/** The same from JSON text alone. */
bool VreadValues (const juce::String& jsonText, uint64_t deviceID, Values& values);

/** Reads the text and derives every identifier in order (`Values::VforEachIdentifier`). */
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
