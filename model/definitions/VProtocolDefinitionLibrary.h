#pragma once

#include "model/definitions/VObjectDefinitionLibrary.h"

/**
    The library of generic protocol definitions as the definition manager and the
    project see it: the definitions, the registry of their names and the user file of
    the custom ones. The protocols define the library (`VGenericProtocolDefinitionLibrary`)
    and install its creator with the manager (`VregisterProtocolKinds`).

    Changed on the message thread (through the manager, under its write lock).
*/
class VProtocolDefinitionLibrary : public VObjectDefinitionLibrary
{
public:
    /** The registry's next variant of a name (the name itself when free). */
    virtual juce::String VgetNextName (const juce::String& name) const = 0;
    virtual bool VisNameRegistered (const juce::String& name) const = 0;

    /** Writes every custom protocol to the user file; false (logged) when any step
        fails, leaving the old file as it was. */
    virtual bool VupdateCustomGenericProtocolXML() = 0;

    /** The envelope header and "<LIBRARY>" of an export document. */
    virtual bool VexportGenericProtocolXMLHeader (juce::OutputStream* stream) const = 0;
    /** One protocol's `DEFINITION`; false for null or an unknown ID, true (nothing
        written) for a definition of another kind. */
    virtual bool VexportGenericProtocolXML (juce::OutputStream* stream, int protocolID) const = 0;
    /** "</LIBRARY>" and the envelope footer. */
    virtual bool VexportGenericProtocolXMLFooter (juce::OutputStream* stream) const = 0;
};
