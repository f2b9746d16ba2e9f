/*
 * Runs Lua chunks in VLuaSandbox and checks their results against fixed text or against the same
 * chunk in stock Lua. The time tests put a clock of their own into Limits, so a budget is used up
 * by looks at the clock or by the script itself, and the outcome does not depend on the speed of
 * the machine. Scripts hand results back through globals, read by global(), or as return values,
 * turned to text by firstResult(). Many tests run a second chunk after a failed one, because an
 * error must leave the state usable.
 */
#include "core/VLuaSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace
{
using Value = VLuaSandbox::Value;

// A clock the scripts move themselves through `advance (ms)`.
std::atomic<juce::int64> manualNow { 0 };

// Lua calls it as a plain C function, which can carry no C++ captures; that is why the clock it
// moves is a variable at file level.
int advanceClock (lua_State* state)
{
    manualNow += (juce::int64) luaL_checkinteger (state, 1);
    return 0;
}

// Finds the sandbox again from the Lua state, so a script can ask for the time left while its own
// entry is running. Asked from outside an entry, the same method gives the full budget.
int timeLeft (lua_State* state)
{
    lua_pushinteger (state, (lua_Integer) VLuaSandbox::VgetSandbox (state)->VgetTimeLeftMs());
    return 1;
}

// Also sets the shared clock back to 0, so two sandboxes with these limits must not be in use at
// the same time: the second call would move the first one's clock backwards.
VLuaSandbox::Limits manualLimits (int budgetMs)
{
    manualNow = 0;
    VLuaSandbox::Limits limits;
    limits.budgetMs = budgetMs;
    limits.clock = [] { return manualNow.load(); };
    return limits;
}

/** A clock that moves 1 ms each time it is read: a budget of N ms ends after N looks. */
VLuaSandbox::Limits steppingLimits (int budgetMs)
{
    // The lambda holds the counter by shared_ptr, so it outlives this function, and copies of the
    // clock go on counting on the same number.
    auto now = std::make_shared<std::atomic<juce::int64>> (0);
    VLuaSandbox::Limits limits;
    limits.budgetMs = budgetMs;
    // fetch_add gives the value before the step, so the first look sees 0.
    limits.clock = [now] { return now->fetch_add (1); };
    return limits;
}

VLuaSandbox::Outcome run (VLuaSandbox& sandbox, const std::string& chunk)
{
    // The leading '=' makes Lua show the name as it stands, so messages begin with "test:1:". A
    // chunk that does not compile returns here and never runs, so a test that expects a run-time
    // failure has to check the message as well as `ok`.
    const auto loaded = sandbox.VloadText (chunk, "=test");
    if (! loaded.ok)
        return loaded;
    return sandbox.VrunLoadedChunk();
}

/** What the chunk returns (its first result as text), or "error: " and the message. */
std::string firstResult (lua_State* state, int status)
{
    std::string text;
    if (status != LUA_OK)
        text = "error: ";
    size_t length = 0;
    const char* bytes = lua_tolstring (state, -1, &length);
    // Taking the length along keeps text with zero bytes whole. A value that is neither text nor
    // number gives a null pointer, and its type name stands in for it.
    text += bytes != nullptr ? std::string (bytes, length) : std::string (luaL_typename (state, -1));
    // Clears the stack, the results included, so that the next chunk in the same state starts with
    // an empty one.
    lua_settop (state, 0);
    return text;
}

/** The chunk run by stock Lua, with every standard library. */
std::string stockResult (const std::string& chunk)
{
    // A new state for each chunk, so nothing one case does to globals or library tables reaches
    // the next.
    lua_State* state = luaL_newstate();
    luaL_openlibs (state);
    int status = luaL_loadbufferx (state, chunk.data(), chunk.size(), "=test", "t");
    // Asking for exactly one result means a chunk that returns nothing still leaves a nil on top.
    // After an error the error value is there instead, so firstResult can read the top in both
    // cases.
    if (status == LUA_OK)
        status = lua_pcall (state, 0, 1, 0);
    const auto text = firstResult (state, status);
    lua_close (state);
    return text;
}

/** The same chunk run in the sandbox. */
std::string sandboxResult (VLuaSandbox& sandbox, const std::string& chunk)
{
    // The chunk name must be the one stockResult uses, since error messages contain it and are
    // compared as whole strings.
    auto outcome = sandbox.VloadText (chunk, "=test");
    if (outcome.ok)
        outcome = sandbox.VcallLoadedChunk ({});
    if (! outcome.ok)
        return "error: " + outcome.message.toStdString();
    // VcallLoadedChunk leaves the chunk's results on the stack. Setting the top to 1 cuts them to
    // the first, or adds a nil when there are none, which matches the single result stockResult
    // asks for.
    lua_settop (sandbox.VgetState(), 1);
    return firstResult (sandbox.VgetState(), LUA_OK);
}

/** Gives every value it is given as text, joined with commas. */
const char* const allValues = "local function all (...) local t = table.pack (...) "
                              "for i = 1, t.n do t[i] = tostring (t[i]) end return table.concat (t, ',') end ";

std::string global (VLuaSandbox& sandbox, const char* name)
{
    lua_getglobal (sandbox.VgetState(), name);
    std::string text;
    // A value that is not text or a number is given as its type name, so an expected "nil" stands
    // for a global that was not set as well as for the text "nil".
    if (! VLuaSandbox::VreadText (sandbox.VgetState(), -1, text))
        text = luaL_typename (sandbox.VgetState(), -1);
    lua_pop (sandbox.VgetState(), 1);
    return text;
}
} // namespace

TEST (VLuaSandboxTest, ScriptsSeeOnlyTheComputingLibraries)
{
    VLuaSandbox sandbox;
    ASSERT_TRUE (sandbox.VisOpen());

    struct Case { const char* expression; const char* type; };
    const Case cases[] = {
        { "os", "nil" }, { "io", "nil" }, { "package", "nil" }, { "require", "nil" }, { "debug", "nil" },
        { "dofile", "nil" }, { "loadfile", "nil" }, { "collectgarbage", "function" },
        { "string", "table" }, { "table", "table" }, { "math", "table" }, { "utf8", "table" },
        { "coroutine", "table" }, { "load", "function" }, { "pcall", "function" },
    };
    for (const auto& c : cases)
    {
        // type() of a name that does not exist gives "nil" without an error, so the same chunk
        // checks closed libraries and open ones. Each run overwrites `result`.
        const auto outcome = run (sandbox, std::string ("result = type (") + c.expression + ")");
        ASSERT_TRUE (outcome.ok) << outcome.message;
        EXPECT_EQ (global (sandbox, "result"), c.type) << c.expression;
    }
}

