#pragma once

#include "support/VTestEnvironment.h"

#include "support/VLogCapture.h"
#include "model/definitions/VDefinitionLibraryManager.h"

/** Parses a fragment for a test; fails the test when it does not parse. */
inline std::unique_ptr<juce::XmlElement> VparseTestXml (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

/** A library document around the given `DEFINITION` elements. */
inline juce::String VlibraryDocument (const juce::String& definitions)
{
    return "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>" + definitions + "</LIBRARY></PELORA>";
}

/** A test on a fresh data folder with the shared manager emptied before and after. */
class VDefinitionTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        manager().VclearAllLibraries();
    }
    void TearDown() override
    {
        manager().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }
    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }
};
