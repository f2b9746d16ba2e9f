// One control schematic holding every built-in control-logic module kind, chained
// output 0 to input 0 wherever the kinds allow, compiled. What the compile writes
// (the schematic file and the netlist's "/CTL/..." segments) and what the modules
// report over a few passes are compared byte for byte with data/ files taken from
// the code as it stood before the module classes were reshaped; run with
// PELORA_UPDATE_GOLDEN set to write them anew.
#include "VCTLTestSupport.h"

#include "support/VTestFiles.h"

#include <algorithm>

namespace
{
juce::File allKindsDataFolder()
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/control/logic/data");
}

/** Kinds that open sockets or start a script: compiled with the rest, left out of the run. */
bool reachesOutside (int32_t type)
{
    return (type >= 800002 && type <= 800005) || type == 800007 || type == 800800;
}
} // namespace

class VCTLAllKindsNetlistTest : public VCTLTest
{
protected:
    /** The built-in control kinds whose factory row creates a control module. */
    juce::Array<int> controlKinds()
    {
        auto ids = manager().VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetDefinitionIDList();
        std::sort (ids.begin(), ids.end());
        juce::Array<int> kinds;
        for (int id : ids)
        {
            std::unique_ptr<VBaseObject> probe (VBaseObject::VcreateObject (id, nullptr, nullptr));
            if (dynamic_cast<VCTLCompilableComponent*> (probe.get()) != nullptr)
                kinds.add (id);
        }
        return kinds;
    }

    /** Every kind placed (repeatable groups of two where a kind has them) and chained. */
    void placeEveryKind (bool withOutsideKinds)
    {
        VCTLCompilableComponent* previous = nullptr;
        int placed = 0;
        for (int type : controlKinds())
        {
            if (! withOutsideKinds && reachesOutside (type))
                continue;
            auto* module = addModule (type, "K" + juce::String (type), 0, 0, 120 * (placed % 10), 80 * (placed / 10));
            ASSERT_NE (module, nullptr) << type;
            ++placed;
            if (previous != nullptr && previous->VgetOutputCount() > 0 && module->VgetInputCount() > 0)
                link (previous, 0, module, 0); // refused where the point kinds differ
            previous = module;
        }
        EXPECT_GT (placed, 50);
    }

    static void checkGolden (const juce::String& name, const void* data, size_t size)
    {
        const auto file = allKindsDataFolder().getChildFile (name);
        if (juce::SystemStats::getEnvironmentVariable ("PELORA_UPDATE_GOLDEN", {}).isNotEmpty())
            ASSERT_TRUE (VTestFiles::Vwrite (file, data, size));
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected)) << file.getFullPathName();
        const juce::MemoryBlock actual (data, size);
        EXPECT_TRUE (expected == actual) << name << " differs from its golden file:\n"
                                         << juce::String::fromUTF8 ((const char*) data, (int) size);
    }
};

TEST_F (VCTLAllKindsNetlistTest, CompiledSchematicAndNetlistOfEveryKindStayByteForByte)
{
    placeEveryKind (true);
    ASSERT_TRUE (compile()) << messageText;

    auto netlist = makeNetlist();
    uint32_t parameters = 0, meters = 0;
    ASSERT_TRUE (schematic->VgenerateNetlistParam (parameters, meters, netlist.get(), messageLevel, messageText))
        << messageText;

    juce::MemoryBlock schematicFile;
    ASSERT_TRUE (compiledFile.loadFileAsData (schematicFile));
    checkGolden ("all-kinds-schematic.xml", schematicFile.getData(), schematicFile.getSize());

    const auto text = parameterText (*netlist) + "\ncounts " + std::to_string (parameters) + " " + std::to_string (meters) + "\n";
    checkGolden ("all-kinds-netlist.bin", text.data(), text.size());
}

TEST_F (VCTLAllKindsNetlistTest, ReportsOfEveryKindOverItsFirstPassesStayByteForByte)
{
    placeEveryKind (false);
    ASSERT_TRUE (compile()) << messageText;
    run();

    juce::String reports;
    for (int64_t at : { 0, 0, 1000, 5000 })
    {
        clock->VsetMilliseconds (at);
        reports << "pass at " << juce::String (at) << "\n";
        for (const auto& change : runner->VrunCycle())
            reports << change.path << " = " << change.text << "\n";
    }
    const auto bytes = reports.toStdString();
    checkGolden ("all-kinds-reports.txt", bytes.data(), bytes.size());
}
