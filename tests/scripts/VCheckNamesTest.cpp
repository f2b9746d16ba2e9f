// scripts/check-names.py: every caption, message and tooltip number the sources hand
// to a look-up has a text, and every picture they or the built-in data name is
// shipped. Run on the real tree (a missing text fails the suite) and on small trees
// that show each way a number reaches a look-up.
#include "support/VScriptTrees.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Column position decides the language of a text: in a row split at tabs, field 0 is the number,
// field 1 English and field 4 German.
const char* const tableHead = "# number\tEnglish\tSimplified Chinese\tTraditional Chinese\tGerman\tItalian\tFrench\tSpanish\n";

/** A tree with the three tables (captions 1 and 2, caption 3 in German only, message 1,
    tooltip 1), one shipped picture and the given files. */
juce::File makeNamesTree (const juce::File& parent, const std::map<juce::String, juce::String>& files)
{
    // Row "3\t\t\t\tDrei" leaves fields 1 to 3 empty, so caption 3 exists in German alone; rows 1
    // and 2 simply stop after English. The cases below count on exactly these numbers, so a row
    // added here can turn an expected fault into a pass.
    return VScriptTrees::VmakeTree (parent,
                                    { { "texts/data/captions.tsv", juce::String (tableHead) + "1\tOne\n2\tTwo\n3\t\t\t\tDrei\n" },
                                      { "texts/data/messages.tsv", juce::String (tableHead) + "1\tA message\n" },
                                      { "texts/data/tooltips.tsv", juce::String (tableHead) + "1\tA tooltip\n" },
                                      { "resources/views/Shipped.png", "png" } },
                                    files);
}
} // namespace

class VCheckNamesTest : public VTempDataFolder {};

// Needs no temporary tree: the check reads the source folder itself, so the outcome changes with
// the sources, the tables and the pictures.
TEST_F (VCheckNamesTest, EveryTextAndPictureTheProgramNamesExists)
{
    const auto run = VScriptTrees::VrunCheck ("check-names.py", juce::File (PELORA_SOURCE_DIR));
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // A passing run prints nothing at all, unlike check-links.py with its closing summary, so a
    // stray line of output fails here even when the exit code is 0.
    EXPECT_EQ (run.output, "");
}

