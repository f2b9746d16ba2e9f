// The decoder of user-defined protocol messages, fed what a device might send: the
// bytes go to every incoming message of a protocol in turn and, where they match,
// every process proxy of the message is evaluated into a fresh parameter. The
// target stops when a decoding claims more bytes than it was given or more value
// bytes than the value area holds.
//
// Input: the message bytes for the built-in protocols; or, after a first byte 'D',
// a protocol of the input's own: a field count (1 to 8, low three bits + 1), four
// bytes per field (its type, one of the 24, by index; flags: bit 0 fixed width, bit 1
// read up to a terminator, bit 2 little-endian, bit 3 key, bit 4 value, bit 5 in
// the checksum, bit 6 a defined value that must match, bit 7 a proxy field; the
// width; the terminator byte), a byte of checksum type and decimals, then the
// message bytes. Its one incoming message has a process proxy from its first key
// field to its first value field.
#include "fuzz/VFuzzTarget.h"

#include "core/VEmbeddedResources.h"
#include "core/VXmlReader.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericMessage.h"
#include "protocols/VGenericProtocolDescription.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
/** The built-in protocols, read once and never changed afterwards. */
const std::vector<std::unique_ptr<VGenericProtocolDescription>>& builtInProtocols()
{
    static const auto protocols = []
    {
        std::vector<std::unique_ptr<VGenericProtocolDescription>> loaded;
        const auto root = VUtility::VparseXml (VUtility::VgetEmbeddedResourceText ("PeloraGenericProtocolConf_xml"));
        const auto* library = root != nullptr ? root->getChildByName ("LIBRARY") : nullptr;
        if (library == nullptr)
            std::abort();
        for (const auto* definition : library->getChildWithTagNameIterator ("DEFINITION"))
        {
            const int id = definition->getIntAttribute ("ID");
            if (id != 2000000 && id != 2000001)
                continue;
            auto description = std::make_unique<VGenericProtocolDescription>();
            description->VloadXML (*definition);
            loaded.push_back (std::move (description));
        }
        if (loaded.size() != 2)
            std::abort();
        return loaded;
    }();
    return protocols;
}

/** The field types, by the index an input names them with. */
constexpr int decodingFieldTypes[] = { 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 30, 31, 32, 33, 34, 35, 40, 41, 42, 100 };
constexpr int numDecodingFieldTypes = (int) (sizeof (decodingFieldTypes) / sizeof (decodingFieldTypes[0]));

/** A protocol with one incoming message whose fields the input describes; `used`
    gets the bytes the description took. */
std::unique_ptr<VGenericProtocolDescription> describedProtocol (const uint8_t* data, size_t size, size_t& used)
{
    used = 0;
    if (size < 1)
        return nullptr;
    const int count = (data[0] & 7) + 1;
    if (size < 1 + (size_t) count * 4 + 1)
        return nullptr;
    juce::String fields;
    int keyField = -1, valueField = -1;
    const uint8_t settings = data[1 + count * 4];
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* f = data + 1 + i * 4;
        const int type = decodingFieldTypes[f[0] % numDecodingFieldTypes];
        const uint8_t flags = f[1];
        juce::String field = "<FIELD ID=\"" + juce::String (i) + "\" FIELD_D_TYPE=\"" + juce::String (type) + "\"";
        if ((flags & 1) != 0)
            field << " WIDTH=\"" << (int) f[2] << "\"";
        if ((flags & 2) != 0)
            field << " READ_TERM=\"TRUE\" TERM_BYTE=\"" << juce::String::toHexString (f[3]) << "\"";
        if ((flags & 4) != 0)
            field << " BYTE_ORDER_LE=\"TRUE\"";
        if ((flags & 8) != 0)
        {
            field << " IS_KEY=\"TRUE\" PARAM_NUM=\"0\"";
            if (keyField < 0)
                keyField = i;
        }
        if ((flags & 16) != 0)
        {
            field << " IS_VALUE=\"TRUE\" VALUE_NUM_DEC=\"" << (settings >> 4) % 4 << "\"";
            if (valueField < 0)
                valueField = i;
        }
        if ((flags & 32) != 0)
            field << " CS_REQ=\"TRUE\"";
        if (type == 100)
            field << " CS_TYPE=\"" << (settings & 3) << "\"";
        if ((flags & 64) != 0)
            field << " VALIDATE=\"TRUE\" DEFINED_V=\"" << juce::String::toHexString (f + 2, 2) << "\"";
        if ((flags & 128) != 0)
            field << " IS_PROXY=\"TRUE\"><FIELD_PROXY ID=\"0\"></FIELD_PROXY></FIELD>";
        else
            field << "></FIELD>";
        fields << field;
    }
    juce::String proxy;
    if (keyField >= 0 && valueField >= 0)
        proxy << "<PROCESS_PROXY ID=\"2\" KEY_FIELDS=\"" << keyField << "\" VALUE_FIELD=\"" << valueField << "\"></PROCESS_PROXY>";
    const juce::String text = "<DEFINITION ID=\"2100000\" NAME=\"FUZZ\" TRANSPORT=\"0\" FRAME_TYPE=\"4\" PROCESS_MESSAGE_ID_LIST=\"1\">"
                              "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Channel\" DEFAULT=\"1\"></KEY_PARAM_ID>"
                              "<MSG ID=\"1\" NAME=\"In\" IN_OUT=\"1\">" + fields + proxy + "</MSG></DEFINITION>";
    auto element = juce::parseXML (text);
    if (element == nullptr)
        return nullptr;
    auto description = std::make_unique<VGenericProtocolDescription>();
    description->VloadXML (*element);
    used = 1 + (size_t) count * 4 + 1;
    return description;
}

void decodeWith (const VGenericProtocolDescription& protocol, const uint8_t* data, int length, bool proxiesRead)
{
    for (const auto* message : protocol.VgetProcessMessages())
    {
        VGenericMessage codec (message);
        const bool matches = codec.VinterpretMessageBuffer (data, length);

        int wire = 0;
        for (int i = 0; i < codec.VgetNumFields(); ++i)
            wire += codec.VgetFieldWireLength (i);
        VFUZZ_CHECK (wire <= length && codec.VgetValueTotal() <= VGenericMessage::bufferSize);

        if (! matches)
            continue;

        for (const auto* proxy : message->VgetProcessProxies())
        {
            VDSPGenericParameterID parameter;
            protocol.VinitializeDSPKeyAttributes (&parameter);
            juce::var value;
            const bool read = codec.VreadMessageProxyParam (proxy, &parameter, value);
            VFUZZ_CHECK (read || ! proxiesRead);
            parameter.VcomputeParameterKey();
        }
    }
}
} // namespace

VFUZZ_TARGET (generic_message_decoding) (const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 'D')
    {
        size_t used = 0;
        auto protocol = describedProtocol (data + 1, size - 1, used);
        if (protocol != nullptr)
            decodeWith (*protocol, data + 1 + used, (int) juce::jmin (size - 1 - used, (size_t) 4096), false);
        return 0;
    }

    const int length = (int) juce::jmin (size, (size_t) 4096);
    for (const auto& protocol : builtInProtocols())
        decodeWith (*protocol, data, length, true);
    return 0;
}
