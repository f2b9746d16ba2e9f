#pragma once

#include "model/ids/VUniqueName.h"
#include "model/definitions/VObjectDefinitionLibrary.h"

/**
    The library of generic protocol definitions: the built-in protocols and the
    user's own, which it writes to the user file "CustomGenericProtocolConf.xml" in
    "ConfigXML" of the data folder. A name registry (names compared without regard to
    case) proposes free names for new protocols.

    Changed on the message thread (through the manager, under its write lock).
*/
class VGenericProtocolDefinitionLibrary : public VObjectDefinitionLibrary
{
public:
    static constexpr const char* userFileName = "CustomGenericProtocolConf.xml";

    VGenericProtocolDefinitionLibrary() = default;

    bool vloadComponentDefinition (const juce::XmlElement& element) override;
    bool vaddDefinition (std::unique_ptr<VObjectDefinition> definition) override;
    void vremoveDefinition (VObjectDefinition* definition) override;
    void VclearLibrary() override;

    //==============================================================================
    /** The registry's next variant of a name (the name itself when free). */
    juce::String VgetNextName (const juce::String& name) const
    {
        const juce::ScopedReadLock sl (VgetLock());
        return names.VgetNextName (name);
    }
    bool VisNameRegistered (const juce::String& name) const
    {
        const juce::ScopedReadLock sl (VgetLock());
        return names.VhasName (name);
    }

    //==============================================================================
    /** Writes every custom protocol, in ID order, to the user file through a
        temporary file that then replaces it; false (logged) when any step fails,
        leaving the old file as it was. */
    bool VupdateCustomGenericProtocolXML();
    /** The same into a given file. */
    bool VupdateCustomGenericProtocolXML (const juce::File& target);
    /** The user file in the data folder. */
    static juce::File VgetUserFile();

    /** The envelope header and "<LIBRARY>" of an export document. */
    bool VexportGenericProtocolXMLHeader (juce::OutputStream* stream) const;
    /** One protocol's `DEFINITION`; false for null or an unknown ID, true (nothing
        written) for a definition of another kind. */
    bool VexportGenericProtocolXML (juce::OutputStream* stream, int protocolID) const;
    /** "</LIBRARY>" and the envelope footer. */
    bool VexportGenericProtocolXMLFooter (juce::OutputStream* stream) const;

private:
    VUniqueName names;

    bool vwriteCustomProtocols (juce::OutputStream& stream) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericProtocolDefinitionLibrary)
};
