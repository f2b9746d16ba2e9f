// scripts/check-floors.py on small trees made in a temporary folder: which includes
// it lets through, which it names (file and line), and what it makes of a bad floor
// list. The check runs before every build of the suite, so a fault here lets a ring
// of folders back in unnoticed.
#include "support/VScriptTrees.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Floors from the ground up: "low", then the peers "left" and "right", then one
// room of two folders, then "top".
const char* const floorList = "# ground first\n"
                              "low\n"
                              "left right\n"
                              "pair: pair/a pair/b\n"
                              "top\n";

/** A tree of files (path -> text) with the floor list, in a fresh folder. */
juce::File makeTree (const juce::File& parent, const std::map<juce::String, juce::String>& files,
                     const juce::String& floors = floorList)
{
    // The floor list always goes to cmake/floors.txt, the path the check names in its messages; a
    // test that needs it absent has to delete it afterwards.
    return VScriptTrees::VmakeTree (parent, { { "cmake/floors.txt", floors } }, files);
}

/** A tree and what the check must make of it. */
struct TreeCase
{
    // Printed with each failure, as the rows of a table share one assertion and could not be told
    // apart otherwise.
    const char* what;
    std::map<juce::String, juce::String> files;
    // 0 when the tree passes and 1 when the check names a fault in it; a floor list that cannot be
    // used gives 2 and has its own test.
    int exitCode;
    const char* reported;   // a line the output must hold (empty: no output at all)
};

/** Runs the check on each case's tree, each in a fresh folder below `parent`. */
template <size_t N>
void expectCases (const juce::File& parent, const TreeCase (&cases)[N])
{
    // Expectations rather than assertions are used in the loop, so one failing tree does not hide
    // the results of those after it.
    for (const auto& c : cases)
    {
        const auto run = VScriptTrees::VrunCheck ("check-floors.py", makeTree (parent, c.files));
        // The script's output goes into the message, since the exit code alone does not say which
        // file it complained about.
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        // A passing tree must print nothing at all, so an unexpected warning fails the case too.
        // For the others, the appended line break pins the end of the reported line: a message
        // that runs on past the expected text does not match.
        if (juce::String (c.reported).isEmpty())
            EXPECT_TRUE (run.output.isEmpty()) << c.what << "\n" << run.output;
        else
            EXPECT_TRUE (run.output.contains (juce::String (c.reported) + "\n")) << c.what << "\n" << run.output;
    }
}
} // namespace

// The temporary folder of the base class supplies configRoot(), below which the trees are built.
class VCheckFloorsTest : public VTempDataFolder {};

