#pragma once

// Helpers of the generic-protocol service tests: protocol descriptions written as
// XML here, a listener that records what the service reports, and a service whose
// loop a test moves pass by pass on a clock of its own.
#include "devices/thirdparty/VGenericDSPService.h"
#include "net/VNetTestSupport.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDescription.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

namespace VGenericServiceTesting
{
/** A description from the attributes and children of its element. */
inline std::unique_ptr<VGenericProtocolDescription> protocol (const juce::String& attributes, const juce::String& children)
{
    auto description = std::make_unique<VGenericProtocolDescription>();
    if (auto element = juce::parseXML ("<DEFINITION " + attributes + ">" + children + "</DEFINITION>"))
        description->VloadXML (*element);
    return description;
}

/** A message of one fixed text and a CR. */
inline juce::String textMessage (int id, const char* text)
{
    return "<MSG ID=\"" + juce::String (id) + "\"><FIELD FIELD_D_TYPE=\"30\" DEFINED_V=\"" + text
           + "\"/><FIELD FIELD_D_TYPE=\"10\" DEFINED_V=\"13\"/></MSG>";
}

/** One start or periodic list: entries of message ID, period and start offset. */
inline juce::String outMessages (const char* tag, std::initializer_list<std::array<int, 3>> entries)
{
    juce::String text = "<" + juce::String (tag) + ">";
    for (const auto& e : entries)
        text << "<OUT_MESSAGE MESSAGE_ID=\"" << e[0] << "\" PERIODIC_TIME=\"" << e[1] << "\" MSG_START_OFFSET=\"" << e[2] << "\"/>";
    return text + "</" + tag + ">";
}

/** Key attribute 0 is a byte; message 10 is 'V', that key and a one-byte value,
    reported with a proxy created when needed. */
inline juce::String valueMessage (bool createProxy)
{
    return juce::String (R"(<KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" NAME="Channel" DEFAULT="1"/>)")
           + R"(<MSG ID="10"><FIELD FIELD_D_TYPE="10" DEFINED_V="86" VALIDATE="TRUE"/>)"
           + R"(<FIELD FIELD_D_TYPE="10"/><FIELD FIELD_D_TYPE="10"/>)"
           + "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\" CREATE_PROXY_IF_NEEDED=\""
           + (createProxy ? "TRUE" : "FALSE") + "\"/></MSG>";
}

/** The identifier the service reports for `valueMessage` with that key byte. */
inline std::unique_ptr<VDSPGenericParameterID> reportedIdentifier (const VGenericProtocolDescription& description,
                                                                   const juce::String& address, uint8_t key)
{
    auto identifier = std::make_unique<VDSPGenericParameterID>();
    description.VinitializeDSPKeyAttributes (identifier.get());
    identifier->VsetKeyAttributeUInt8 (0, key);
    identifier->VsetIPAddressText (address);
    identifier->VcomputeParameterKey();
    return identifier;
}

/** Records every report: the identifier's key and device, the value, the flag. */
class RecordingListener : public VGenericDSPServiceListener
{
public:
    struct Report
    {
        int64_t key;
        uint64_t device;
        juce::String address;
        juce::var value;
        uint8_t create;
    };

    void VDSPGenericDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value, uint8_t create) override
    {
        const juce::ScopedLock sl (lock);
        reports.push_back ({ identifier->VgetParameterKey(), identifier->VgetDevicePhysicalID(),
                             identifier->VgetIPAddressText(), value, create });
    }

    std::vector<Report> get() const
    {
        const juce::ScopedLock sl (lock);
        return reports;
    }

    size_t count() const { return get().size(); }

private:
    juce::CriticalSection lock;
    std::vector<Report> reports;
};

inline VGenericDSPService::Options manualOptions (std::shared_ptr<VManualClock> clock)
{
    VGenericDSPService::Options options;
    options.clock = clock;
    options.tcpTimings.connectTimeoutMs = 1000;
    options.tcpTimings.writeWaitMs = 1000;
    options.tcpTimings.replyWaitMs = 2000;
    options.tcpTimings.stopPassPauseMs = 20;
    return options;
}
} // namespace VGenericServiceTesting