TEST (VLuaSandboxTest, ChunksAreTextOnly)
{
    VLuaSandbox sandbox;
    // string.dump gives the precompiled form of f. load has to refuse it in its default mode and
    // also with "b" and "bt", which ask for binary chunks. A refusal returns nil and a message, so
    // three refusals joined read "nilnilnil". Text chunks, with or without an environment table,
    // must still load.
    ASSERT_TRUE (run (sandbox, R"(
        local f = function() return 1 end
        binary = string.dump (f)
        local a, aMessage = load (binary)
        local b = load (binary, "x", "b")
        local c = load (binary, "x", "bt")
        refused = tostring (a) .. tostring (b) .. tostring (c)
        message = aMessage
        text = load ("return 7")()
        withEnvironment = load ("return x", "chunk", "t", { x = 5 })()
    )").ok);

    EXPECT_EQ (global (sandbox, "refused"), "nilnilnil");
    EXPECT_NE (global (sandbox, "message").find ("binary"), std::string::npos);
    EXPECT_EQ (global (sandbox, "text"), "7");
    EXPECT_EQ (global (sandbox, "withEnvironment"), "5");

    // The owner's own loading refuses the same bytes.
    const auto loaded = sandbox.VloadText (global (sandbox, "binary"), "=binary");
    // global() reads the dump with its length, so zero bytes in it arrive whole, and the refusal
    // is about the real binary form and not about a piece cut off at the first zero.
    EXPECT_FALSE (loaded.ok);
    EXPECT_NE (loaded.message.indexOf ("binary"), -1);
}

// pcall and coroutine.resume catch errors. If the budget's error were raised just once, the
// protected call would swallow it and the loop around it would go on, so it has to come through
// each protected call until the whole entry ends.
TEST (VLuaSandboxTest, BudgetEndsLoopsThatPcallAndCoroutinesWouldKeepAlive)
{
    const char* scripts[] = {
        "while true do end",
        "while true do pcall (function() while true do end end) end",
        "while true do pcall (pcall, function() while true do end end) end",
        "while true do coroutine.resume (coroutine.create (function() while true do end end)) end",
        "coroutine.wrap (function() while true do end end)()",
        "local function f() return f() end f()",
        // Message handlers that never end: Lua runs them when the budget's error is
        // raised inside the count hook, with hooks off.
        "xpcall (function() error ('x') end, function() while true do end end)",
        "xpcall (function() while true do end end, function() while true do end end)",
        "while true do xpcall (function() while true do end end, function (m) return m end) end",
        "while true do pcall (xpcall, function() while true do end end, function() while true do end end) end",
        "while true do coroutine.resume (coroutine.create (function() xpcall (error, function() while true do end end) end)) end",
        "local co = coroutine.create (function() while true do end end) while true do coroutine.resume (co) end",
    };
    for (const char* script : scripts)
    {
        // The clock moves only when it is looked at, so 200 looks end the budget however fast the
        // loop runs. A new sandbox for each script keeps one script's clock and state away from
        // the next.
        VLuaSandbox sandbox (steppingLimits (200));
        const auto outcome = run (sandbox, script);
        EXPECT_FALSE (outcome.ok) << script;
        EXPECT_TRUE (outcome.hasMessage);
        // The budget's own message must come out, not the 'x' the script raised and not something
        // its message handler returned.
        EXPECT_NE (outcome.message.indexOf ("time budget of 200 ms"), -1) << outcome.message;

        // The next entry has a budget of its own and runs normally.
        const auto next = run (sandbox, "result = 0 for i = 1, 20000 do result = result + 1 end");
        EXPECT_TRUE (next.ok) << script << ": " << next.message;
        EXPECT_EQ (global (sandbox, "result"), "20000");
    }
}

// Covers plain results, raised errors, error objects, message handlers, and yields out of a
// protected call. Trace of the first yield case: co() returns 5 from the yield, co (41) resumes
// it, 41 + 1 is 42 and pcall adds true, so the text is "5,true,42".
TEST (VLuaSandboxTest, ProtectedCallsGiveWhatStockLuaGives)
{
    const char* const cases[] = {
        "return all (pcall (error, 'e'))",
        "return all (pcall (error))",
        "return all (pcall (function (...) return ... end, 1, nil, 3))",
        "return all (pcall (pcall))",
        "return all (pcall (xpcall, error))",
        "return all (xpcall (function (a, b) return a + b end, print, 2, 3))",
        "return all (xpcall (error, function (m) return 'h:' .. tostring (m) end, 'x'))",
        "return all (xpcall (error, function (m) return 1, 2 end, 'x'))",
        "return all (xpcall (error, error, 'x'))",
        "return all (select ('#', pcall (function() end)))",
        "local ok, e = pcall (error, setmetatable ({}, { __tostring = function() return 'T' end })) return all (ok, e)",
        "local co = coroutine.wrap (function() local ok, v = pcall (function() return coroutine.yield (5) + 1 end) "
        "return all (ok, v) end) return all (co(), co (41))",
        "local co = coroutine.wrap (function() return xpcall (function() return coroutine.yield (5) + 1 end, print) end) "
        "return all (co(), co (41))",
        "local co = coroutine.wrap (function() return pcall (function() coroutine.yield (1) error ('late', 0) end) end) "
        "return all (co(), co())",
        "return all (coroutine.resume (coroutine.create (function (a) return a * 2 end), 21))",
        "return all (coroutine.resume (coroutine.create (error), 'z'))",
        "local co = coroutine.create (function() end) coroutine.resume (co) return all (coroutine.resume (co))",
    };
    // One sandbox serves all the cases, while stockResult opens a new state each time. A case
    // therefore has to keep to locals: a global left behind would be visible to later cases on one
    // side only.
    VLuaSandbox sandbox;
    for (const char* c : cases)
    {
        // `all` uses the count from table.pack, so nils inside or at the end are kept: pcall
        // returning 1, nil, 3 reads "true,1,nil,3". A case must not give back a bare table or
        // function, because its text holds an address that differs between the two states.
        const std::string chunk = std::string (allValues) + c;
        EXPECT_EQ (sandboxResult (sandbox, chunk), stockResult (chunk)) << c;
    }
}

TEST (VLuaSandboxTest, PatternFunctionsGiveWhatStockLuaGives)
{
    // Each expression's values, or its error, must be the stock functions'.
    const char* const cases[] = {
        // find: plain text, anchors, start positions, empty patterns
        "('hello world'):find ('o w')", "('hello'):find ('l+')", "('hello'):find ('^h')", "('hello'):find ('^e')",
        "('hello'):find ('o$')", "('hello'):find ('l$')", "('a$b'):find ('$b')", "('a.b'):find ('.', 1, true)",
        "('a.b'):find ('%.')", "('hello'):find ('l', -2)", "('hello'):find ('l', -20)", "('hello'):find ('', 10)",
        "('hello'):find ('', 6)", "('hello'):find ('')", "('hello'):find ('', 0)", "('hello'):find ('xyz')",
        "('hello'):find ('lo', 4.0)", "(12345):find (34)", "('a^b'):find ('a^b')", "('a+b'):find ('+', 1, true)",
        "('a\\0b\\0c'):find ('\\0c')", "('a\\0b'):find ('%z')", "('abc'):find ('b', 2, false)",
        // captures and position captures
        "('key=val'):find ('(%w+)=(%w+)')", "('hello'):find ('()ll()')", "('hello'):match ('()ll()')",
        "('key = val'):match ('^(%w+)%s*=%s*(%w+)$')", "('abc'):match ('((a)(b))')", "('abc'):match ('()')",
        "('hello'):match ('.-(l+)(.*)')", "('date 2024-01-31'):match ('(%d+)-(%d+)-(%d+)')",
        // classes, their complements and sets
        "('x1 Y2_z'):find ('%u%d')", "('abc123'):match ('[%d]+')", "('abc-def'):match ('[a-c]+')",
        "('a]b'):find ('[]]')", "('abc123'):match ('[^%a]+')", "('a-b'):match ('[a-]+')", "('^x'):match ('[%^x]+')",
        "('tab\\there'):match ('%S+%s(%S+)')", "('f00d!'):match ('%x+')", "('a,b;c'):gsub ('%p', '')",
        "('A1_b2'):gsub ('%W', '.')", "('\\1\\2a'):gsub ('%c', '?')", "('a b'):gsub ('%g', 'G')",
        "('MiXeD'):gsub ('%l', '_')", "('MiXeD'):gsub ('%U', '*')", "('a%b'):match ('%%(%a)')", "('q'):match ('%q')",
        // balance, frontier, back references, repetitions
        "('f(a(b)c)d'):find ('%b()')", "('x[y]z'):match ('%b[]')", "('(('):find ('%b()')",
        "('THE (quick) fox'):find ('%f[%a]%a+')", "('THE (quick) fox'):gsub ('%f[%w]%w+', 'W')",
        "('hello'):find ('%f[%z]')", "('say \"hi\" now'):match ('([\"\\'])(.-)%1')", "('aa ab'):match ('(%a)%1')",
        "('<a><b>'):match ('<(.-)>')", "('<a><b>'):match ('<(.*)>')", "('color colour'):gsub ('colou?r', 'X')",
        "('aaa'):match ('a-b')", "('aaab'):match ('a-b')", "('  trim  '):match ('^%s*(.-)%s*$')",
        // gmatch
        "(function() local t = {} for w in ('one two  three'):gmatch ('%a+') do t[#t + 1] = w end return table.concat (t, '|') end)()",
        "(function() local t = {} for k, v in ('a=1, b=2'):gmatch ('(%w+)=(%w+)') do t[#t + 1] = k .. v end return table.concat (t, '|') end)()",
        "(function() local t = {} for w in ('abc'):gmatch ('%a*') do t[#t + 1] = '[' .. w .. ']' end return table.concat (t) end)()",
        "(function() local t = {} for w in ('^a^a'):gmatch ('^a') do t[#t + 1] = w end return #t end)()",
        "(function() local t = {} for p in ('abc'):gmatch ('()') do t[#t + 1] = p end return table.concat (t, ',') end)()",
        // gsub: text, table and function replacements, counts, anchors, empty matches
        "('hello world'):gsub ('o', '0')", "('hello world'):gsub ('(%w+)', '<%1>')", "('hello'):gsub ('', '-')",
        "('abc'):gsub ('%a*', '-')", "('hello world'):gsub ('%w+', '%0 %0', 1)", "('  x  '):gsub ('^%s+', '')",
        "('abc'):gsub ('^', '>')", "('hello'):gsub ('l', { l = 'L' })", "('hello'):gsub ('.', { h = 1, o = false })",
        "('a1b2'):gsub ('%d', function (d) return d * 2 end)", "('abc'):gsub ('%w', function() end)",
        "('x=1 y=2'):gsub ('(%w)=(%w)', '%2=%1')", "('100%'):gsub ('%%', '%%%%')", "('abc'):gsub ('b', 5)",
        "('abc'):gsub ('()b()', '%1%2')", "('abc'):gsub ('.', '%0', 0)", "('abc'):gsub ('.', '%0', -1)",
        // errors
        "('x'):find ('%')", "('x'):find ('[a')", "('x'):find ('[%')", "('x'):find ('[]')", "('x'):find ('(%')",
        "('x'):find ('%f')", "('x'):find ('%fa')", "('x'):find ('(()')", "('x'):find (')')", "('x'):find ('%1')",
        "('x'):find ('%0')", "('x'):find ('(x)%2')", "('x'):find ('%b')", "('x'):find ('%bx')",
        "('x'):find (('('):rep (33) .. 'x' .. (')'):rep (33))", "('a'):rep (300):find (('a?'):rep (300))",
        "('x'):gsub ('.', '%2')", "('x'):gsub ('.', '%x')", "('x'):gsub ('.', '%')", "('x'):gsub ('.', true)",
        "('x'):gsub ('.', function() return {} end)", "('x'):gsub ('(.)', { x = print })", "('x'):find ('x', 1.5)",
        "string.find ('x')", "string.gmatch ('x')", "string.match ({}, 'x')", "('x'):match ('(x')",
    };
    VLuaSandbox sandbox;
    for (const char* c : cases)
    {
        // The call to `all` takes each value the expression gives: ('hello'):find ('l+') becomes
        // "3,4" and a failed search "nil". When the expression raises an error instead, the whole
        // message is compared, with its position and function name.
        const std::string chunk = std::string (allValues) + "return all (" + c + ")";
        EXPECT_EQ (sandboxResult (sandbox, chunk), stockResult (chunk)) << c;
    }
}

// Matching happens inside one library call, during which no Lua instruction runs and so no count
// hook fires. The budget therefore has to be looked at from within the matcher. Four lazy '.-'
// before a 'b' that 200000 letters do not contain give far too many ways to try.
TEST (VLuaSandboxTest, PatternsThatBacktrackForEverEndWithTheBudget)
{
    const char* const scripts[] = {
        "('a'):rep (40):find (('a?'):rep (40) .. ('a'):rep (40))",
        "('a'):rep (2e5):find ('.-.-.-.-b')",
        "('a'):rep (2e5):match ('.-.-.-.-b')",
        "for w in ('a'):rep (2e5):gmatch ('.-.-.-.-b') do end",
        "('a'):rep (2e5):gsub ('.-.-.-.-b', '')",
        "('a'):rep (2e5):gsub ('x', function() end)  ('a'):rep (2e5):find ('(.-)%1(.-)%2b')",
        "('('):rep (2e5):find ('%b()%b()%b()')",
        "pcall (string.find, ('a'):rep (2e5), '.-.-.-.-b') while true do end",
    };
    for (const char* script : scripts)
    {
        VLuaSandbox sandbox (steppingLimits (200));
        const auto outcome = run (sandbox, script);
        EXPECT_FALSE (outcome.ok) << script;
        EXPECT_NE (outcome.message.indexOf ("time budget of 200 ms"), -1) << script << ": " << outcome.message;
        // A normal match afterwards shows that neither the old deadline nor a half-finished match
        // is left behind.
        const auto next = run (sandbox, "result = ('key=value'):match ('=(%a+)')");
        EXPECT_TRUE (next.ok) << next.message;
        EXPECT_EQ (global (sandbox, "result"), "value");
    }

    // A plain search of a long text takes time in proportion to the lengths.
    VLuaSandbox sandbox (steppingLimits (200));
    // `p` is 2 million 'a's and a 'b', so a comparison from each start would fail only at its last
    // letter, about 4e12 steps in all. The first search is plain by its flag, the second because
    // `p` has no special characters. The third drops the 'b' and adds an 'a' in front, which makes
    // 2 million 'a's, found at 1. Together they read "nilnil1".
    ASSERT_TRUE (run (sandbox, "local s = ('a'):rep (4e6) local p = ('a'):rep (2e6) .. 'b' "
                               "result = tostring (s:find (p, 1, true)) .. tostring (s:find (p)) .. s:find ('a' .. p:sub (2, -2))").ok);
    EXPECT_EQ (global (sandbox, "result"), "nilnil1");
}

TEST (VLuaSandboxTest, TimeLeftCountsDownWithinAnEntry)
{
    VLuaSandbox sandbox (manualLimits (200));
    // Both functions are added straight to the state's globals after the sandbox is built, so
    // scripts can move the clock and read the time left.
    lua_register (sandbox.VgetState(), "advance", &advanceClock);
    lua_register (sandbox.VgetState(), "timeLeft", &timeLeft);
    EXPECT_EQ (sandbox.VgetTimeLeftMs(), 200);

    // The clock goes from 0 to 150, which leaves 200 - 150 = 50 inside the entry. Once the entry
    // has ended, the full 200 is reported again.
    ASSERT_TRUE (run (sandbox, "advance (150) left = timeLeft()").ok);
    EXPECT_EQ (global (sandbox, "left"), "50");
    EXPECT_EQ (sandbox.VgetTimeLeftMs(), 200);

    // Past the deadline the script stops at its next instructions, whatever it calls.
    const auto outcome = run (sandbox, "advance (250) local n = 0 while true do n = n + 1 end");
    EXPECT_FALSE (outcome.ok);
    EXPECT_NE (outcome.message.indexOf ("time budget"), -1);

    // The clock now stands at 150 + 250 = 400. Getting 200 shows that the deadline is counted from
    // the time at the start of the entry and not from zero.
    ASSERT_TRUE (run (sandbox, "left = timeLeft()").ok);
    EXPECT_EQ (global (sandbox, "left"), "200");
}

TEST (VLuaSandboxTest, LibraryCallsThatWouldLoopInCAreBounded)
{
    VLuaSandbox sandbox (steppingLimits (200));
    // Repeating nothing 2^62 times has to give an empty text without counting through the repeats.
    // The move overlaps itself: copied from the end, { 1, 2, 3 } becomes 1,1,2,3, while copying
    // upwards would overwrite each source before it is read and give 1,1,1,1.
    ASSERT_TRUE (run (sandbox, R"(
        empty = string.rep ("", 2^62) .. ("").rep ("", 2^62, "")
        repeated = string.rep ("ab", 3, "-")
        moved = table.move ({ 1, 2, 3 }, 1, 3, 2)
        movedText = table.concat (moved, ",")
    )").ok);
    EXPECT_EQ (global (sandbox, "empty"), "");
    EXPECT_EQ (global (sandbox, "repeated"), "ab-ab-ab");
    EXPECT_EQ (global (sandbox, "movedText"), "1,1,2,3");

    // A huge range, or a length that `__len` makes up, would shift nothing for ever.
    for (const char* script : { "table.move ({}, 1, 2^62, 1)",
                                "table.insert (setmetatable ({}, { __len = function() return 2^50 end }), 1, 'x')",
                                "table.remove (setmetatable ({}, { __len = function() return 2^50 end }), 1)" })
    {
        const auto shift = run (sandbox, script);
        EXPECT_FALSE (shift.ok) << script;
        // These must be refused because of their size, before any shifting starts, and not stopped
        // later by the time budget, so the message is checked.
        EXPECT_NE (shift.message.indexOf ("too many elements"), -1) << shift.message;
    }
    // Ordinary shifts still work: inserting 2 at position 2 makes 1,2,3, and removing the first
    // leaves 2,3.
    ASSERT_TRUE (run (sandbox, "local t = { 1, 3 } table.insert (t, 2, 2) table.remove (t, 1) "
                               "shifted = table.concat (t, ',')").ok);
    EXPECT_EQ (global (sandbox, "shifted"), "2,3");

    // Sorting a made-up length with a comparator written in C never reaches the hook.
    const auto sort = run (sandbox, "table.sort (setmetatable ({}, { __len = function() return 2^31 - 2 end }), rawequal)");
    EXPECT_FALSE (sort.ok);
    EXPECT_NE (sort.message.indexOf ("length beyond the table's elements"), -1) << sort.message;
    // A `__len` shorter than the table is accepted: for `u` it is 2, so only 3 and 1 are sorted
    // and the third element stays 2. table.concat follows `__len` too and gives "1,3", which is
    // why u[3] is added by hand. `t` is sorted a second time with a Lua comparator and ends in
    // descending order.
    ASSERT_TRUE (run (sandbox, "local t = { 3, 1, 2 } table.sort (t) local u = { 3, 1, 2 } "
                               "table.sort (setmetatable (u, { __len = function() return 2 end })) "
                               "table.sort (t, function (a, b) return a > b end) sorted = table.concat (t, ',') .. '|' .. table.concat (u, ',') .. ',' .. u[3]").ok);
    EXPECT_EQ (global (sandbox, "sorted"), "3,2,1|1,3,2");

    // Lua runs finalizers with hooks off, so a looping one would never be stopped.
    const auto finalizer = run (sandbox, "setmetatable ({}, { __gc = function() while true do end end })");
    EXPECT_FALSE (finalizer.ok);
    EXPECT_NE (finalizer.message.indexOf ("__gc"), -1);
    // Only a metatable with `__gc` is refused; one with other fields is set as usual.
    EXPECT_TRUE (run (sandbox, "plain = tostring (getmetatable (setmetatable ({}, { __index = {} })) ~= nil)").ok);
    EXPECT_EQ (global (sandbox, "plain"), "true");
}

TEST (VLuaSandboxTest, TableLibraryLoopsGiveWhatStockLuaGives)
{
    // The range loops the sandbox runs itself, against the stock library.
    const char* const cases[] = {
        "table.concat ({ 1, 2, 'a' }, ', ')", "table.concat ({ 1, 2, 3 }, '-', 2)", "table.concat ({ 1, 2, 3 }, '', 3, 2)",
        "table.concat ({ 1, 2, 3 }, '', 2, 2)", "table.concat ({})", "table.concat ({ 1, {}, 3 })",
        "table.concat ({ 1 }, {})", "table.concat (5)", "table.concat ({ 1, 2 }, '', 1, 3)",
        "table.concat (setmetatable ({}, { __index = function (_, i) return i * 2 end, __len = function() return 3 end }), ',')",
        "table.concat ({ 1, 2 }, ',', math.maxinteger - 1, math.maxinteger)", "table.concat ({ 1, 2 }, ',', 1, 'x')",
        "table.unpack ({ 1, 2, 3 })", "table.unpack ({ 1, 2, 3 }, 2)", "table.unpack ({ 1, 2, 3 }, 2, 5)",
        "table.unpack ({ 1, 2, 3 }, 3, 2)", "table.unpack ({}, 1, 1e7)", "table.unpack ({}, math.mininteger, math.maxinteger)",
        "table.unpack ({ 1 }, math.maxinteger, math.maxinteger)", "table.unpack (5, 1, 2)", "table.unpack ({}, 'x')",
        "table.unpack (setmetatable ({}, { __index = function (_, i) return -i end }), 1, 3)",
        "table.concat (table.move ({ 1, 2, 3, 4 }, 1, 3, 2), ',')", "table.concat (table.move ({ 1, 2, 3, 4 }, 2, 4, 1), ',')",
        "table.concat (table.move ({ 1, 2, 3 }, 1, 3, 1, { 9 }), ',')", "#table.move ({ 1 }, 1, 0, 5)",
        "table.move ({ 1 }, 1, 2, math.maxinteger)", "table.move ({}, 1, 1, 1, 5)", "table.move (5, 1, 1, 1)",
        "table.move ({}, 'a', 1, 1)", "table.move ({}, math.mininteger, -1, 1)",
        "(function() local t = { 1, 2, 3 } table.insert (t, 'x') table.insert (t, 1, 'y') table.insert (t, 3, 'z') return table.concat (t, ',') end)()",
        "table.insert ({ 1 }, 3, 'x')", "table.insert ({ 1 }, 0, 'x')", "table.insert ({ 1 })", "table.insert ({ 1 }, 1, 2, 3)",
        "table.insert (5, 1)", "table.insert ({}, 'a', 1)",
        "(function() local t = { 1, 2, 3, 4 } local a = table.remove (t) local b = table.remove (t, 1) return a, b, table.concat (t, ','), #t end)()",
        "(function() local t = {} return table.remove (t), table.remove (t, 0), table.remove (t, 1), #t end)()",
        "table.remove ({ 1, 2 }, 5)", "table.remove ({ 1, 2 }, -1)", "table.remove (5)",
        ("(function() local t = { n = 0 } local p = setmetatable ({}, { __index = t, __newindex = t, __len = function() return #t end }) "
         "table.insert (p, 'a') table.insert (p, 1, 'b') local r = table.remove (p, 1) return r, table.concat (t, ',') end)()"),
        "table.concat (setmetatable ({}, { __index = function() return 'v' end }), '', 1, 2)",
        "string.rep ('ab', 3, '-')", "string.rep ('ab', 1, '-')", "string.rep ('x', 0)", "string.rep ('x', -5, 'y')",
        "string.rep ('', 5, '-')", "string.rep ('a', 4)", "string.rep ('abc', 5, '')", "#string.rep ('x', 100000, 'yz')",
        "string.rep ('x', 2^40)", "string.rep ('xy', 2^31, 'z')", "string.rep ({}, 2)", "string.rep ('x')",
    };
    // The cases at math.maxinteger and math.mininteger have ranges whose length or last index does
    // not fit a 64-bit integer. table.unpack from the smallest to the largest integer, for
    // example, must raise the stock error and not wrap round to a small count.
    VLuaSandbox sandbox;
    for (const char* c : cases)
    {
        // Cases with metatables check that elements are read and written through `__index`,
        // `__newindex` and `__len`. In the one with the proxy `p`, inserting 'a' and then 'b' at 1
        // makes `t` hold b,a; removing the first returns 'b' and leaves 'a', so the text is "b,a".
        const std::string chunk = std::string (allValues) + "return all (" + c + ")";
        EXPECT_EQ (sandboxResult (sandbox, chunk), stockResult (chunk)) << c;
    }
}

namespace
{
/** The outcome of a chunk run on a thread of its own, or nothing when it did not end
    in a time no test waits for (the thread is then left to run). */
struct TimedRun
{
    // Stays false in a default TimedRun, which is what runWithWatchdog returns after giving up;
    // the other two fields then mean nothing.
    bool ended = false;
    VLuaSandbox::Outcome outcome;
    juce::int64 elapsedMs = 0;   // on the sandbox's own clock
};

// Runs the chunk on a worker thread with a stepping clock and waits for it in real time. A chunk
// stuck inside a C function cannot be interrupted from outside, so giving up means leaving the
// thread behind, and the worker may use nothing that lives in this function's frame.
TimedRun runWithWatchdog (const std::string& chunk, int budgetMs)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        TimedRun result;
    };
    // Both threads hold `shared` by shared_ptr, so a worker that finishes after this function has
    // returned still writes to live memory. The chunk and the budget are copied into the thread
    // for the same reason.
    auto shared = std::make_shared<Shared>();
    std::thread worker ([shared, chunk, budgetMs]
                        {
                            // The same clock as in steppingLimits, built here so that the counter
                            // stays within reach and can be read as the elapsed time after the
                            // run.
                            auto now = std::make_shared<std::atomic<juce::int64>> (0);
                            VLuaSandbox::Limits limits;
                            limits.budgetMs = budgetMs;
                            limits.clock = [now] { return now->fetch_add (1); };
                            VLuaSandbox sandbox (limits);
                            const auto outcome = run (sandbox, chunk);
                            // Taken only after the chunk has ended, so the waiting thread can
                            // check `done` and time out while the chunk is still running.
                            const std::lock_guard<std::mutex> lock (shared->mutex);
                            // The counter includes the looks made while the sandbox was built and
                            // the chunk loaded, each counted as 1 ms.
                            shared->result = { true, outcome, now->load() };
                            shared->done = true;
                            shared->ended.notify_all();
                        });
    std::unique_lock<std::mutex> lock (shared->mutex);
    // The wait checks `done`, so a notification sent before it begins is not lost and a spurious
    // wake-up does not end it. The 600 seconds are real time, unlike the budget, which counts
    // looks at the clock.
    if (! shared->ended.wait_for (lock, std::chrono::seconds (600), [&] { return shared->done; }))
    {
        // Destroying a thread that is still joinable ends the whole program, and join would wait
        // for the stuck chunk, so the worker is let go.
        worker.detach();
        return {};
    }
    lock.unlock();
    // After setting `done` the worker still has to destroy its sandbox. Joining waits for that,
    // and it lets the result be read below without the lock.
    worker.join();
    return shared->result;
}
} // namespace

