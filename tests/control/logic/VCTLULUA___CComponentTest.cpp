/*
 * Checks the Lua module from its pins to its script and on to the parameter store file. Most cases
 * build a wired module with rigLua, set input cells, run a pass and compare the module's reports,
 * as lines such as "9/255/0/2=ok", and its output cells with what they expect. Scripts run in one
 * Lua state shared by the modules, with limits and a store that outlive a single rig, so the
 * fixture resets these around each test, and the runner goes before the state. Other cases use the
 * store directly or change the point counts without running anything.
 */
#include "VCTLModuleRunTest.h"
#include "support/VTestFiles.h"

#include "control/logic/VCTLLuaParameterStore.h"
#include "control/logic/VCTLLuaRuntime.h"
#include "control/logic/VCTLULUA___CComponent.h"
#include "core/VSystemSettings.h"
#include "core/VUTF8.h"
#include "model/object/VObjectPropertyTable.h"

namespace
{
constexpr int32_t luaModuleType = 800800;
constexpr int B = VCTLModuleComponent::byteStreamPointKind;

juce::MemoryBlock bytesOf (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}
} // namespace

/**
    The Lua module wired like the other modules' run tests: a source on every input
    and a sink on every output (byte streams too), compiled and started. Every case
    starts with a fresh shared Lua state and store in the test's data folder.
*/
class VCTLULUA___CComponentTest : public VCTLModuleRunTest
{
protected:
    static constexpr int32_t byteSource = 899905, byteSink = 899906;

    void SetUp() override
    {
        VCTLModuleRunTest::SetUp();
        define (byteSource, "TBSRC__C", "<IO G_0_T_19_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (byteSink, "TBSINK_C", "<IO G_0_T_19_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
        // Limits and the Lua state are static and would carry over from the test before. Deleting
        // the instance also drops the store it holds in memory, so the next one starts from this
        // test's own data folder.
        VCTLLuaRuntime::VsetLimits (VLuaSandbox::Limits());
        VCTLLuaRuntime::VdeleteInstance();
    }

    void TearDown() override
    {
        // The runner goes first, since its modules run their scripts in the shared state deleted
        // next. The default budget is put back for tests that run afterwards in the same process.
        // The base class tears down the data folder, so it comes last.
        runner.reset();
        VCTLLuaRuntime::VdeleteInstance();
        VLuaSandbox::Limits limits;
        limits.budgetMs = VCTLLuaRuntime::defaultBudgetMs;
        VCTLLuaRuntime::VsetLimits (limits);
        VCTLModuleRunTest::TearDown();
    }

    /** A Lua module with the counts given (inputs then outputs: logic, numeric,
        bytes), set through its count properties and wired to sources and sinks. */
    VCTLULUA___CComponent* addLua (const std::array<int, 6>& counts, const juce::String& name = "M")
    {
        auto* module = addModule<VCTLULUA___CComponent> (luaModuleType, name);
        if (module == nullptr)
            return nullptr;
        // The order matches counts: logic, numeric and byte inputs, then the outputs. A property
        // holds the count plus one, so one input is set as 2; a count of zero is skipped because
        // an update that changes nothing returns false.
        const int rows[6] = { 193, 195, 197, 194, 196, 198 };
        for (int i = 0; i < 6; ++i)
        {
            if (counts[(size_t) i] > 0)
            {
                EXPECT_TRUE (module->VupdateObjectProperty (rows[i], counts[(size_t) i] + 1));
            }
        }

        // Both indexes run on across the kinds, as a module's points are numbered through: with
        // one input of each kind, input 0 is logic, 1 numeric and 2 bytes.
        int in = 0, out = 0;
        const int32_t sources[3] = { logicSource, numberSource, byteSource };
        const int32_t sinks[3] = { logicSink, numberSink, byteSink };
        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < counts[(size_t) k]; ++i, ++in)
                EXPECT_TRUE (link (placeModule<VCTLCompilableComponent> (sources[k], name + "S" + juce::String (in)), 0, module, in));
            for (int o = 0; o < counts[(size_t) k + 3]; ++o, ++out)
                EXPECT_TRUE (link (module, out, placeModule<VCTLCompilableComponent> (sinks[k], name + "K" + juce::String (out)), 0));
        }
        return module;
    }

    /** One module with one input and one output of each kind, its script given
        (empty: the definition's default), compiled and started. */
    VCTLULUA___CComponent* rigLua (const juce::String& script = {})
    {
        auto* module = addLua ({ 1, 1, 1, 1, 1, 1 });
        EXPECT_TRUE (compile()) << messageText;
        if (script.isNotEmpty())
            setCurrent (*module, 0, 255, 0, script);
        run();
        target = module;
        return module;
    }

    /** A pass after updating input 0 (a logic input) with `value`. */
    juce::Array<VCTLProcessRunner::Change> poke (bool value = true)
    {
        set (0, value);
        return pass();
    }

    static juce::File storeFile()
    {
        return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("LuaParameter.xml");
    }

    /** The reports of one pass as "path=text" lines relative to the module. */
    juce::StringArray reported (const juce::Array<VCTLProcessRunner::Change>& changes) const
    {
        // Cutting after the module's ID leaves lines such as "9/255/0/1=1", which do not depend on
        // the ID a module happens to get. target must be set, as rigLua does; a case that uses
        // addLua alone reads the changes itself.
        juce::StringArray lines;
        for (const auto& c : changes)
            lines.add (c.path.fromLastOccurrenceOf ("/" + juce::String (target->VgetObjectID()) + "/", false, false) + "="
                       + c.text);
        return lines;
    }
};

