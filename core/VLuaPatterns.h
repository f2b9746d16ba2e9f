#pragma once

#include <lua.hpp>

/**
    The pattern functions of a sandboxed Lua state: `string.find`, `string.match`,
    `string.gmatch` and `string.gsub`, with the pattern language of Lua 5.3 (anchors,
    captures and position captures, classes and sets, `%b`, `%f`, back references,
    the four repetitions) and the results and error texts of the stock functions.

    The stock matcher backtracks in C, where the sandbox's count hook never runs: two
    repetitions over a long subject already take longer than any budget. This one
    counts its steps (every character it tries) and looks at the sandbox's clock after
    as many steps as the hook lets instructions run, so a match is stopped by the same
    time budget as the script, with the budget's error. A plain search (no specials, or
    `find`'s fourth argument) takes time in proportion to the lengths of subject and
    pattern.

    Called by Lua only; nothing with a destructor lives in these functions when they
    raise an error.
*/
namespace VLuaPatterns
{
    /** Replaces the four functions in the state's string table (which strings reach
        through their metatable). Raises on lack of memory: call it in protected mode. */
    void Vinstall (lua_State* state);

    /** The most captures a pattern may hold. */
    constexpr int maxCaptures = 32;
    /** How deep the matcher may nest before a pattern is "too complex". */
    constexpr int maxDepth = 200;
}
