/*
 * Loads device definitions into the library along two routes: a first load that adds, and a reload
 * that exchanges. The exchanging route is open only to IDs in the Lua driver range, so the
 * built-in definitions cannot be replaced through it. In both, a new object is filled from its XML
 * element first and handed to the base library only if its loader returned a non-zero ID, so a
 * refused element leaves the held definition in place. No lock is taken here; the base library
 * locks for each add or exchange.
 */
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDefinitionXml.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"

// True means that the element could be read. The result of vaddDefinition is not passed on, so a
// duplicate ID is logged and dropped there without stopping the document walk that called this.
bool VMarwenDeviceDefinitionLibrary::vloadComponentDefinition (const juce::XmlElement& element)
{
    auto definition = std::make_unique<VMarwenDeviceDefinition>();
    if (definition->VloadXML (&element) == 0)
    {
        VlogInvalidLibraryDefinition ("VMarwenDeviceDefinitionLibrary");
        return false;
    }
    vaddDefinition (std::move (definition));
    return true;
}

bool VMarwenDeviceDefinitionLibrary::VreloadComponentDefinition (const juce::XmlElement& element)
{
    // The ID is checked before a definition is built. A zero ID is refused without a log line, an
    // ID outside the driver range with one.
    const int definitionID = VDefinitionXml::VreadInt (element, "ID", 0);
    if (definitionID == 0)
        return false;
    if (! VLuaDeviceDriverDefinition::VisDriverID (definitionID))
    {
        VUtility::VlogMessageString (1, "VMarwenDeviceDefinitionLibrary::VreloadComponentDefinition: ID " + juce::String (definitionID)
                                            + " is not a Lua driver ID. Skipping definition!");
        return false;
    }

    // Readers may hold the definition now held: the reload builds a new one and
    // exchanges the two.
    auto definition = std::make_unique<VMarwenDeviceDefinition>();
    if (definition->VloadXML (&element) == 0)
    {
        VUtility::VlogMessage (1, "VMarwenDeviceDefinitionLibrary::VreloadComponentDefinition: Invalid definition detected!! Skipping definition!");
        return false;
    }
    vexchangeDefinition (std::move (definition));
    return true;
}

bool VMarwenDeviceDefinitionLibrary::VreInstallLuaDriverDeviceXML (const juce::String& path)
{
    // Driver paths may come from a Windows-made list; the name after the last
    // backslash (or slash) is what the messages show.
    auto fileName = path.fromLastOccurrenceOf ("\\", false, false);
    fileName = fileName.fromLastOccurrenceOf ("/", false, false);

    // Only an absolute path is turned into a File. Any other text gives an empty File, which does
    // not exist and so ends in the "not found" branch.
    const juce::File file (path.startsWithChar ('/') ? juce::File (path) : juce::File());
    if (path.isEmpty() || ! file.existsAsFile())
    {
        VUtility::VlogMessageString (1, "VMarwenDeviceDefinitionLibrary->VreInstallLuaDriverDeviceXML: Driver file not found. Skipping config file : " + fileName);
        return false;
    }

    // The type in the file's header is checked first, so a file of another kind is turned away
    // before the full parse.
    if (VUtility::VreadXMLFileHeader (file) != 15)
    {
        VUtility::VlogMessageString (1, "VMarwenDeviceDefinitionLibrary->VinstallLuaDriverDeviceXML: invalid XML Type detected in file:" + fileName);
        return false;
    }

    juce::String parseError;
    auto root = VUtility::VparseXmlFile (file, &parseError);
    if (root == nullptr)
    {
        VUtility::VlogMessageString (1, "VMarwenDeviceDefinitionLibrary->VreInstallLuaDriverDeviceXML: Cannot Parse XML from file:" + fileName
                                            + " *** Error : " + parseError);
        return false;
    }

    // A document with another root counts as holding nothing to load, which is not a failure.
    if (! VDefinitionXml::VhasTag (*root, "PELORA"))
    {
        VUtility::VlogMessageString (2, "VMarwenDeviceDefinitionLibrary->VinstallLuaDriverDeviceXML: Empty library, no definition found" + fileName);
        return true;
    }

    // Remembers a skipped element while the loop goes on. With IDs 4000001, 123 and 4000002 the
    // first and third are loaded and the result is false.
    bool allLoaded = true;
    for (auto* library : root->getChildIterator())
    {
        if (! VDefinitionXml::VhasTag (*library, "LIBRARY"))
            continue;
        for (auto* driver : library->getChildIterator())
        {
            if (! VDefinitionXml::VhasTag (*driver, "DRIVER_DEF"))
                continue;
            for (auto* element : driver->getChildIterator())
            {
                if (! VDefinitionXml::VhasTag (*element, "DEFINITION"))
                    continue;

                const int definitionID = VDefinitionXml::VreadInt (*element, "ID", 0);
                // Unlike an ID out of range, a zero ID ends the whole run. Definitions exchanged
                // earlier in the loop stay in the library.
                if (definitionID == 0)
                {
                    VUtility::VlogMessageString (1, "VMarwenDeviceDefinitionLibrary->VreInstallLuaDriverDeviceXML: Cannot obtain proper protocol ID for file : " + fileName);
                    return false;
                }
                if (! VLuaDeviceDriverDefinition::VisDriverID (definitionID))
                {
                    VUtility::VlogMessageString (1, "VMarwenDeviceDefinitionLibrary->VreInstallLuaDriverDeviceXML: ID " + juce::String (definitionID)
                                                        + " is not a Lua driver ID, definition skipped in file : " + fileName);
                    allLoaded = false;
                    continue;
                }

                auto definition = std::make_unique<VMarwenDeviceDefinition>();
                if (definition->VloadXML (element) == 0)
                {
                    VlogInvalidLibraryDefinition ("VMarwenDeviceDefinitionLibrary");
                    allLoaded = false;
                    continue;
                }
                // Each exchange stands alone, so another thread may see some definitions of the
                // file renewed and others not yet. If an ID occurs twice in the file, the later
                // element wins and the earlier object is retired.
                vexchangeDefinition (std::move (definition));
            }
        }
    }
    return allLoaded;
}
