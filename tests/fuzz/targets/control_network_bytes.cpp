// Bytes that control-logic network modules receive, and the byte-stream modules that
// consume them: a control schematic with a UDP input, a TCP server input and a TCP
// client output, each feeding byte-stream modules (extract, extract-variable, the
// comparing switch), compiled and run pass by pass with a manual clock. No module
// gets a socket: the ports are ones nothing can bind, and the bytes go to the
// modules' receive handlers as their transports would hand them over.
//
// After every pass each extract output holds the bytes from its From to its To index
// (both included, cut at the end) of what the UDP input passed on, and the variable
// extract's outputs are the consecutive fields of what the TCP client passed on (a
// fixed field the next width bytes, a variable one up to its terminator, which it
// leaves for the next field), each worked out here byte by byte from the settings of
// the input; and no receive queue outgrows its bound.
//
// Input: four setting bytes (the two extract channels' from and to), two of the
// comparing switch (its two channels' compare bytes) and two of the variable
// extract (variable flag and width of channel 0; terminator of channel 1, which is
// of variable length), then
// records: a kind byte (low two bits: 0 UDP datagram, 1 TCP server message, 2 TCP
// client reply, 3 a pass; bit 2 a pass after the block too) and, but for a pass, a
// length byte and the bytes.
#include "fuzz/VFuzzTarget.h"

#include "control/logic/VCTLByteStreamModules.h"
#include "control/logic/VCTLClock.h"
#include "control/logic/VCTLCompilableComponent.h"
#include "control/logic/VCTLNetworkModules.h"
#include "control/logic/VCTLProcessRunner.h"
#include "control/logic/VControlSchematicContainer.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t netByteSource = 899905, netByteSink = 899906, netNumberSink = 899904, netLogicSink = 899903;
constexpr int32_t netTcpIn = 800002, netUdpIn = 800003, netTcpOut = 800004;
constexpr int32_t netExtract = 800401, netSwitch = 800403, netExtractVariable = 800408;
constexpr uint8_t netWide = VCTLModuleComponent::moduleWideChannel;
/** A port no socket can take. */
constexpr int netNoPort = 70000;

void defineNetworkTestModule (int32_t type, const juce::String& name, const juce::String& children,
                              const juce::String& attributes)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::ctlLibrary);
    if (library.VgetDefinitionByID (type) != nullptr)
        return;
    auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (type) + "\" NAME=\"" + name + "\" " + attributes
                                   + ">" + children + "</DEFINITION>");
    auto definition = std::make_unique<VDSPModuleDefinition>();
    if (element == nullptr || definition->VloadXML (element.get()) != type || ! library.vaddDefinition (std::move (definition)))
        std::abort();
}

/** The built-in definitions, and the passive sources and sinks of byte streams,
    numbers and logic that every point of the modules under test is wired to. */
