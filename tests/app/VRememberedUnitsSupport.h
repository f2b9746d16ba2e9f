#pragma once

// A site's "Devices.xml" of first-line MDSP-816 units without confirmed marks, more
// than a start brings back, and a project whose processors are bound to units of it.
#include "app/Console.h"
#include "app/VSimulatedUnitSupport.h"
#include "core/VAppDataFolder.h"
#include "core/VXmlEnvelope.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestFiles.h"

#include <gtest/gtest.h>
#include <vector>

namespace VConsoleTesting
{
constexpr uint64_t firstListedUnitID = 0x0050C2C00000ull;

/** Writes the data folder's "Devices.xml": units 1 to `count` (IDs from
    `firstListedUnitID` + 1), each with `attributes` after its address; without any,
    unmarked, as an older build wrote them. */
inline void VwriteUnitList (int count, const juce::String& attributes = {})
{
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, VPhysicalDeviceManager::deviceListXMLType);
    xml << "\n<DEVICES>";
    for (int n = 1; n <= count; ++n)
        xml << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) (firstListedUnitID + (uint64_t) n)) << "\" NAME=\"Unit " << n
            << "\" MODEL_NAME=\"MDSP-816\" IP=\"127.0.0.2\"" << (attributes.isEmpty() ? "" : " ") << attributes << "></DEVICE_MARWEN>";
    xml << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto list = VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml");
    list.deleteFile();
    juce::FileOutputStream out (list);
    ASSERT_TRUE (out.openedOk());
    out.write (xml.getData(), xml.getDataSize());
}

/** The entries of the data folder's "Devices.xml". */
inline int VcountListedUnits()
{
    const auto text = VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml").loadFileAsString();
    int entries = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        entries += line.startsWith ("<DEVICE_MARWEN") ? 1 : 0;
    return entries;
}

/** Saves a project of one MDSP-816 processor per ID of `bound` to `file`, made in a
    running Console with units 1, 2, ... of the list (which the start brought back) and
    then bound in the file to the IDs wanted; the project is closed again. */
inline void VwriteProjectBoundTo (Console& started, VScriptedPromptService& prompts, const juce::File& file,
                                  const std::vector<uint64_t>& bound)
{
    ASSERT_TRUE (started.VnewEmptyProject());
    for (size_t n = 1; n <= bound.size(); ++n)
    {
        auto* dsp = VaddEmptyProcessor (*started.VgetProject());
        ASSERT_NE (dsp, nullptr);
        ASSERT_TRUE (dsp->VattachPhysicalDevice (firstListedUnitID + n));
    }
    prompts.VqueueFileAnswer (file);
    ASSERT_TRUE (started.VsaveProjectAs());
    ASSERT_TRUE (started.VcloseProject());
    auto text = file.loadFileAsString();
    for (size_t n = 1; n <= bound.size(); ++n)
    {
        const auto from = "MAPPED_DEVICE_ID=\"" + juce::String ((juce::int64) (firstListedUnitID + n)) + "\"";
        ASSERT_TRUE (text.contains (from));
        text = text.replace (from, "MAPPED_DEVICE_ID=\"" + juce::String ((juce::int64) bound[n - 1]) + "\"");
    }
    ASSERT_TRUE (VTestFiles::VwriteText (file, text, "\n"));
}

/** The IDs of the physical devices the project's processors are bound to, in order. */
inline std::vector<uint64_t> VboundUnitsOf (const VProjectContainer& project)
{
    std::vector<uint64_t> mapped;
    for (int i = 0; i < project.VgetChildCount(); ++i)
        if (auto* dsp = dynamic_cast<VMarwenDSPDevice*> (project.VgetChild (i)))
            if (dsp->VisBoundToPhysicalDevice())
                mapped.push_back (dsp->VgetPhysicalDeviceID());
    return mapped;
}
} // namespace VConsoleTesting