TEST_F (VCheckFloorsTest, NamesEachIncludeThatDoesNotRunDownWithFileAndLine)
{
    const juce::String base = "#pragma once\n";
    const TreeCase cases[] = {
        { "downward, same folder and unresolved includes pass",
          { { "low/VLow.h", base },
            { "left/VLeft.h", base + "#include \"low/VLow.h\"\n#include \"VLeftPart.h\"\n#include \"juce_core/juce_core.h\"\n" },
            { "left/VLeftPart.h", base },
            { "top/VTop.cpp", "#include \"left/VLeft.h\"\n#include \"pair/b/VB.h\"\n#include \"low/VLow.h\"\n" },
            { "pair/b/VB.h", base } },
          0, "" },
        { "an upward include is named with its line",
          { { "low/VLow.cpp", "// the bottom\n\n#include \"top/VTop.h\"\n" }, { "top/VTop.h", base } },
          1, "low/VLow.cpp:3: includes top/VTop.h (up, from low to top)" },
        { "an upward include in a header with blanks after the hash",
          { { "left/VLeft.h", base + "  #  include \"pair/a/VA.h\"\n" }, { "pair/a/VA.h", base } },
          1, "left/VLeft.h:2: includes pair/a/VA.h (up, from left to pair)" },
        { "peers on one floor do not include each other",
          { { "left/VLeft.c", "#include \"right/VRight.h\"\n" }, { "right/VRight.h", base } },
          1, "left/VLeft.c:1: includes right/VRight.h (sideways, from left to right)" },
        { "the folders of one room include each other both ways",
          { { "pair/a/VA.h", base + "#include \"pair/b/VB.h\"\n" }, { "pair/b/VB.h", base + "#include \"pair/a/VA.h\"\n" } },
          0, "" },
        { "commented-out includes do not count",
          { { "low/VLow.cpp", "// #include \"top/VTop.h\"\n/* old:\n#include \"top/VTop.h\"\n*/\nconst char* t = \"/*\";\n" },
            { "top/VTop.h", base } },
          0, "" },
        { "an include after a string holding a comment opener still counts",
          { { "low/VLow.cpp", "const char* t = \"/* not a comment\";\n#include \"top/VTop.h\"\n" }, { "top/VTop.h", base } },
          1, "low/VLow.cpp:2: includes top/VTop.h (up, from low to top)" },
        { "a relative include is resolved from the including file",
          { { "low/sub/VLow.cpp", "#include \"../../top/VTop.h\"\n" }, { "top/VTop.h", base } },
          1, "low/sub/VLow.cpp:1: includes top/VTop.h (up, from low to top)" },
        { "a source folder on no floor fails",
          { { "stray/VStray.cpp", "int stray;\n" } },
          1, "stray/VStray.cpp: its folder is on no floor of cmake/floors.txt" },
        { "the library never includes the tests",
          { { "top/VTop.cpp", "#include \"tests/support/VHelper.h\"\n" }, { "tests/support/VHelper.h", base } },
          1, "top/VTop.cpp:1: includes tests/support/VHelper.h (up, from top to tests)" },
        { "tests, benchmarks and tools are not checked",
          { { "tests/VLowTest.cpp", "#include \"low/VLow.h\"\n#include \"top/VTop.h\"\n" },
            { "bench/VBench.cpp", "#include \"top/VTop.h\"\n" },
            { "tools/VTool.cpp", "#include \"top/VTop.h\"\n" },
            { "low/VLow.h", base }, { "top/VTop.h", base } },
          0, "" },
        { "build folders are skipped",
          { { "build-x/CMakeCache.txt", "" }, { "build-x/low/VGenerated.cpp", "#include \"top/VTop.h\"\n" },
            { "top/VTop.h", base } },
          0, "" },
    };

    // The trees are made only here, one after the other; the table above is plain text until then.
    expectCases (configRoot(), cases);
}