TEST_F (VCTLULUA___CComponentTest, InputsReachTheScriptAndTheDefaultScriptCopiesThemOut)
{
    rigLua();
    EXPECT_TRUE (pass().isEmpty()) << "the pending mark alone does not run the script";
    EXPECT_FALSE (valid (0));

    set (0, true);
    set (1, 2.5);
    set (2, bytesOf ("AB"));
    EXPECT_TRUE (pass().isEmpty()); // no error, empty debug text as before
    EXPECT_EQ (out (0), juce::var (true));
    EXPECT_EQ ((double) out (1), 2.5);
    ASSERT_NE (out (2).getBinaryData(), nullptr);
    EXPECT_EQ (*out (2).getBinaryData(), bytesOf ("AB"));

    // What the script sees, key by key, with every pin present.
    fresh();
    // A key is the input's number from 1, counted across the kinds, and the name of its kind. In
    // the first pass only the logic input has been set, so the numeric one shows as 0.0 and the
    // bytes as an empty string; the closing bar makes that emptiness visible.
    rigLua ("local t = ...\n"
            "return {}, type(t['1_Logic']) .. tostring(t['1_Logic']) .. ' ' .. t['2_Numeric'] .. ' ' .. t['3_Binary'] .. '|'");
    set (0, true);
    EXPECT_EQ (reported (pass()), juce::StringArray ("9/255/0/2=booleantrue 0.0 |"));
    set (1, 2.5);
    set (2, bytesOf ("AB"));
    EXPECT_EQ (reported (pass()), juce::StringArray ("9/255/0/2=booleantrue 2.5 AB|"));
}

TEST_F (VCTLULUA___CComponentTest, ResultsOfTheWrongShapeFailTheRunWithTheirMessage)
{
    const juce::String prefix = "Error : Expecting script to return a table and a debug string!\n";
    // A number passes as debug text because Lua converts it to a string, here "5". The last script
    // builds its backslash with string.char (92), since a backslash and r in the script text
    // itself would become a line break before the script is loaded.
    const struct
    {
        const char* script;
        bool fails;
        juce::String debug;
    } cases[] = {
        { "return {}", true, prefix + "Table or debug string not found!" },
        { "return {}, 'a', 'b'", true, prefix + "Table or debug string not found!" },
        { "return 1, 'x'", true, prefix + "Table not found!" },
        { "return {}, {}", true, prefix + "Debug string not found!" },
        { "return {}, 5", false, "5" },
        { "return {}, 'a' .. string.char(92) .. 'rb'", false, "a\rb" },
    };
    for (const auto& c : cases)
    {
        fresh();
        rigLua (c.script);
        const auto changes = poke();
        ASSERT_FALSE (changes.isEmpty()) << c.script;
        EXPECT_TRUE (changes.getLast().path == "/CTL/ULUA___C/" + juce::String (target->VgetObjectID()) + "/9/255/0/2")
            << changes.getLast().path;
        const auto lines = reported (changes);
        if (c.fails)
        {
            // A failure raises the error state to 1 and then gives the text. A good first run has
            // no state line, as the state was not raised before.
            EXPECT_EQ (lines, juce::StringArray ("9/255/0/1=1", "9/255/0/2=" + c.debug)) << c.script;
        }
        else
        {
            EXPECT_EQ (lines, juce::StringArray ("9/255/0/2=" + c.debug)) << c.script;
        }
        EXPECT_FALSE (valid (0)) << c.script;
    }
}

