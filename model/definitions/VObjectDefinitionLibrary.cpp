#include "model/definitions/VObjectDefinitionLibrary.h"

#include "core/VAppDataFolder.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDefinitionXml.h"

void VlogInvalidLibraryDefinition (const juce::String& libraryClassName)
{
    VUtility::VlogMessageString (1, libraryClassName + "->vloadComponentDefinition: Invalid definition detected!! Skipping definition!");
}

VObjectDefinitionLibrary::VObjectDefinitionLibrary() = default;

VObjectDefinitionLibrary::~VObjectDefinitionLibrary()
{
    vdeleteHeldDefinitions();
}

void VObjectDefinitionLibrary::vdeleteHeldDefinitions()
{
    for (juce::HashMap<int, VObjectDefinition*>::Iterator it (idMap); it.next();)
        delete it.getValue();
    idMap.clear();
    nameMap.clear();
}

void VObjectDefinitionLibrary::VclearLibrary()
{
    vdeleteHeldDefinitions();
    retired.clear();
}

bool VObjectDefinitionLibrary::vaddDefinition (std::unique_ptr<VObjectDefinition> definition)
{
    if (definition == nullptr)
    {
        VUtility::VlogMessage (1, "VObjectDefinitionLibrary::vaddDefinition: Null definition to add, skipping");
        return false;
    }

    const int definitionID = definition->VgetDefinitionID();
    if (idMap.contains (definitionID))
    {
        // The refused definition is freed here rather than leaked.
        VUtility::VlogMessageString (1, "VObjectDefinitionLibrary::vaddDefinition: try to add in duplicate definition id=" + juce::String (definitionID));
        return false;
    }

    auto* held = definition.release();
    idMap.set (definitionID, held);

    const auto nameKey = VgetNameKey (held->VgetName());
    if (nameMap.contains (nameKey))
        VUtility::VlogMessageString (1, "VObjectDefinitionLibrary::vaddDefinition: try to add in duplicate definition name=" + held->VgetName());
    else
        nameMap.set (nameKey, held);
    return true;
}

void VObjectDefinitionLibrary::vremoveDefinition (VObjectDefinition* definition)
{
    if (definition == nullptr)
    {
        VUtility::VlogMessage (1, "VObjectDefinitionLibrary::vremoveDefinition: Null definition to remove, skipping");
        return;
    }

    // Only a definition this library holds is retired; anything else is not ours to delete.
    const int definitionID = definition->VgetDefinitionID();
    if (idMap[definitionID] != definition)
        return;

    idMap.remove (definitionID);
    const auto nameKey = VgetNameKey (definition->VgetName());
    if (nameMap[nameKey] == definition)
        nameMap.remove (nameKey);
    retired.add (definition);
}

void VObjectDefinitionLibrary::vnoteNameChanged (VObjectDefinition* definition, const juce::String& oldName)
{
    if (definition == nullptr || oldName == definition->VgetName())
        return;

    const auto oldKey = VgetNameKey (oldName);
    if (nameMap[oldKey] == definition)
        nameMap.remove (oldKey);

    const auto newKey = VgetNameKey (definition->VgetName());
    if (! nameMap.contains (newKey))
        nameMap.set (newKey, definition);
}

VObjectDefinition* VObjectDefinitionLibrary::VgetDefinitionByID (int definitionID) const
{
    return idMap[definitionID];
}

VObjectDefinition* VObjectDefinitionLibrary::VgetDefinitionByName (const juce::String& name) const
{
    return nameMap[VgetNameKey (name)];
}

bool VObjectDefinitionLibrary::VhasDefinitionName (const juce::String& name) const
{
    return nameMap.contains (VgetNameKey (name));
}

bool VObjectDefinitionLibrary::VremoveDefinitionByID (int definitionID)
{
    auto* definition = idMap[definitionID];
    if (definition == nullptr)
        return false;
    vremoveDefinition (definition);
    return true;
}

bool VObjectDefinitionLibrary::VreplaceDefinition (int definitionID, std::unique_ptr<VObjectDefinition>& newDefinition)
{
    if (newDefinition == nullptr)
        return false;

    auto* nameOwner = VgetDefinitionByName (newDefinition->VgetName());
    if (nameOwner != nullptr && nameOwner->VgetDefinitionID() != definitionID)
        return false;

    if (auto* old = idMap[definitionID])
        vremoveDefinition (old);
    vaddDefinition (std::move (newDefinition));
    return true;
}

