// A value field of a third-party device reply: the first byte picks the value format,
// the second the decimals, the rest is the field. A decoded value written back into a
// field of the same length must decode to the same value.
#include "fuzz/VFuzzTarget.h"

#include "model/params/VDSP3rdPartyParameterID.h"

#include <vector>

VFUZZ_TARGET (third_party_value) (const uint8_t* data, size_t size)
{
    if (size < 2 || size - 2 > (size_t) VDSP3rdPartyParameterID::maxRawTextBytes)
        return 0;

    VDSP3rdPartyParameterID identifier;
    bool changed = false;
    const int format = data[0] % 7;
    identifier.VsetValueFormat (format, changed);
    identifier.VsetDSPDecimal (data[1] % 6, changed);

    const auto* field = data + 2;
    const int length = (int) size - 2;
    int32_t value = 0;
    if (! identifier.VdecodeValue (format, field, length, value))
        return 0;

    identifier.VformatDSPValueText (value);
    identifier.VgetDSPValueAsDouble (value);
    identifier.VconvertDSPValueToControlValue (identifier.VgetDSPMax(), identifier.VgetDSPMin(), value);

    std::vector<uint8_t> written ((size_t) length, 0);
    if (identifier.VencodeValue (format, written.data(), length, value))
    {
        int32_t again = 0;
        VFUZZ_CHECK (identifier.VdecodeValue (format, written.data(), length, again));
        VFUZZ_CHECK (again == value);
    }
    return 0;
}
