/*
 * Keeps protocol definitions and the registry of their names in step, and writes protocols out as
 * XML. Adding, removing and clearing each change the base library and the registry under one write
 * lock. The user file is produced in a single call that streams the custom protocols into a
 * temporary file. An export is made in pieces instead: the caller writes the header, then each
 * protocol, then the footer, in that order and to the same stream.
 */
#include "protocols/VGenericProtocolDefinitionLibrary.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "protocols/VGenericProtocolDefinition.h"

namespace
{
const juce::String className ("VGenericProtocolDefinitionLibrary");

void logError (const char* operation, const char* text)
{
    VUtility::VlogMessageString (1, className + "::" + operation + ": " + text);
}

// The user file and the exports share these two tags, so both have the same envelope.
constexpr const char* libraryStart = "\n<LIBRARY>\n";
constexpr const char* libraryEnd = "\n</LIBRARY>\n";
} // namespace

//==============================================================================
bool VGenericProtocolDefinitionLibrary::vloadComponentDefinition (const juce::XmlElement& element)
{
    auto definition = std::make_unique<VGenericProtocolDefinition>();
    if (definition->VloadXML (&element) == 0)
    {
        VlogInvalidLibraryDefinition (className);
        return false;
    }
    vaddDefinition (std::move (definition));
    return true;
}

bool VGenericProtocolDefinitionLibrary::vaddDefinition (std::unique_ptr<VObjectDefinition> definition)
{
    // Held across both steps, so that VisNameRegistered and VgetNextName, which take the read
    // lock, cannot run between the library change and the name change.
    const juce::ScopedWriteLock sl (VgetLock());
    // Copied now because the pointer is empty after the move below.
    const auto name = definition != nullptr ? definition->VgetName() : juce::String();
    if (! VObjectDefinitionLibrary::vaddDefinition (std::move (definition)))
        return false;
    // Reached only when the library took the definition, so a refused one does not occupy its
    // name.
    names.VaddName (name);
    return true;
}

void VGenericProtocolDefinitionLibrary::vremoveDefinition (VObjectDefinition* definition)
{
    const juce::ScopedWriteLock sl (VgetLock());
    // The name has to be read first: the library owns the definition, and it may no longer exist
    // after the base call.
    if (definition != nullptr)
        names.VremoveName (definition->VgetName());
    VObjectDefinitionLibrary::vremoveDefinition (definition);
}

void VGenericProtocolDefinitionLibrary::VclearLibrary()
{
    const juce::ScopedWriteLock sl (VgetLock());
    VObjectDefinitionLibrary::VclearLibrary();
    names.Vclear();
}

//==============================================================================
juce::File VGenericProtocolDefinitionLibrary::VgetUserFile()
{
    return VAppDataFolder::VgetDataFolder().getChildFile ("ConfigXML").getChildFile (userFileName);
}

bool VGenericProtocolDefinitionLibrary::VupdateCustomGenericProtocolXML()
{
    return VupdateCustomGenericProtocolXML (VgetUserFile());
}

bool VGenericProtocolDefinitionLibrary::vwriteCustomProtocols (juce::OutputStream& stream) const
{
    static constexpr const char* operation = "VupdateCustomGenericProtocolXML";

    if (! (VUtility::VwriteXMLHeader (stream, 4) && VUtility::VwriteToStream (stream, libraryStart)))
    {
        logError (operation, "Error writing header");
        return false;
    }

    auto ids = VgetDefinitionIDList();
    // Sorts a local copy, so the file does not depend on the order in which protocols were added.
    ids.sort();
    for (int protocolID : ids)
    {
        auto* protocol = dynamic_cast<VGenericProtocolDefinition*> (VgetDefinitionByID (protocolID));
        // Built-in protocols are passed over here, whereas VexportGenericProtocolXML writes a
        // protocol of either kind.
        if (protocol == nullptr || ! protocol->VisCustom())
            continue;
        if (! protocol->VsaveXML (stream))
        {
            logError (operation, "Error writing protocol XML");
            return false;
        }
    }

    if (! VUtility::VwriteToStream (stream, libraryEnd))
    {
        logError (operation, "Error writing end tag");
        return false;
    }
    if (! VUtility::VwriteXMLFooter (stream))
    {
        logError (operation, "Error writing footer");
        return false;
    }
    return true;
}

bool VGenericProtocolDefinitionLibrary::VupdateCustomGenericProtocolXML (const juce::File& target)
{
    // The result is not checked: if the folder cannot be made, the temporary file cannot be opened
    // and that is logged below.
    target.getParentDirectory().createDirectory();

    // These two flags tell apart the places where the write can fail, since the helper returns
    // only one bool.
    bool opened = false;
    bool written = false;
    const bool ok = VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& stream)
    {
        opened = true;
        written = vwriteCustomProtocols (stream);
        return written;
    });

    // If the callback never ran, there was no stream. If it ran but failed, vwriteCustomProtocols
    // has already logged the reason, so nothing is added. If it succeeded and the result is still
    // false, replacing the target failed.
    if (! opened)
        logError ("VupdateCustomGenericProtocolXML", "Error creating temp file");
    else if (written && ! ok)
        logError ("VupdateCustomGenericProtocolXML", "Error copying temp file");
    return ok;
}

//==============================================================================
bool VGenericProtocolDefinitionLibrary::VexportGenericProtocolXMLHeader (juce::OutputStream* stream) const
{
    if (stream == nullptr)
        return false;
    if (VUtility::VwriteXMLHeader (*stream, 4) && VUtility::VwriteToStream (*stream, libraryStart))
        return true;
    logError ("VexportGenericProtocolXMLHeader", "Error writing header");
    return false;
}

bool VGenericProtocolDefinitionLibrary::VexportGenericProtocolXML (juce::OutputStream* stream, int protocolID) const
{
    if (stream == nullptr)
        return false;
    auto* definition = VgetDefinitionByID (protocolID);
    if (definition == nullptr)
        return false;
    auto* protocol = dynamic_cast<VGenericProtocolDefinition*> (definition);
    // A definition of another type counts as success with nothing written, while an unknown ID is
    // a failure.
    if (protocol == nullptr)
        return true;
    if (protocol->VsaveXML (*stream))
        return true;
    logError ("VexportGenericProtocolXML", "Error writing protocol XML");
    return false;
}

bool VGenericProtocolDefinitionLibrary::VexportGenericProtocolXMLFooter (juce::OutputStream* stream) const
{
    if (stream == nullptr)
        return false;
    if (! VUtility::VwriteToStream (*stream, libraryEnd))
    {
        logError ("VexportGenericProtocolXMLFooter", "Error writing end tag");
        return false;
    }
    if (! VUtility::VwriteXMLFooter (*stream))
    {
        logError ("VexportGenericProtocolXMLFooter", "Error writing footer");
        return false;
    }
    return true;
}
