// The encoder of user-defined protocol messages, fed what comes from outside: a
// protocol `DEFINITION` element up to the first 0 byte (its messages, fields, string
// tables and parameter definitions), then the values. After the 0 byte come: one
// byte for the decimals (mod 6, less 1), the value, the dynamic port and the
// sequence counter, then any number of proxy values; each value is a kind byte
// (mod 4: void, integer, double, text) and 4 bytes (8 for a double, a length byte and
// that many bytes for a text). Every message of the protocol is prepared and encoded;
// the target stops when a message passes the buffer or its wire lengths do not add up.
#include "fuzz/VFuzzTarget.h"

#include "core/VUTF8.h"
#include "core/VXmlReader.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericMessage.h"
#include "protocols/VGenericProtocolDescription.h"

#include <cstdlib>
#include <cstring>

namespace
{
class Reader
{
public:
    Reader (const uint8_t* bytes, size_t count) : data (bytes), size (count) {}

    bool atEnd() const { return position >= size; }

    uint8_t byte() { return position < size ? data[position++] : 0; }

    uint64_t number (int count)
    {
        uint64_t bits = 0;
        for (int i = 0; i < count; ++i)
            bits = (bits << 8) | byte();
        return bits;
    }

    juce::var value()
    {
        switch (byte() % 4)
        {
            case 1: return (int) (uint32_t) number (4);
            case 2:
            {
                const uint64_t bits = number (8);
                double d;
                std::memcpy (&d, &bits, sizeof (d));
                return d;
            }
            case 3:
            {
                // The length byte is read before the room left is measured.
                const size_t wanted = byte();
                const size_t length = juce::jmin (wanted, size - juce::jmin (size, position));
                const auto text = VUtility::VstringFromUTF8 (data + position, length);
                position += length;
                return text;
            }
            default: return {};
        }
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};
} // namespace

VFUZZ_TARGET (generic_message) (const uint8_t* data, size_t size)
{
    const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const size_t xmlSize = end != nullptr ? (size_t) (end - data) : size;
    auto element = VUtility::VparseXml (juce::MemoryBlock (data, xmlSize));
    if (element == nullptr)
        return 0;

    VGenericProtocolDescription description;
    description.VloadXML (*element);

    const size_t rest = end != nullptr ? size - xmlSize - 1 : 0;
    Reader reader (end != nullptr ? end + 1 : data, rest);

    VDSPGenericParameterID parameter;
    description.VinitializeDSPKeyAttributes (&parameter);
    bool changed = false;
    parameter.VsetDSPDecimal (reader.byte() % 6 - 1, changed);

    const juce::var value = reader.value();
    const juce::var port = reader.value();
    auto sequence = (int32_t) (uint32_t) reader.number (4);
    juce::Array<juce::var> proxies;
    while (! reader.atEnd() && proxies.size() < 64)
        proxies.add (reader.value());

    for (const auto& [id, message] : description.VgetMessages())
    {
        VGenericMessage codec (message.get());
        codec.VloadMessageParamID (&parameter, &proxies, value, port, sequence);

        int length = -1;
        const uint8_t* bytes = codec.VgenerateMessageBuffer (length);
        if (bytes == nullptr)
        {
            if (length != 0)
                std::abort();
            continue;
        }
        if (length < 0 || length > VGenericMessage::bufferSize)
            std::abort();

        int wire = 0;
        for (int i = 0; i < codec.VgetNumFields(); ++i)
            wire += codec.VgetFieldWireLength (i);
        if (wire != length)
            std::abort();

        volatile uint8_t sum = 0;
        for (int i = 0; i < length; ++i)
            sum = (uint8_t) (sum + bytes[i]);
    }
    return 0;
}
