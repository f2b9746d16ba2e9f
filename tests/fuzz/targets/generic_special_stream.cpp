// The compact value stream that devices of special-handling protocols send, fed to
// its decoder with an identifier whose key attributes are of every kind the stream
// sets (binary, one byte) and of one it must leave alone (16-bit). Every report
// must come from a report opcode within the bytes, carry a void or integer value,
// and the attribute list must keep its shape.
#include "fuzz/VFuzzTarget.h"

#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericSpecialStream.h"

#include <algorithm>

VFUZZ_TARGET (generic_special_stream) (const uint8_t* data, size_t size)
{
    const int length = (int) juce::jmin (size, (size_t) 4096);

    VDSPGenericParameterID identifier;
    const uint8_t zeros[8] {};
    identifier.VaddKeyAttributeBinary (zeros, 8);
    identifier.VaddKeyAttributeUInt8 (0);
    identifier.VaddKeyAttributeUInt16 (0);
    identifier.VaddKeyAttributeUInt8 (0);
    identifier.VaddKeyAttributeUInt8 (0);
    const int attributes = identifier.VgetKeyAttributeCount();

    int reports = 0;
    const bool isStream = VGenericSpecialStream::Vdecode (data, length, identifier,
                                                         [&] (VDSPGenericParameterID& reported, const juce::var& value)
                                                         {
                                                             VFUZZ_CHECK (&reported == &identifier);
                                                             VFUZZ_CHECK (value.isVoid() || value.isInt());
                                                             ++reports;
                                                         });

    VFUZZ_CHECK (isStream == (length > 0 && data[0] == 1));
    VFUZZ_CHECK (reports <= (int) std::count (data, data + length, (uint8_t) 31));
    VFUZZ_CHECK (identifier.VgetKeyAttributeCount() == attributes);
    uint16_t untouched = 1;
    VFUZZ_CHECK (identifier.VgetKeyAttributeUInt16 (2, untouched) && untouched == 0);
    return 0;
}