TEST (VLuaSandboxTest, EveryLibraryFunctionEndsWithinTheBudgetWithHostileRangesAndCMetamethods)
{
    // Every metamethod of `H` is a C function: a library loop that calls one runs no
    // instruction of the script. `H[k]` is "" for every k, so a range over it never
    // meets its end.
    const std::string prelude = "local big = math.maxinteger "
                                "local H = setmetatable ({}, { __index = table.concat, __newindex = rawset, __len = rawlen, "
                                "__call = table.concat, __concat = table.concat, __eq = rawequal, __lt = rawequal, "
                                "__le = rawequal, __unm = table.concat, __tostring = table.concat }) "
                                "local function longLen (n) return setmetatable ({}, { __index = rawlen, "
                                "__newindex = rawset, __len = function() return n end }) end ";
    // The text `s` of one million letters for the rows that need a long subject. It is made by the
    // script itself, so the time and memory it takes count towards the limits of the same run.
    const std::string longText = "local s = ('x'):rep (1e6) ";

    // How each function is called; a function without a row is called as
    // `f (H, 1, big, H)`. `true`: a loop that only the budget ends.
    const std::map<std::string, std::pair<std::string, bool>> hostile = {
        { "table.concat", { "table.concat (H, '', 1, big)", true } },
        { "table.unpack", { "table.unpack (H, 1, 900000)", true } },
        { "table.move", { "table.move (H, 1, 2^24 - 1, 2)", true } },
        { "table.insert", { "table.insert (longLen (2^24 - 2), 1, 'x')", true } },
        { "table.remove", { "table.remove (longLen (2^24 - 2), 1)", true } },
        { "table.sort", { "local t = {} for i = 1, 5e4 do t[i] = setmetatable ({}, getmetatable (H)) end table.sort (t)", false } },
        { "table.pack", { "table.pack (table.unpack (H, 1, 900000))", true } },
        { "string.rep", { "string.rep ('', big) string.rep ('x', 2^31 - 2) string.rep ('ab', 2^24)", false } },
        { "string.gsub", { longText + "s:gsub ('.', H)", true } },
        { "string.find", { longText + "s:find ('.-.-.-y')", true } },
        { "string.match", { longText + "s:match ('.-.-.-y')", true } },
        { "string.gmatch", { longText + "for _ in s:gmatch ('.-.-.-y') do end", true } },
        { "string.format", { "string.format (('%s'):rep (100), table.unpack (H, 1, 100))", false } },
        { "string.byte", { longText + "string.byte (s:sub (1, 4e5), 1, big)", false } },
        { "string.char", { "string.char (string.byte (('x'):rep (4e5), 1, -1))", false } },
        { "string.pack", { "string.pack ('c2000000000', '')", false } },
        { "string.packsize", { "string.packsize (('c2000000000'):rep (10))", false } },
        { "string.unpack", { "string.unpack (('i1'):rep (1e5), ('x'):rep (1e5))", false } },
        { "string.dump", { "string.dump (load ('return 1'))", false } },
        { "string.sub", { longText + "s:sub (-big, big)", false } },
        { "string.len", { longText + "s:len()", false } },
        { "string.lower", { longText + "s:lower()", false } },
        { "string.upper", { longText + "s:upper()", false } },
        { "string.reverse", { longText + "s:reverse()", false } },
        { "load", { "pcall (load, collectgarbage) load (function() return 'x = 1 ' end)", true } },
        { "ipairs", { "for _ in ipairs (H) do end", true } },
        { "pairs", { "for _ in pairs (setmetatable ({}, { __pairs = function() return table.concat, H, 0 end })) do end", true } },
        { "select", { "select ('#', table.unpack (H, 1, 900000))", true } },
        { "pcall", { "pcall (table.concat, H, '', 1, big)", true } },
        { "xpcall", { "xpcall (table.concat, table.concat, H, '', 1, big)", true } },
        { "print", { "print (setmetatable ({}, { __tostring = table.concat }))", false } },
        { "collectgarbage", { "collectgarbage ('step', 2^30) collectgarbage()", false } },
        { "coroutine.wrap", { "coroutine.wrap (table.concat) (H, '', 1, big)", true } },
        { "coroutine.resume", { "coroutine.resume (coroutine.create (table.concat), H, '', 1, big)", true } },
        { "coroutine.create", { "coroutine.resume (coroutine.create (table.unpack), H, 1, 900000)", true } },
        { "coroutine.yield", { "coroutine.wrap (function() while true do coroutine.yield (table.concat (H, '', 1, big)) end end)()", true } },
        { "utf8.len", { longText + "utf8.len (s, 1, -1)", false } },
        { "utf8.codepoint", { longText + "utf8.codepoint (s, 1, 4e5)", false } },
        { "utf8.codes", { longText + "for _ in utf8.codes (s) do end for _ in utf8.codes (s) do end", true } },
        { "utf8.offset", { longText + "utf8.offset (s, 1e6)", false } },
        { "utf8.char", { "utf8.char (string.byte (('x'):rep (4e5), 1, -1))", false } },
    };

    // Every function the sandbox opens: a new one needs a look at its loops.
    std::vector<std::string> functions;
    {
        // Only used to list function names; each call below gets a sandbox of its own. Reading the
        // names from a live state, not from a fixed list, means a function added to the sandbox is
        // tried here without a change to the test.
        VLuaSandbox sandbox;
        auto* state = sandbox.VgetState();
        for (const char* library : { "_G", "table", "string", "math", "utf8", "coroutine" })
        {
            lua_getglobal (state, library);
            // A nil key starts the walk. lua_next takes the key off the stack and pushes the next
            // key and its value; at the end it pushes nothing, so only the library table is left
            // for the pop after the loop.
            lua_pushnil (state);
            while (lua_next (state, -2) != 0)
            {
                // The key's type is checked before lua_tostring, which changes a number to text in
                // place and would confuse the next lua_next. Globals from "_G" keep their bare
                // names, such as "pcall"; the rest get a prefix, such as "table.concat".
                if (lua_type (state, -1) == LUA_TFUNCTION && lua_type (state, -2) == LUA_TSTRING)
                    functions.push_back (std::string (library) == "_G" ? lua_tostring (state, -2)
                                                                        : std::string (library) + "." + lua_tostring (state, -2));
                // Removes the value alone, since lua_next needs the key to go on from.
                lua_pop (state, 1);
            }
            lua_pop (state, 1);
        }
    }
    // If the walk found next to nothing, the loop below would pass without having tried anything.
    ASSERT_GT (functions.size(), 80u);
    // Rows are looked up by name, so one with a misspelt name would never be used, and its
    // function would quietly be called in the default way.
    for (const auto& entry : hostile)
        EXPECT_NE (std::find (functions.begin(), functions.end(), entry.first), functions.end()) << entry.first;

    // Counted in looks at the clock, not real milliseconds, so a loop ends in time only if it
    // keeps looking at the clock.
    constexpr int budgetMs = 1000;
    for (const auto& name : functions)
    {
        const auto row = hostile.find (name);
        const std::string call = row != hostile.end() ? row->second.first : name + " (H, 1, big, H)";
        // In the prelude H[k] turns into table.concat (H, k). rawlen gives H a length of 0, so
        // nothing is joined and the result is "". Tables from longLen claim n elements while
        // rawlen answers each index with 0, so shifting them always finds a value to move.
        const auto timed = runWithWatchdog (prelude + call, budgetMs);
        if (! timed.ended)
        {
            ADD_FAILURE() << name << " never ended: " << call;
            return; // its thread still runs
        }
        // The extra 100 leaves room for looks made after the one that finds the budget spent.
        EXPECT_LE (timed.elapsedMs, budgetMs + 100) << name << ": " << call;
        // Rows marked false, and functions without a row, may end with a result or with an error;
        // for them only the time counts. A row marked true must fail with the budget's message,
        // which shows that its loop was stopped by the budget and not refused for another reason.
        if (row != hostile.end() && row->second.second)
        {
            EXPECT_FALSE (timed.outcome.ok) << name;
            EXPECT_NE (timed.outcome.message.indexOf ("time budget"), -1) << name << ": " << timed.outcome.message;
        }
    }
}