TEST_F (VCTLULUA___CComponentTest, OnlyValuesOfThePinKindAreWrittenAndOnlyWhenTheyChange)
{
    // Lua would convert '7' to a number and treat 1 as true, but the module checks the type and
    // leaves both cells alone. A Lua string is the right type for a byte output.
    rigLua ("local t = ...\n"
            "return { ['1_Logic'] = 1, ['2_Numeric'] = '7', ['3_Binary'] = t['1_Logic'] and 'on' or 'off' }, ''");
    EXPECT_TRUE (poke (true).isEmpty());
    EXPECT_FALSE (valid (0)) << "a number for a logic output";
    EXPECT_FALSE (valid (1)) << "a text for a numeric output";
    ASSERT_NE (out (2).getBinaryData(), nullptr);
    EXPECT_EQ (*out (2).getBinaryData(), bytesOf ("on"));

    // The marker replaces the written bytes in the cell, yet the module stays silent: it compares
    // with what it wrote last and not with what the cell holds.
    plant (2, "marker");
    poke (true);
    EXPECT_EQ (out (2), juce::var ("marker")) << "the same bytes again are not written";
    poke (false);
    ASSERT_NE (out (2).getBinaryData(), nullptr);
    EXPECT_EQ (*out (2).getBinaryData(), bytesOf ("off"));
}

TEST_F (VCTLULUA___CComponentTest, FailedScriptsReportAndTheNextGoodRunClearsTheError)
{
    auto* module = rigLua ("return {, ''");
    auto lines = reported (poke());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "9/255/0/1=1");
    EXPECT_TRUE (lines[1].startsWith ("9/255/0/2=Error : Lua LoadString error detected in Script!\n\nScript aborted!\n")) << lines[1];
    EXPECT_TRUE (module->VisProcessPending()) << "a failed run stays pending";

    // Run-time errors fail the same way, with their own text.
    module->VsetParameterValue (255, 0, 0, "error('boom')");
    lines = reported (poke());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].startsWith ("9/255/0/2=Error : Lua pcall error detected in Script!\n\nScript aborted!\n")) << lines[1];
    EXPECT_TRUE (lines[1].contains ("boom"));

    // "\r" written as a backslash and r in the setting is a line break of the script.
    module->VsetParameterValue (255, 0, 0, "local t = ...\\rreturn { ['1_Logic'] = t['1_Logic'] }, 'ok'");
    EXPECT_TRUE (module->VisProcessPending());
    EXPECT_EQ (reported (poke()), juce::StringArray ("9/255/0/1=0", "9/255/0/2=ok"));
    EXPECT_EQ (out (0), juce::var (true));
    EXPECT_FALSE (module->VisProcessPending());

    // Other settings are not scripts.
    module->VsetParameterValue (0, 0, 0, "error('not a script')");
    module->VsetParameterValue (255, 0, 1, "error('not a script')");
    // Had either setting been taken as the script, this run would fail. It reports nothing because
    // the text is still ok and the error state still 0.
    EXPECT_TRUE (poke (false).isEmpty());
    EXPECT_EQ (out (0), juce::var (false));
}

TEST_F (VCTLULUA___CComponentTest, ModulesShareTheGlobalsOfOneState)
{
    auto* writer = addLua ({ 1, 0, 0, 0, 0, 0 }, "W");
    auto* reader = addLua ({ 1, 0, 0, 0, 0, 0 }, "R");
    ASSERT_TRUE (compile()) << messageText;
    setCurrent (*writer, 0, 255, 0, "SharedValue = 41 + 1\nreturn {}, ''");
    setCurrent (*reader, 0, 255, 0, "return {}, tostring(SharedValue)");
    run();

    // The writer runs in a pass of its own before the reader is triggered, so the result does not
    // depend on the processing order of the two.
    ASSERT_TRUE (runner->VsetInputValue (writer->VgetInputBufferID (0), true));
    pass();
    ASSERT_TRUE (runner->VsetInputValue (reader->VgetInputBufferID (0), true));
    const auto changes = pass();
    ASSERT_EQ (changes.size(), 1);
    EXPECT_TRUE (changes[0].path.endsWith ("/9/255/0/2"));
    EXPECT_EQ (changes[0].text, "42");
}

