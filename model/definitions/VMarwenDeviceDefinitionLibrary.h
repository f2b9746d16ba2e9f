#pragma once

#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VObjectDefinitionLibrary.h"

/**
    The first product line's device definitions, with the devices of other makers.
    Besides its two built-in files it takes device definitions out of Lua driver
    files: one element at a time from the official driver list, or every device
    definition of a cached driver file. A reload builds a new definition and
    exchanges it for the held one, which is retired: pointers held by devices or
    other threads stay valid and keep the values they had.
*/
class VMarwenDeviceDefinitionLibrary : public VObjectDefinitionLibrary
{
public:
    bool vloadComponentDefinition (const juce::XmlElement& element) override;

    /** Reloads the definition of the element's ID (a new object takes the held one's
        place), or adds a new one. Only
        Lua driver IDs (4000000 to 5999999) are taken; others are refused (logged). */
    bool VreloadComponentDefinition (const juce::XmlElement& element);

    /** Loads or reloads every device definition of a Lua driver file (`XML_TYPE` 15,
        `LIBRARY` / `DRIVER_DEF` / `DEFINITION`); true when all loaded. An element
        whose ID is not a Lua driver ID is skipped (logged) and makes the result false. */
    bool VreInstallLuaDriverDeviceXML (const juce::String& path);
};