TEST (VLuaSandboxTest, MemoryLimitGivesAnErrorAndTheStateLivesOn)
{
    VLuaSandbox sandbox;
    // A single request for 1 GiB is refused as a whole, while the loop in the small sandbox
    // reaches its limit through many small allocations. Both ways must end in an error the caller
    // gets back as an outcome.
    const auto huge = run (sandbox, "local s = string.rep ('x', 2^30)");
    EXPECT_FALSE (huge.ok);
    EXPECT_TRUE (huge.message.startsWith ("not enough memory")) << huge.message;
    EXPECT_LT (sandbox.VgetMemoryUsed(), sandbox.VgetLimits().memoryLimit);

    VLuaSandbox::Limits small;
    small.memoryLimit = 2 * 1024 * 1024;
    VLuaSandbox smallSandbox (small);
    const auto growing = run (smallSandbox, "local t = {} for i = 1, 1e7 do t[i] = tostring (i) end");
    EXPECT_FALSE (growing.ok);
    EXPECT_NE (growing.message.indexOf ("not enough memory"), -1) << growing.message;
    EXPECT_LE (smallSandbox.VgetMemoryUsed(), small.memoryLimit);

    // The table that filled the memory was a local of the failed chunk, so nothing refers to it
    // any more and its memory can be collected for this run.
    ASSERT_TRUE (run (smallSandbox, "result = #string.rep ('x', 1000)").ok);
    EXPECT_EQ (global (smallSandbox, "result"), "1000");
}

