// The decoder of user-defined protocol messages, fed what a device might send: the
// bytes go to every incoming message of the built-in protocols in turn and, where
// they match, every process proxy of the message is evaluated into a fresh parameter.
// The target stops when a decoding claims more bytes than it was given or more
// value bytes than the value area holds.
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
} // namespace

VFUZZ_TARGET (generic_message_decoding) (const uint8_t* data, size_t size)
{
    const int length = (int) juce::jmin (size, (size_t) 4096);

    for (const auto& protocol : builtInProtocols())
    {
        for (const auto* message : protocol->VgetProcessMessages())
        {
            VGenericMessage codec (message);
            const bool matches = codec.VinterpretMessageBuffer (data, length);

            int wire = 0;
            for (int i = 0; i < codec.VgetNumFields(); ++i)
                wire += codec.VgetFieldWireLength (i);
            if (wire > length || codec.VgetValueTotal() > VGenericMessage::bufferSize)
                std::abort();

            if (! matches)
                continue;

            for (const auto* proxy : message->VgetProcessProxies())
            {
                VDSPGenericParameterID parameter;
                protocol->VinitializeDSPKeyAttributes (&parameter);
                juce::var value;
                if (! codec.VreadMessageProxyParam (proxy, &parameter, value))
                    std::abort();
                parameter.VcomputeParameterKey();
            }
        }
    }
    return 0;
}