TEST_F (VCTLULUA___CComponentTest, ScriptsKeepParametersInTheStoreFile)
{
    // Names may be strings or numbers, 7 being kept as "7"; a table, a function or nil is answered
    // with false on saving or clearing and with an empty string on loading. The saved number 1
    // comes back as text. The eight answers are joined in call order into one debug text.
    rigLua ("local r = {}\n"
            "r[#r + 1] = tostring(VsavePersistentParameter('a', 1))\n"
            "r[#r + 1] = VloadPersistentParameter('a')\n"
            "r[#r + 1] = tostring(VclearPersistentParameter('unknown'))\n"
            "r[#r + 1] = tostring(VsavePersistentParameter({}, 1))\n"
            "r[#r + 1] = '[' .. VloadPersistentParameter('') .. ']'\n"
            "r[#r + 1] = '[' .. VloadPersistentParameter(print) .. ']'\n"
            "r[#r + 1] = tostring(VclearPersistentParameter(nil))\n"
            "r[#r + 1] = tostring(VsavePersistentParameter(7, 'x\"<y'))\n"
            "return {}, table.concat(r, ',')");
    EXPECT_EQ (reported (poke()), juce::StringArray ("9/255/0/2=true,1,false,false,[],[],false,true"));

    const auto text = storeFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("XML_TYPE=\"4\"")) << text;
    // Entries stand in the order they were saved, and the quote and the less-than sign in the
    // value are escaped so that the file stays readable as XML.
    EXPECT_TRUE (text.contains ("\n<PARAM  NAME=\"a\" VALUE=\"1\"></PARAM>\n<PARAM  NAME=\"7\" VALUE=\"x&quot;&lt;y\"></PARAM>"))
        << text;
    EXPECT_EQ (storeFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "temp_*").size(), 0);

    // A restart reads the file back.
    runner.reset();
    // Without the old shared state the values can come only from the file, which is what the next
    // script proves.
    VCTLLuaRuntime::VdeleteInstance();
    fresh();
    rigLua ("return {}, VloadPersistentParameter('a') .. ' ' .. VloadPersistentParameter(7)");
    EXPECT_EQ (reported (poke()), juce::StringArray ("9/255/0/2=1 x\"<y"));
}

TEST_F (VCTLULUA___CComponentTest, IllFormedTextsOfAScriptAreStoredWellFormed)
{
    // Overlong forms in a name and a value: JUCE wrote past its buffer on them.
    rigLua ("local saved = VsavePersistentParameter('n\\xC0\\xAF', 'v\\xE0\\x80\\xAF')\n"
            "return {}, tostring(saved) .. ' ' .. VloadPersistentParameter('n\\xC0\\xAF')");
    // The doubled backslashes leave the escapes for Lua to decode. C0 AF and E0 80 AF are overlong
    // forms of a slash, which UTF-8 forbids. Loading with the same bad name still finds the value,
    // so saving and loading must treat a name alike.
    const auto lines = reported (poke());
    ASSERT_EQ (lines.size(), 1);
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xFFFD);
    EXPECT_TRUE (lines[0].startsWith ("9/255/0/2=true v" + replacement)) << lines[0];

    const auto text = storeFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("NAME=\"n" + replacement)) << text;
    EXPECT_TRUE (VUtility::VisValidUTF8 (text.toRawUTF8(), std::strlen (text.toRawUTF8())));
}