void loadNetworkDefinitions()
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (manager.VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetDefinitionByID (netUdpIn) == nullptr)
    {
        manager.VclearAllLibraries();
        manager.VloadAllDefinitions();
    }
    defineNetworkTestModule (netByteSource, "TBSRC__C", "<IO G_0_T_19_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
    defineNetworkTestModule (netByteSink, "TBSINK_C", "<IO G_0_T_19_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
    defineNetworkTestModule (netNumberSink, "TNSINK_C", "<IO G_0_T_18_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
    defineNetworkTestModule (netLogicSink, "TLSINK_C", "<IO G_0_T_17_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
}

struct NetworkSchematic
{
    std::unique_ptr<VControlSchematicContainer> schematic { dynamic_cast<VControlSchematicContainer*> (
        VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)) };
    int placed = 0;

    template <class Module>
    Module* place (Module* module, int groups)
    {
        if (module == nullptr)
            return nullptr;
        module->VsetName ("M" + juce::String (++placed));
        module->VsetPosition (placed * 10, 0);
        if (groups > 0)
        {
            module->VsetInputGroupCount (groups);
            module->VsetOutputGroupCount (groups);
        }
        module->VreConstructIOPointsFromDefinition();
        schematic->VaddChild (module);
        return module;
    }

    template <class Module>
    Module* add (int32_t type, int groups = 0)
    {
        return place (dynamic_cast<Module*> (VBaseObject::VcreateObject (type, schematic.get(), nullptr)), groups);
    }

    VCTLCompilableComponent* passive (int32_t type)
    {
        auto* module = new VCTLCompilableComponent();
        module->VsetObjectTypeID (type);
        module->VsetParent (schematic.get());
        module->VobjectInitialize();
        return place (module, 0);
    }

    static bool link (VCTLCompilableComponent* from, int o, VCTLCompilableComponent* to, int i)
    {
        auto* point = from != nullptr ? from->VgetOutputPoint (o) : nullptr;
        return point != nullptr && to != nullptr
               && point->VcreateNewOutputLink (from->VgetObjectID(), o, to->VgetObjectID(), i) != nullptr;
    }

    /** A sink on every output of the kinds given (0 byte stream, 1 number, 2 logic). */
    bool sinks (VCTLCompilableComponent* module, std::initializer_list<int> kinds)
    {
        int o = 0;
        for (const int kind : kinds)
            if (! link (module, o++, passive (kind == 0 ? netByteSink : kind == 1 ? netNumberSink : netLogicSink), 0))
                return false;
        return true;
    }

    static void setting (VCTLCompilableComponent& module, uint8_t channel, uint8_t parameter, const juce::var& value)
    {
        if (auto* list = module.VgetCurrentValueList())
            list->VsetValueByKeyParts (0, channel, 0, parameter, value);
    }
};

juce::var byteValue (uint8_t byte)
{
    return juce::MemoryBlock (&byte, 1);
}

using NetBytes = std::vector<uint8_t>;

NetBytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return NetBytes (data, data + block.getSize());
}

/** The bytes at the indices from `from` to `to`, both included, that the input has. */
NetBytes expectedRange (const NetBytes& input, int32_t from, int32_t to)
{
    NetBytes field;
    for (int64_t i = from; from >= 0 && i <= to && i < (int64_t) input.size(); ++i)
        field.push_back (input[(size_t) i]);
    return field;
}

/** One channel of the variable extract: fixed (`width` bytes) or up to `terminator`. */
struct NetField
{
    bool variable;
    int32_t width;
    uint8_t terminator;
};

/** The consecutive fields of the input, channel after channel. */
std::vector<NetBytes> expectedFields (const NetBytes& input, const std::vector<NetField>& fields)
{
    std::vector<NetBytes> out;
    size_t at = 0;
    for (const auto& field : fields)
    {
        NetBytes taken;
        if (field.variable)
            while (at < input.size() && input[at] != field.terminator)
                taken.push_back (input[at++]);
        else
            for (int32_t k = 0; k < field.width && at < input.size(); ++k)
                taken.push_back (input[at++]);
        out.push_back (taken);
    }
    return out;
}
} // namespace

