#pragma once

#include "support/VTestEnvironment.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VAppDataFolder.h"
#include "model/definitions/VDefinitionLibraryManager.h"

/** Turns the log on (debug level) in the test's fresh data folder and reads it back. */
class VLogCapture
{
public:
    VLogCapture()
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().VsetLogToFile (true);
        VSystemSettings::get().VsetLogLevel (4);
        VUtility::VresetLogForTests();
        VUtility::VgetLogFile().deleteFile();
    }

    ~VLogCapture() { VSystemSettings::get().VsetLogToFile (false); }

    juce::String text() const { return VUtility::VgetLogFile().loadFileAsString(); }
    bool contains (const juce::String& s) const { return text().contains (s); }
    int count (const juce::String& s) const
    {
        int n = 0;
        for (auto& line : juce::StringArray::fromLines (text()))
            if (line.contains (s))
                ++n;
        return n;
    }
    bool hasErrorLine() const { return text().contains ("*ERROR  *"); }
    void clear() { VUtility::VgetLogFile().deleteFile(); }
};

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