TEST (VLuaSandboxTest, CallGlobalPassesValuesWithTheirBytes)
{
    VLuaSandbox sandbox;
    // `f` writes down what it received: #b and b:byte (2) read 3 and 0 only if the zero byte
    // inside the text arrives, and math.type tells a float from an integer.
    ASSERT_TRUE (run (sandbox, R"(
        function f (a, b, c, t)
            result = string.format ("%s %s|%d|%s|%s|%s|%s", math.type (a), a, #b, b:byte (2), tostring (c), t.k, t[""])
        end
    )").ok);

    // The number 1 reaches Lua as a float and is therefore written "1.0", not "1". The empty text
    // is a key like any other.
    auto table = Value::Table();
    table.Vset ("k", Value::Number (1));
    table.Vset ("", Value::Text ("e"));
    // The text is built with an explicit length, because a string made from the bare literal would
    // end at the zero byte.
    const auto outcome = sandbox.VcallGlobal ("f", { Value::Number (2.5), Value::Text (std::string ("a\0b", 3)),
                                                     Value::Boolean (true), table });
    ASSERT_TRUE (outcome.ok) << outcome.message;
    EXPECT_EQ (global (sandbox, "result"), "float 2.5|3|0|true|1.0|e");
}

TEST (VLuaSandboxTest, ErrorValuesGiveTheirTextOnlyWhenTextOrNumber)
{
    struct Case { const char* body; bool hasMessage; const char* message; };
    // Level 0 keeps the position out of the message, so it is exactly 'x'. Numbers count as text,
    // while a table, a boolean or nil from a bare error () gives no message. The Lua escape \255
    // is a byte that is not valid UTF-8 and comes out as U+FFFD, the three bytes EF BF BD.
    const Case cases[] = {
        { "error ('x', 0)", true, "x" },
        { "error (42)", true, "42" },
        { "error (1.5)", true, "1.5" },
        { "error ({})", false, "" },
        { "error (true)", false, "" },
        { "error ()", false, "" },
        { "error ('bad \\255 byte', 0)", true, "bad \xEF\xBF\xBD byte" },
    };
    for (const auto& c : cases)
    {
        VLuaSandbox sandbox;
        // This run only defines f, so it must succeed; the error is raised later, inside
        // VcallGlobal.
        ASSERT_TRUE (run (sandbox, std::string ("function f() ") + c.body + " end").ok);
        const auto outcome = sandbox.VcallGlobal ("f", {});
        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.hasMessage, c.hasMessage) << c.body;
        EXPECT_EQ (outcome.message, juce::String::fromUTF8 (c.message)) << c.body;
    }

    VLuaSandbox sandbox;
    // Calling a global that does not exist is an ordinary failed outcome, with Lua's own wording
    // and no position in front.
    const auto missing = sandbox.VcallGlobal ("NotDefined", { Value::Number (1) });
    EXPECT_FALSE (missing.ok);
    EXPECT_EQ (missing.message, "attempt to call a nil value");
}

TEST (VLuaSandboxTest, ArgumentReadersFollowLuasConversions)
{
    VLuaSandbox sandbox;
    auto* state = sandbox.VgetState();

    // Each case pushes its value through a function, so the value goes on the stack only when its
    // turn comes.
    struct Case { std::function<void()> push; bool isText; std::string text; };
    // Floats keep their mark: 2.0 reads "2.0" while the integer 5 reads "5", and negative zero
    // keeps its sign. Booleans and tables are not text, and `text` stays empty for them.
    const Case cases[] = {
        { [&] { lua_pushinteger (state, 5); }, true, "5" },
        { [&] { lua_pushnumber (state, 2.0); }, true, "2.0" },
        { [&] { lua_pushnumber (state, -0.0); }, true, "-0.0" },
        { [&] { lua_pushnumber (state, 1e100); }, true, "1e+100" },
        { [&] { lua_pushnumber (state, 0.1); }, true, "0.1" },
        { [&] { lua_pushlstring (state, "a\0b", 3); }, true, std::string ("a\0b", 3) },
        { [&] { lua_pushboolean (state, 1); }, false, "" },
        { [&] { lua_newtable (state); }, false, "" },
    };
    for (const auto& c : cases)
    {
        c.push();
        std::string text;
        EXPECT_EQ (VLuaSandbox::VreadText (state, -1, text), c.isText);
        EXPECT_EQ (text, c.text);
        // lua_tolstring would turn a number on the stack into a string, which can upset a caller
        // that is walking a table with lua_next. This line checks that the value still has a type
        // that fits the case; the check after VreadNumber below is exact.
        EXPECT_EQ (lua_type (state, -1) == LUA_TNUMBER || lua_type (state, -1) == LUA_TSTRING, c.isText)
            << "reading must not convert the value in place";
        lua_pop (state, 1);
    }

    double number = 0;
    // Lua allows spaces around a number in text, so " 12.5 " is read as 12.5. The text must be a
    // number as a whole: "12x" fails and does not give 12.
    lua_pushliteral (state, " 12.5 ");
    EXPECT_TRUE (VLuaSandbox::VreadNumber (state, -1, number));
    EXPECT_EQ (number, 12.5);
    // The value on the stack is still the string, so reading it as a number did not replace it.
    EXPECT_EQ (lua_type (state, -1), LUA_TSTRING);
    lua_pushliteral (state, "12x");
    EXPECT_FALSE (VLuaSandbox::VreadNumber (state, -1, number));
    lua_settop (state, 0);

    // Cuts towards zero, so -3.9 becomes -3 and not -4. Values outside the range of int stop at
    // its limits and NaN gives 0; a plain cast of such doubles to int is undefined in C++.
    EXPECT_EQ (VLuaSandbox::VtruncateToInt32 (3.9), 3);
    EXPECT_EQ (VLuaSandbox::VtruncateToInt32 (-3.9), -3);
    EXPECT_EQ (VLuaSandbox::VtruncateToInt32 (1e20), std::numeric_limits<int>::max());
    EXPECT_EQ (VLuaSandbox::VtruncateToInt32 (-1e20), std::numeric_limits<int>::min());
    EXPECT_EQ (VLuaSandbox::VtruncateToInt32 (std::nan ("")), 0);
}