VFUZZ_TARGET (control_network_bytes) (const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    loadNetworkDefinitions();

    NetworkSchematic s;
    if (s.schematic == nullptr)
        return 0;
    auto* udpIn = s.add<VCTLBUDPIN_CComponent> (netUdpIn);
    auto* tcpIn = s.add<VCTLBTCPIN_CComponent> (netTcpIn);
    auto* tcpOut = s.add<VCTLBTCPOUTCComponent> (netTcpOut);
    auto* extract = s.add<VCTLBEXTRA_CComponent> (netExtract, 2);
    auto* choose = s.add<VCTLBIF____CComponent> (netSwitch, 2);
    auto* variable = s.add<VCTLBEXVAR_CComponent> (netExtractVariable, 2);
    VFUZZ_CHECK (udpIn != nullptr && tcpIn != nullptr && tcpOut != nullptr && extract != nullptr && choose != nullptr
                 && variable != nullptr);

    VFUZZ_CHECK (s.link (s.passive (netByteSource), 0, tcpIn, 0) && s.link (s.passive (netByteSource), 0, tcpOut, 0));
    VFUZZ_CHECK (s.link (udpIn, 0, extract, 0) && s.link (tcpIn, 0, choose, 0) && s.link (tcpOut, 0, variable, 0));
    VFUZZ_CHECK (s.sinks (extract, { 0, 0 }) && s.sinks (choose, { 1, 2, 2 }) && s.sinks (variable, { 0, 0 }));
    // The TCP client's first output feeds the variable extract; its flags get sinks.
    VFUZZ_CHECK (s.link (tcpOut, 1, s.passive (netLogicSink), 0) && s.link (tcpOut, 2, s.passive (netLogicSink), 0));

    const int32_t from[2] = { (int8_t) data[0], (int8_t) data[2] }, to[2] = { (int8_t) data[1], (int8_t) data[3] };
    for (uint8_t c = 0; c < 2; ++c)
    {
        NetworkSchematic::setting (*extract, c, 2, from[c]);
        NetworkSchematic::setting (*extract, c, 3, to[c]);
        NetworkSchematic::setting (*choose, c, 3, byteValue (data[4 + c]));
    }
    NetworkSchematic::setting (*variable, 0, 2, (data[6] & 1) != 0);
    NetworkSchematic::setting (*variable, 0, 3, (int) (data[6] >> 1));
    NetworkSchematic::setting (*variable, 1, 2, true);
    NetworkSchematic::setting (*variable, 1, 4, (int) data[7]);
    const std::vector<NetField> fields { { (data[6] & 1) != 0, (int32_t) (data[6] >> 1), 0 }, { true, 1, data[7] } };
    NetworkSchematic::setting (*udpIn, netWide, 1, netNoPort);
    NetworkSchematic::setting (*tcpIn, netWide, 2, netNoPort);

    juce::String digest, messages;
    int level = 0;
    if (! s.schematic->VcompileControlSchematic (VFuzzTargets::VscratchFolder().getChildFile ("ctl.xml"), {}, {}, digest,
                                                 level, messages))
        return 0;

    VTCPServerTimings serverTimings;
    serverTimings.listenAttempts = 1;
    serverTimings.listenRetryPauseMs = 0;
    tcpIn->VsetServerTimings (serverTimings);

    auto clock = std::make_shared<VCTLManualClock>();
    VCTLProcessRunner runner (clock);
    juce::Array<VCTLModuleComponent*> modules;
    for (auto* module : s.schematic->VgetControlModules())
        modules.add (module);
    runner.Vstart (modules, s.schematic->VgetMaxIOBuffer());

    NetBytes lastUdp, lastTcp;
    int64_t now = 0;
    bool udpPassed = false, tcpPassed = false;
    auto outputOf = [&] (VCTLCompilableComponent* module, int output)
    {
        const auto* block = runner.VgetBuffers().VgetValue (module->VgetOutputBufferID (output)).getBinaryData();
        return block != nullptr ? bytesOf (*block) : NetBytes();
    };
    auto pass = [&]
    {
        const bool udpWaiting = udpIn->VgetQueuedCount() > 0;
        const bool tcpWaiting = tcpOut->VgetQueuedCount() > 0;
        runner.VrunCycle();
        // A pass takes one datagram (one reply); the extracts see it within the same pass.
        if (const auto* block = runner.VgetBuffers().VgetValue (udpIn->VgetOutputBufferID (0)).getBinaryData())
        {
            lastUdp = bytesOf (*block);
            udpPassed = udpPassed || udpWaiting;
        }
        if (const auto* block = runner.VgetBuffers().VgetValue (tcpOut->VgetOutputBufferID (0)).getBinaryData())
        {
            lastTcp = bytesOf (*block);
            tcpPassed = tcpPassed || tcpWaiting;
        }
        if (udpPassed)
            for (int c = 0; c < 2; ++c)
                VFUZZ_CHECK (outputOf (extract, c) == expectedRange (lastUdp, from[c], to[c]));
        if (tcpPassed)
        {
            const auto expected = expectedFields (lastTcp, fields);
            for (int c = 0; c < 2; ++c)
                VFUZZ_CHECK (outputOf (variable, c) == expected[(size_t) c]);
        }
        for (auto* network : { (VCTLNetworkModule*) udpIn, (VCTLNetworkModule*) tcpIn, (VCTLNetworkModule*) tcpOut })
            VFUZZ_CHECK (network->VgetQueuedCount() <= VCTLNetworkModule::maxQueuedBlocks);
        clock->VsetMilliseconds (now += 20);
    };

    for (size_t at = 8; at < size;)
    {
        const uint8_t kind = data[at++];
        if ((kind & 3) != 3)
        {
            // The declared length is read before the bytes left are counted: in one
            // call the two would be taken in an order the compiler picks.
            size_t length = 0;
            if (at < size)
            {
                const size_t declared = data[at++];
                length = juce::jmin (declared, size - at);
            }
            juce::MemoryBlock block (data + at, length);
            at += length;
            if ((kind & 3) == 0)
            {
                uint8_t result = 0;
                udpIn->VudpMessageHandler (block, (int) length, result, 0);
            }
            else if ((kind & 3) == 1)
            {
                juce::MemoryBlock reply;
                int replyLength = 0;
                bool close = false;
                tcpIn->VtcpMessageHandler (1, block, (int) length, reply, replyLength, close);
            }
            else
            {
                tcpOut->VgenericMessageReceivedHandler (0, "127.0.0.1", 9, static_cast<const uint8_t*> (block.getData()), (int) length);
            }
            if ((kind & 4) == 0)
                continue;
        }
        pass();
    }
    pass();
    runner.Vstop();
    return 0;
}