juce::Array<int> VObjectDefinitionLibrary::VgetDefinitionIDList() const
{
    juce::Array<int> list;
    for (juce::HashMap<int, VObjectDefinition*>::Iterator it (idMap); it.next();)
    {
        if (auto* definition = it.getValue())
        {
            list.add (definition->VgetDefinitionID());
        }
        else
        {
            VUtility::VlogMessage (1, "VObjectDeifnitionLibrary->VgetDefinitionIDList: Detected Null definition in hashmap");
            list.add (0);
        }
    }
    return list;
}

juce::StringArray VObjectDefinitionLibrary::VgetDefinitionDescriptionList() const
{
    juce::StringArray list;
    for (juce::HashMap<int, VObjectDefinition*>::Iterator it (idMap); it.next();)
    {
        if (auto* definition = it.getValue())
        {
            list.add (definition->VgetDescription());
        }
        else
        {
            VUtility::VlogMessage (1, "VObjectDeifnitionLibrary->VgetDefinitionDescriptionList: Detected Null definition in hashmap");
            list.add ({});
        }
    }
    return list;
}

bool VObjectDefinitionLibrary::VloadLibraryDocument (const juce::XmlElement& root)
{
    for (auto* library : root.getChildIterator())
    {
        if (! VDefinitionXml::VhasTag (*library, "LIBRARY"))
            continue;

        for (auto* element : library->getChildIterator())
        {
            if (! VDefinitionXml::VhasTag (*element, "DEFINITION"))
                continue;
            if (! vloadComponentDefinition (*element))
                return false;
        }
    }
    return true;
}

bool VObjectDefinitionLibrary::VloadLibraryConfigFile (const juce::String& fileName)
{
    juce::File file;
    if (fileName.startsWithChar ('/'))
        file = juce::File (fileName);
    else if (fileName.isNotEmpty())
        file = VAppDataFolder::VgetDataFolder().getChildFile ("ConfigXML").getChildFile (fileName);

    if (fileName.isEmpty() || ! file.existsAsFile())
    {
        VUtility::VlogMessageString (2, "VObjectDefinitionLibrary->VloadLibraryConfigFile: Config file not found. Skipping config file : " + fileName);
        return true;
    }

    if (VUtility::VreadXMLFileHeader (file) != 4)
        return false;

    juce::String parseError;
    auto root = VUtility::VparseXmlFile (file, &parseError);
    if (root == nullptr)
    {
        VUtility::VlogMessageString (1, "VObjectDefinitionLibrary->VloadLibraryConfigFile: Cannot Parse XML from file:" + fileName
                                            + " *** Error : " + parseError);
        return false;
    }

    if (! VDefinitionXml::VhasTag (*root, "PELORA"))
    {
        VUtility::VlogMessageString (2, "VObjectDefinitionLibrary->VloadLibraryConfigFile: Empty library, no definition found" + fileName);
        return true;
    }

    return VloadLibraryDocument (*root);
}

bool VObjectDefinitionLibrary::VloadLibraryXML (const juce::String& resourceName)
{
    int size = 0;
    const auto* data = static_cast<const char*> (VUtility::VgetEmbeddedResource (resourceName.toRawUTF8(), size));

    juce::String text;
    if (data != nullptr && size > 0)
    {
        // The resource is 8-bit text that may end in a zero byte.
        size_t length = 0;
        while (length < (size_t) size && data[length] != 0)
            ++length;
        text = juce::String::fromUTF8 (data, (int) length);
    }

    return VloadLibraryText (text, resourceName);
}

bool VObjectDefinitionLibrary::VloadLibraryText (const juce::String& text, const juce::String& resourceName)
{
    juce::String error;
    auto root = text.isEmpty() ? nullptr : VUtility::VparseXml (text, &error);
    if (root == nullptr)
    {
        if (text.isEmpty())
            error = "resource not found or empty";
        VUtility::VlogMessageString (1, "VObjectDeifnitionLibrary->VloadLibraryXML: Cannot Parse XML from resource:" + resourceName
                                            + " *** Error : " + error);
        return false;
    }

    if (! VDefinitionXml::VhasTag (*root, "PELORA"))
    {
        VUtility::VlogMessageString (2, "VObjectDeifnitionLibrary->VloadLibraryXML: Empty library, no definition found" + resourceName);
        return true;
    }

    return VloadLibraryDocument (*root);
}