// Each case holds at most one faulty number, often beside good ones: in `b ? 2 : 5` caption 2 has
// a text, so only 5 may be named. For constants, arrays and locals the expected line is that of
// the look-up; for wrappers, lambdas and setters it is that of the call which passes the number,
// since the look-up inside them sees only a parameter or a field.
TEST_F (VCheckNamesTest, FindsTheNumberWhicheverWayItReachesTheLookUp)
{
    struct Case
    {
        const char* what;
        juce::String source;
        // The path is relative to the tree's root, and the wording counts too: tooltip 238 "has no
        // row", while tooltip 2 "has no text in any language".
        const char* reported;   // the fault line (empty: none)
    };
    const juce::String head = "#include \"texts/VTextTables.h\"\n";
    const Case cases[] = {
        { "a literal", head + "void f()\n{\n    VUtility::VgetCaptionText (9);\n}\n", "ui/VA.cpp:4: caption 9 has no text in any language" },
        { "a literal beyond the table", head + "void f() { VUtility::VgetTooltipText (238); }\n", "ui/VA.cpp:2: tooltip 238 has no row" },
        { "a text in one language only is enough", head + "void f() { VUtility::VgetCaptionText (3); }\n", "" },
        { "a named constant", head + "namespace { constexpr int importCaption = 7; }\nvoid f() { VUtility::VgetCaptionText (importCaption); }\n",
          "ui/VA.cpp:3: caption 7 has no text in any language" },
        { "the second of two declarators", head + "constexpr int a = 1, b = 8;\nvoid f() { VUtility::VgetMessageText (b); }\n",
          "ui/VA.cpp:3: message 8 has no text in any language" },
        { "an enumerator counted on from the one before", head + "enum Caption { first = 1, second, third, fourth };\n"
                                                                 "void f() { VUtility::VgetCaptionText (fourth); }\n",
          "ui/VA.cpp:3: caption 4 has no text in any language" },
        { "both arms of a condition", head + "void f (bool b) { VUtility::VgetCaptionText (b ? 2 : 5); }\n",
          "ui/VA.cpp:2: caption 5 has no text in any language" },
        { "an array of numbers", head + "const int captions[] = { 1, 2, 6 };\nvoid f (int i) { VUtility::VgetCaptionText (captions[i]); }\n",
          "ui/VA.cpp:3: caption 6 has no text in any language" },
        { "a local set once", head + "void f (bool b)\n{\n    const int number = b ? 1 : 12;\n    VUtility::VgetMessageText (number);\n}\n",
          "ui/VA.cpp:5: message 12 has no text in any language" },
        { "a wrapper function, called in its own file", head + "juce::String caption (int number)\n{\n    return VUtility::VgetCaptionText (number);\n}\n"
                                                               "void g() { caption (2); caption (11); }\n",
          "ui/VA.cpp:6: caption 11 has no text in any language" },
        { "a named lambda", head + "void g()\n{\n    auto tip = [] (int n) { return VUtility::VgetTooltipText (n); };\n    tip (1);\n    tip (2);\n}\n",
          "ui/VA.cpp:6: tooltip 2 has no text in any language" },
        { "a wrapper's wrapper", head + "juce::String caption (int number) { return VUtility::VgetCaptionText (number); }\n"
                                        "juce::String titled (const char* s, int number) { return s + caption (number); }\n"
                                        "void g() { titled (\"x\", 14); }\n",
          "ui/VA.cpp:4: caption 14 has no text in any language" },
        { "a setter that stores the number for a later look-up",
          head + "class VItem\n{\npublic:\n    void VsetTooltipNumber (int number) { tooltipNumber = number; }\n"
                 "    juce::String tip() { return VUtility::VgetTooltipText (tooltipNumber); }\n    int tooltipNumber = 1;\n};\n"
                 "void g (VItem& item) { item.VsetTooltipNumber (15); }\n",
          "ui/VA.cpp:9: tooltip 15 has no text in any language" },
        { "a number computed at run time is left to the test run", head + "void f (int i) { VUtility::VgetCaptionText (i + 40); }\n", "" },
    };
    for (const auto& c : cases)
    {
        // The expectations below don't stop the loop, so a failure needs the case's name to be
        // told from the others.
        SCOPED_TRACE (c.what);
        const auto root = makeNamesTree (configRoot(), { { "ui/VA.cpp", c.source } });
        const auto run = VScriptTrees::VrunCheck ("check-names.py", root);
        const juce::String expected = c.reported;
        EXPECT_EQ (run.exitCode, expected.isEmpty() ? 0 : 1) << run.output;
        // Compares the whole output, not a part of it: a second fault, or a good number reported
        // as well, fails the case. Only the trailing line break is dropped.
        EXPECT_EQ (run.output.trimEnd(), expected);
    }
}

// Both spellings of a picture count as one name: "Missing.png" is reported as "Missing_png", and
// the shipped file satisfies "Shipped_png" in the source as well as "Shipped.png" in the XML.
TEST_F (VCheckNamesTest, NamesEveryPictureTheSourcesOrTheDataNameAndDoNotShip)
{
    const auto root = makeNamesTree (configRoot(), {
        { "ui/VB.cpp", "const char* const pictures[] = { \"Shipped_png\", \"WebHome_png\" };\n"
                       "auto a = VUtility::VgetEmbeddedImage (\"Missing.png\");\n" },
        { "resources/definitions/Devices.xml", "<LIBRARY>\n  <DEFINITION ID=\"1\" IMAGE=\"Shipped.png\"/>\n"
                                               "  <DEFINITION ID=\"2\" IMAGE=\"dev_gone.png\"/>\n</LIBRARY>\n" },
    });
    const auto run = VScriptTrees::VrunCheck ("check-names.py", root);
    EXPECT_EQ (run.exitCode, 1);
    // The order is part of the expectation: the data file comes before the source, and the
    // source's faults follow by line.
    EXPECT_EQ (run.output.trimEnd(), "resources/definitions/Devices.xml:3: picture \"dev_gone_png\" is not shipped under resources/\n"
                                     "ui/VB.cpp:1: picture \"WebHome_png\" is not shipped under resources/\n"
                                     "ui/VB.cpp:2: picture \"Missing_png\" is not shipped under resources/");
}