TEST_F (VCheckFloorsTest, NamesEachBodyThatStandsAboveOrBesideTheHeaderOfItsClass)
{
    // A body that includes what its header's floor may not hides a ring of folders:
    // the header below promises a class that knows nothing above it.
    const juce::String lowClass = "#pragma once\nclass VLow\n{\npublic:\n    VLow();\n    void Vrun();\n    static int count;\n"
                                  "    struct Part { int x; };\n};\n";
    // A namespace gets its own sample because its functions can be defined inside a reopened
    // block, where the name stands without the "VLowTable::" prefix the check could look for.
    const juce::String lowNamespace = "#pragma once\nnamespace VLowTable\n{\nint Vsize() noexcept;\nconst char* Vname (int row);\n}\n";
    const juce::String body = "#include \"low/VLow.h\"\n\n";
    const TreeCase cases[] = {
        { "bodies on their headers' floors, in one room and of their own classes pass",
          { { "low/VLow.h", lowClass },
            { "low/VLow.cpp", body + "VLow::VLow() : part { 1 } {}\nvoid VLow::Vrun() {}\nint VLow::count = 0;\n" },
            { "low/VLowTable.h", lowNamespace },
            { "low/VLowTable.cpp", "namespace VLowTable\n{\nint Vsize() noexcept { return 1; }\n}\n"
                                   "const char* VLowTable::Vname (int) { return \"}\"; }\n" },
            { "pair/a/VA.h", "#pragma once\nclass VA { public: void Vgo(); };\n" },
            { "pair/b/VA.cpp", "#include \"pair/a/VA.h\"\nvoid VA::Vgo() {}\n" },
            { "top/VTop.cpp", body + "namespace\n{\nstruct VLow2 { void Vrun(); };\n}\n"
                              "void VLow2::Vrun() { VLow low; low.Vrun(); }\nstruct Row { void f(); };\nvoid Row::f() {}\n"
                              "int Vtop() { return VLow::count + VLowTable::Vsize(); }\n"
                              "juce::String VLowName() { return juce::String (VLowTable::Vname (0)); }\n" } },
          0, "" },
        { "a member function defined above its class's header is named with its line",
          { { "low/VLow.h", lowClass }, { "top/VLowBody.cpp", body + "// the run\n\nvoid VLow::Vrun()\n{\n}\n" } },
          1, "top/VLowBody.cpp:5: defines a member of VLow, declared in low/VLow.h (body above its header, from top to low)" },
        { "a constructor with its initialisers is a member",
          { { "low/VLow.h", lowClass }, { "top/VLowBody.cpp", body + "VLow::VLow()\n    : part { 1 }\n{\n}\n" } },
          1, "top/VLowBody.cpp:3: defines a member of VLow, declared in low/VLow.h (body above its header, from top to low)" },
        { "a static member is a member; a function returning a nested type is not",
          { { "low/VLow.h", lowClass },
            { "top/VLowBody.cpp", body + "VLow::Part vpart();\nint VLow::count = 3;\n" } },
          1, "top/VLowBody.cpp:4: defines a member of VLow, declared in low/VLow.h (body above its header, from top to low)" },
        { "a function of a namespace declared below, defined in its namespace block",
          { { "low/VLowTable.h", lowNamespace },
            { "top/VTable.cpp", "#include \"low/VLowTable.h\"\nnamespace VLowTable\n{\nint Vsize() noexcept\n{\n    return 2;\n}\n}\n" } },
          1, "top/VTable.cpp:4: defines VLowTable::Vsize, declared in low/VLowTable.h (body above its header, from top to low)" },
        { "a body beside its header, in a peer folder of one floor",
          { { "left/VLeft.h", "#pragma once\nclass VLeft { public: void Vgo(); };\n" },
            { "right/VLeft.cpp", "void VLeft::Vgo() {}\n" } },
          1, "right/VLeft.cpp:1: defines a member of VLeft, declared in left/VLeft.h (body beside its header, from right to left)" },
        { "a member named in a string or a comment is no body",
          { { "low/VLow.h", lowClass },
            { "top/VTop.cpp", "// void VLow::Vrun() {}\nconst char* text = \"void VLow::Vrun() {}\";\n"
                              "const char* raw = R\"x(void VLow::Vrun() { \")x\";\nint n = 1'000;\n" } },
          0, "" },
        { "the tests define what they like",
          { { "low/VLow.h", lowClass }, { "tests/VLowTest.cpp", "void VLow::Vrun() {}\n" } },
          0, "" },
    };

    // Every include in these trees points downward or stays within a room, so a reported fault
    // comes from where a body stands and not from the include rule.
    expectCases (configRoot(), cases);
}

// A list that cannot be used gives exit code 2, apart from the 1 for faults in the tree, so a
// caller can tell a check that could not run from one that found something.
TEST_F (VCheckFloorsTest, ABadFloorListStopsTheCheck)
{
    struct Case { const char* what; const char* floors; const char* reported; };
    const Case cases[] = {
        { "a folder on two floors", "low\nleft low\n", "low is on two floors" },
        { "a room without a name", ": low left\n", "a room needs a name" },
        { "a floor list without floors", "# nothing\n\n", "no floors" },
        { "tests placed on a floor", "low\ntests\n", "tests stands above every floor" },
    };
    for (const auto& c : cases)
    {
        // The tree's only file is a header without includes, so nothing but the floor list can
        // make the check stop.
        const auto root = makeTree (configRoot(), { { "low/VLow.h", "#pragma once\n" } }, c.floors);
        const auto run = VScriptTrees::VrunCheck ("check-floors.py", root);
        EXPECT_EQ (run.exitCode, 2) << c.what << "\n" << run.output;
        // Only part of the line is compared here, without its end, so the script may add details
        // such as a line number around these words.
        EXPECT_TRUE (run.output.contains (c.reported)) << c.what << "\n" << run.output;
    }

    const auto root = makeTree (configRoot(), {});
    // makeTree always writes a list, so the missing one is made by deleting it again. This differs
    // from the list without floors above, which can be read but holds nothing.
    root.getChildFile ("cmake/floors.txt").deleteFile();
    const auto run = VScriptTrees::VrunCheck ("check-floors.py", root);
    EXPECT_EQ (run.exitCode, 2) << run.output;
    // The check has to report the missing list in its own words; the exit code alone would not
    // tell this case from a list with a bad entry.
    EXPECT_TRUE (run.output.contains ("cannot read the floor list")) << run.output;
}
