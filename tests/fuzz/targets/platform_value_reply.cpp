// A processor-platform device's answer to a value read (the body of a 200 answer):
// parsed as JSON by the URL client's parser, then its value text taken. A value that
// comes out reads back as the number it was written from.
#include "fuzz/VFuzzTarget.h"

#include "core/VVarConversion.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "net/VURLClientConnection.h"

#include <cstdlib>

VFUZZ_TARGET (platform_value_reply) (const uint8_t* data, size_t size)
{
    const auto body = VFuzzTargets::VtextOf (data, size);

    juce::var json;
    const bool parsed = VURLClientConnection::VparseJsonReply (body, json);
    VFUZZ_CHECK (parsed || json.isVoid());

    juce::String value;
    if (! VGrenmoorService::VparseValueReply (body, value))
        return 0;
    VFUZZ_CHECK (parsed && json.isArray());
    VFUZZ_CHECK (value.isNotEmpty());
    // The text is a whole number text in its shortest form: read back, it gives the
    // same text again.
    const auto text = value.toStdString();
    char* end = nullptr;
    const double number = std::strtod (text.c_str(), &end);
    VFUZZ_CHECK (end != nullptr && *end == 0);
    VFUZZ_CHECK (VUtility::VconvertVarToString (2, juce::var (number)) == value);
    return 0;
}
