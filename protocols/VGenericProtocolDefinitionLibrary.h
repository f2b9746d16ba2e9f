#pragma once

#include "model/ids/VUniqueName.h"
#include "model/definitions/VProtocolDefinitionLibrary.h"

/**
    The library of generic protocol definitions: the built-in protocols and the
    user's own, which it writes to the user file "CustomGenericProtocolConf.xml" in
    "ConfigXML" of the data folder. A name registry (names compared without regard to
    case) proposes free names for new protocols.

    Changed on the message thread (through the manager, under its write lock).
*/
class VGenericProtocolDefinitionLibrary : public VProtocolDefinitionLibrary
{
public:
    static constexpr const char* userFileName = "CustomGenericProtocolConf.xml";

    VGenericProtocolDefinitionLibrary() = default;

    bool vloadComponentDefinition (const juce::XmlElement& element) override;
    bool vaddDefinition (std::unique_ptr<VObjectDefinition> definition) override;
    void vremoveDefinition (VObjectDefinition* definition) override;
    void VclearLibrary() override;

    //==============================================================================
    juce::String VgetNextName (const juce::String& name) const override
    {
        const juce::ScopedReadLock sl (VgetLock());
        return names.VgetNextName (name);
    }
    bool VisNameRegistered (const juce::String& name) const override
    {
        const juce::ScopedReadLock sl (VgetLock());
        return names.VhasName (name);
    }

    //==============================================================================
    /** Writes every custom protocol, in ID order, to the user file through a
        temporary file that then replaces it; false (logged) when any step fails,
        leaving the old file as it was. */
    bool VupdateCustomGenericProtocolXML() override;
    /** The same into a given file. */
    bool VupdateCustomGenericProtocolXML (const juce::File& target);
    /** The user file in the data folder. */
    static juce::File VgetUserFile();

    bool VexportGenericProtocolXMLHeader (juce::OutputStream* stream) const override;
    bool VexportGenericProtocolXML (juce::OutputStream* stream, int protocolID) const override;
    bool VexportGenericProtocolXMLFooter (juce::OutputStream* stream) const override;

private:
    VUniqueName names;

    bool vwriteCustomProtocols (juce::OutputStream& stream) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericProtocolDefinitionLibrary)
};