TEST_F (VCTLULUA___CComponentTest, ParameterStoreKeepsOrderAndSurvivesBadFiles)
{
    const auto file = storeFile();
    {
        VCTLLuaParameterStore store (file);
        EXPECT_FALSE (store.VloadFile()) << "no file: empty store";
        EXPECT_TRUE (log->contains ("No stored Lua parameters"));
        ASSERT_TRUE (store.VsaveValue ("a", "1"));
        ASSERT_TRUE (store.VsaveValue ("b", "2"));
        ASSERT_TRUE (store.VsaveValue ("a", "3")); // replaced in place
        EXPECT_EQ (store.VgetNames(), juce::StringArray ("a", "b"));
        EXPECT_EQ (store.VgetValues(), juce::StringArray ("3", "2"));

        // Clearing an unknown name and saving under an empty one must both leave the file
        // untouched, so its text is kept for the comparison.
        const auto before = file.loadFileAsString();
        EXPECT_FALSE (store.VclearValue ("c"));
        EXPECT_FALSE (store.VsaveValue ("", "x"));
        EXPECT_EQ (file.loadFileAsString(), before);

        ASSERT_TRUE (store.VclearValue ("a"));
        EXPECT_FALSE (file.loadFileAsString().contains ("NAME=\"a\""));
    }
    {
        VCTLLuaParameterStore store (file);
        ASSERT_TRUE (store.VloadFile());
        EXPECT_EQ (store.VgetNames(), juce::StringArray ("b"));
    }

    // An unreadable file starts an empty store and is left for the user to look at.
    ASSERT_TRUE (VTestFiles::VwriteText (file, "<PELORA><PARAM NAME=\"a\""));
    {
        VCTLLuaParameterStore store (file);
        EXPECT_FALSE (store.VloadFile());
        EXPECT_EQ (store.VgetSize(), 0);
        EXPECT_TRUE (log->contains ("Cannot read the stored Lua parameters"));
    }

    // A failed write keeps the change in memory, reports false and leaves the old file.
    const auto blocked = file.getSiblingFile ("blocked.xml");
    // A directory standing where the file should go makes the write fail.
    ASSERT_TRUE (blocked.createDirectory());
    VCTLLuaParameterStore store (blocked);
    EXPECT_FALSE (store.VsaveValue ("a", "1"));
    EXPECT_EQ (store.VloadValue ("a"), "1");
    EXPECT_TRUE (blocked.isDirectory());
}

TEST_F (VCTLULUA___CComponentTest, ADebugTextIsKeptToItsLimit)
{
    // The script itself succeeds, so there is no error line; just its text is cut. The letter d
    // takes one byte in UTF-8, so the limit in bytes can be compared with a length in characters.
    rigLua ("return {}, string.rep ('d', 1e7)");
    const auto lines = reported (poke());
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("9/255/0/2=ddd"));
    EXPECT_EQ (lines[0].length(), juce::String ("9/255/0/2=").length() + (int) VLuaSandbox::maxErrorTextBytes);
}

TEST_F (VCTLULUA___CComponentTest, ParameterStoreFileWithRepeatedNamesKeepsEachNameOnceInItsPlace)
{
    // Every name of a full store, then each again and again with later values.
    using Store = VCTLLuaParameterStore;
    std::string text = "<PELORA>";
    // Rounds 0 to 19 repeat the same names, so a name keeps its place from round 0 and its value
    // from round 19. The store is already full after round 0, so a repeated name must still
    // replace its value then.
    for (int round = 0; round < 20; ++round)
        for (int i = 0; i < Store::maxEntries; ++i)
            text += "<PARAM NAME=\"n" + std::to_string (i) + "\" VALUE=\"" + std::to_string (round) + "\"/>";
    ASSERT_TRUE (VTestFiles::VwriteText (storeFile(), juce::String (text + "</PELORA>")));

    VCTLLuaParameterStore store (storeFile());
    ASSERT_TRUE (store.VloadFile());
    ASSERT_EQ (store.VgetSize(), Store::maxEntries);
    for (int i : { 0, 1, 500, Store::maxEntries - 1 })
    {
        EXPECT_EQ (store.VgetNames()[i], "n" + juce::String (i));
        EXPECT_EQ (store.VgetValues()[i], "19");
    }
}

TEST_F (VCTLULUA___CComponentTest, ParameterStoreRefusesWhatItCannotKeep)
{
    using Store = VCTLLuaParameterStore;
    const auto file = storeFile();
    VCTLLuaParameterStore store (file);

    // Names and values beyond their limits change nothing and write nothing.
    EXPECT_FALSE (store.VsaveValue (juce::String::repeatedString ("n", Store::maxNameLength + 1), "x"));
    EXPECT_FALSE (store.VsaveValue ("a", juce::String::repeatedString ("v", Store::maxValueLength + 1)));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (log->contains ("VCTLLuaParameterStore::VsaveValue: Refused, value too long"));

    // A file of more entries than the store may hold: first values of the largest
    // size, one more than the stored text has room for, then short ones.
    const std::string largest ((size_t) Store::maxValueLength, 'v');
    // An entry costs its value plus a two-character name such as L0, so the division gives how
    // many fit and one is added. If four fitted, large would be 5 and L4 the one refused.
    const int large = Store::maxStoredCharacters / (Store::maxValueLength + 2) + 1;
    std::string text = "<PELORA>";
    for (int i = 0; i < Store::maxEntries + 5; ++i)
        text += "<PARAM NAME=\"" + std::string (i < large ? "L" : "p") + std::to_string (i) + "\" VALUE=\""
                + (i < large ? largest : std::to_string (i)) + "\"/>";
    ASSERT_TRUE (VTestFiles::VwriteText (file, juce::String (text + "</PELORA>")));
    ASSERT_TRUE (store.VloadFile());
    EXPECT_TRUE (log->contains ("VCTLLuaParameterStore::VloadFile: Refused, too much stored text")) << "the last large one";
    EXPECT_EQ (store.VloadValue ("L" + juce::String (large - 1)), "");
    // Of maxEntries + 5 entries the refused large one takes no place, and of the maxEntries + 4
    // left, four find the store full. The load still succeeds with what fits.
    EXPECT_EQ (store.VgetSize(), Store::maxEntries);
    EXPECT_LE (store.VgetStoredCharacters(), Store::maxStoredCharacters);

    // Saving: no new entry, no value that overfills the text; a smaller value makes room.
    EXPECT_FALSE (store.VsaveValue ("new", "x"));
    EXPECT_TRUE (log->contains ("Refused, too many parameters"));
    EXPECT_FALSE (store.VsaveValue ("p100", juce::String (largest)));
    // Shrinking L0 frees nearly a whole large value, which is the room p100 lacked a moment
    // before. Both saves replace a value, so the full entry list does not stand in their way.
    ASSERT_TRUE (store.VsaveValue ("L0", "short"));
    EXPECT_TRUE (store.VsaveValue ("p100", juce::String (largest)));
    EXPECT_EQ (store.VloadValue ("L0"), "short");
    EXPECT_LE (file.getSize(), (juce::int64) Store::maxStoredCharacters + 64 * 1024);
}

TEST_F (VCTLULUA___CComponentTest, ScriptsCannotReachThePCAndStopWithinTheirBudget)
{
    // load returns nil for the precompiled chunk that string.dump makes, so binary joins the three
    // absent libraries as a fourth nil.
    rigLua ("local load = load\n"
            "local binary = load(string.dump(function() return 1 end))\n"
            "return {}, tostring(os) .. tostring(io) .. tostring(require) .. tostring(binary)");
    EXPECT_EQ (reported (poke()), juce::StringArray ("9/255/0/2=nilnilnilnil"));

    // A script that never ends is stopped by the budget (the clock moves 50 ms per look).
    runner.reset();
    // The clock is a counter shared with the lambda, so the budget of 200 runs out after a few
    // looks, whatever the speed of the machine.
    auto now = std::make_shared<juce::int64> (0);
    VLuaSandbox::Limits limits;
    limits.budgetMs = 200;
    limits.clock = [now] { return *now += 50; };
    VCTLLuaRuntime::VsetLimits (limits);
    fresh();
    auto* module = rigLua ("while true do end");
    auto lines = reported (poke());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].startsWith ("9/255/0/2=Error : Lua pcall error detected in Script!\n\nScript aborted!\n")) << lines[1];

    module->VsetParameterValue (255, 0, 0, "return {}, 'again'");
    EXPECT_EQ (reported (poke()), juce::StringArray ("9/255/0/1=0", "9/255/0/2=again"));
}

TEST_F (VCTLULUA___CComponentTest, HostileScriptsEndWithinTheirBudgetAndTheNextRunGoesOn)
{
    // The scripts keep busy in different places: an error handler, pattern matching, sorting a
    // table with a false length, a library loop and saving. With 40 optional letters followed by
    // 40 required ones, the matcher backtracks over a huge number of splits inside a single call,
    // where no Lua instruction runs.
    const char* const scripts[] = {
        "xpcall (function() error ('x') end, function() while true do end end)",
        "('a'):rep (40):find (('a?'):rep (40) .. ('a'):rep (40))",
        "for w in ('a'):rep (2e5):gmatch ('.-.-.-.-b') do end",
        "table.sort (setmetatable ({}, { __len = function() return 2^31 - 2 end }), rawequal)",
        // A library loop that calls a metamethod written in C runs no instruction.
        "table.concat (setmetatable ({}, { __index = table.concat }), '', 1, math.maxinteger)",
        // The store refuses what it cannot keep, and a saving loop ends at the deadline.
        "local big = string.rep ('x', 2^17) for i = 1, 1e9 do VsavePersistentParameter ('k' .. i, big) end",
        "local v = string.rep ('x', 6e4) for i = 1, 1e9 do VsavePersistentParameter ('k' .. i, v) end",
    };
    for (const char* script : scripts)
    {
        SCOPED_TRACE (script);
        runner.reset();
        // Each script gets a new state, deleted after the runner that uses the old one; the limits
        // are set before rigLua so that the run falls under them.
        VCTLLuaRuntime::VdeleteInstance();
        auto now = std::make_shared<juce::int64> (0);
        VLuaSandbox::Limits limits;
        limits.budgetMs = 200;
        limits.clock = [now] { return ++*now; };   // a budget of 200 ends after 200 looks
        VCTLLuaRuntime::VsetLimits (limits);
        fresh();
        auto* module = rigLua (script);
        const auto lines = reported (poke());
        ASSERT_EQ (lines.size(), 2);
        EXPECT_TRUE (lines[1].startsWith ("9/255/0/2=Error : Lua pcall error detected in Script!")) << lines[1];
        // Two endings are accepted: the deadline stops the run, or a length is refused as too
        // large.
        EXPECT_TRUE (lines[1].contains ("time budget of 200 ms") || lines[1].contains ("length beyond")) << lines[1];

        module->VsetParameterValue (255, 0, 0, "return {}, 'again'");
        EXPECT_EQ (reported (poke()), juce::StringArray ("9/255/0/1=0", "9/255/0/2=again"));
        // Even a loop of saves must stay within the store's text limit, in memory and, with 64 KiB
        // more for markup, on disk.
        EXPECT_LE (VCTLLuaRuntime::VgetInstance().VgetStore().VgetStoredCharacters(), VCTLLuaParameterStore::maxStoredCharacters);
        EXPECT_LE (storeFile().getSize(), (juce::int64) VCTLLuaParameterStore::maxStoredCharacters + 64 * 1024);
    }
}

TEST_F (VCTLULUA___CComponentTest, CountPropertiesRebuildThePoints)
{
    auto* module = addModule<VCTLULUA___CComponent> (luaModuleType, "M");
    ASSERT_NE (module, nullptr);
    EXPECT_TRUE (module->VisUserCountMode());
    EXPECT_EQ (module->VgetInputCount(), 0);

    // The property is the count plus one, so 3 gives two logic inputs; an untouched kind reads 1,
    // as row 195 shows below.
    EXPECT_TRUE (module->VupdateObjectProperty (193, 3));
    EXPECT_EQ (module->VgetInputCount(), 2);
    EXPECT_EQ (module->VgetInputPoint (1)->VgetPointType(), VCTLModuleComponent::logicPointKind);
    EXPECT_TRUE (module->VisModified());
    EXPECT_FALSE (module->VupdateObjectProperty (193, 3)) << "the same count again";

    EXPECT_TRUE (module->VupdateObjectProperty (198, 2));
    ASSERT_EQ (module->VgetOutputCount(), 1);
    EXPECT_EQ (module->VgetOutputPoint (0)->VgetPointType(), B);

    VObjectPropertyTable table;
    ASSERT_TRUE (module->VfillObjectProperties (table, true, true));
    EXPECT_EQ ((int) table.VgetEntry (193).VgetValue(), 3);
    EXPECT_EQ ((int) table.VgetEntry (195).VgetValue(), 1);
    EXPECT_EQ ((int) table.VgetEntry (198).VgetValue(), 2);

    // A count is kept within what a point list holds.
    EXPECT_TRUE (module->VupdateObjectProperty (195, 100000));
    // The two logic inputs set above already take two points, so the numeric count is cut from
    // 99999 to maxPoints - 2 and the total just reaches maxPoints.
    EXPECT_EQ (module->VgetUserCount (VCTLModuleComponent::numericPointKind, true), VConnectivityComponent::maxPoints - 2);
    EXPECT_EQ (module->VgetInputCount(), VConnectivityComponent::maxPoints);
}
