#pragma once

#include <juce_core/juce_core.h>
#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/**
    A Lua 5.3 state for scripts that come from outside (downloaded drivers, imported
    projects): it may compute, but not reach the PC, and it cannot keep the thread
    that runs it.

    - Libraries: base, string, table, math, utf8 and coroutine only. No `os`, `io`,
      `package` (`require`), `debug`, `dofile` or `loadfile`; `load` and every chunk
      the owner loads take text only (mode "t"), so no hand-made bytecode runs.
    - Time: every entry into the script (`VrunLoadedChunk`, `VcallGlobal`) has a
      wall-clock budget. A count hook, which every coroutine inherits, raises a Lua
      error once the budget is spent, and then at every further instruction, so a
      `pcall` in the script cannot swallow it: `pcall`, `xpcall` and
      `coroutine.resume` hand a budget error on instead of returning it, and a message
      handler of `xpcall` is not run once the budget is spent (Lua would run it with
      hooks off, where nothing could stop it). The pattern functions (`find`,
      `match`, `gmatch`, `gsub`) are the sandbox's own (core/VLuaPatterns.h), whose
      matcher counts its steps against the same budget. A C function called from C
      (a metamethod, a comparator, a `load` reader) runs no instruction, so the hook
      also looks at the clock at every call of a C function. The library loops over
      a range the script chooses look at the clock themselves, every 64 elements
      (`table.concat`, `unpack`, `move`, `insert`, `remove`: each element may walk a
      chain of 2000 `__index` tables in C); `string.rep` copies by doubling; `load`
      takes a string or a Lua function only; `table.move`, `insert` and `remove`
      shift at most `maximumMoveCount` elements, and `table.sort` no more than the
      table's elements. `__gc` metamethods, during which Lua switches hooks off, are
      refused.
    - Memory: the allocator refuses to let the state grow past its limit; the script
      then gets Lua's "not enough memory" error.

    No Lua error crosses C++ code: the owner's calls run in protected mode, C
    functions registered by the owner keep no C++ object alive while they call a Lua
    function that may raise, and results and arguments are pushed by `VpushValues`,
    which catches errors itself (Debian builds Lua as C, whose errors are `longjmp`s).

    Not thread-safe: the owner serialises every use of the state (the Lua driver
    processor does so under its lock).
*/
class VLuaSandbox
{
public:
    /** Milliseconds of a monotonic clock. */
    using Clock = std::function<juce::int64()>;

    struct Limits
    {
        int budgetMs = 10000;                        ///< wall-clock time of one entry
        size_t memoryLimit = 64 * 1024 * 1024;       ///< bytes the state may hold
        Clock clock;                                 ///< empty: the steady system clock
        /** Asked (from the script's thread) wherever the budget is checked; true ends
            the running entry as a spent budget does. Empty: never. */
        std::function<bool()> stopRequested;
    };

    /** A value handed into the script or back from a C function: a number (pushed as
        a float), a byte string (zero bytes kept), a boolean, nil, or a table of byte
        string keys to values. */
    struct Value
    {
        enum class Kind { nil, number, text, boolean, table };

        Kind kind = Kind::nil;
        double number = 0.0;
        std::string text;
        bool flag = false;
        std::vector<std::string> keys;   ///< table keys, in order (a later equal key wins)
        std::vector<Value> values;       ///< the value of each key

        static Value Number (double n)              { Value v; v.kind = Kind::number; v.number = n; return v; }
        static Value Text (std::string bytes)       { Value v; v.kind = Kind::text; v.text = std::move (bytes); return v; }
        static Value Boolean (bool b)               { Value v; v.kind = Kind::boolean; v.flag = b; return v; }
        static Value Table()                        { Value v; v.kind = Kind::table; return v; }
        void Vset (std::string key, Value value)    { keys.push_back (std::move (key)); values.push_back (std::move (value)); }
    };

    /** What a protected step gave: success, or the error, with its text when the
        error value was a string or a number. */
    struct Outcome
    {
        bool ok = true;
        bool hasMessage = false;
        juce::String message;
    };

    /** Builds the state and opens the allowed libraries; check `VisOpen`. */
    explicit VLuaSandbox (Limits limits);
    /** The same with the default limits. */
    VLuaSandbox();
    ~VLuaSandbox();

    /** False when the state could not be built (its reason in `VgetOpenError`). */
    bool VisOpen() const noexcept                { return state != nullptr; }
    const juce::String& VgetOpenError() const    { return openError; }

    /** The state, for registering functions and reading values; null when not open. */
    lua_State* VgetState() const noexcept        { return state; }

    //==============================================================================
    /** Loads a text chunk; on success its function is left on the stack. */
    Outcome VloadText (const std::string& source, const std::string& chunkName);

    /** Runs the function `VloadText` left on the stack (no arguments, no results),
        within the budget. */
    Outcome VrunLoadedChunk();

    /** Calls the function `VloadText` left on the stack with the arguments, within
        the budget; every result it returns stays on the stack (none on failure). */
    Outcome VcallLoadedChunk (const std::vector<Value>& arguments);

    /** Calls the global of that name with the arguments (no results), within the
        budget. Calling a global that is not a function fails like any call of nil. */
    Outcome VcallGlobal (const char* name, const std::vector<Value>& arguments);

    /** Runs a C function in protected mode with `userData` as its one light userdata
        argument (no results, no budget): for registering the owner's functions. */
    Outcome VrunProtected (lua_CFunction function, void* userData);

    /** Empties the stack. */
    void VclearStack();

    /** Milliseconds left of the running entry's budget (0 when spent); the whole
        budget when no entry runs. What blocking script functions may wait at most. */
    juce::int64 VgetTimeLeftMs() const;

    /** Bytes the state holds now. */
    size_t VgetMemoryUsed() const noexcept       { return memoryUsed; }

    const Limits& VgetLimits() const noexcept    { return limits; }

    //==============================================================================
    // For C functions registered in a sandbox state.

    /** The sandbox that owns a state (or one of its coroutines); null for others. */
    static VLuaSandbox* VgetSandbox (lua_State* state);

    /** Pushes the values in protected mode. Returns how many were pushed, or -1 with
        the error value on top of the stack: the caller lets its C++ objects go and
        then raises it (`lua_error`). */
    static int VpushValues (lua_State* state, const std::vector<Value>& values);

    /** A string argument, or a number converted to text as Lua converts it, without
        touching the Lua stack (a conversion by Lua could raise). False for others. */
    static bool VreadText (lua_State* state, int index, std::string& text);

    /** A number argument, or a string that converts to one. False for others. */
    static bool VreadNumber (lua_State* state, int index, double& number);

    /** A number truncated towards zero into the 32-bit range (saturated; NaN is 0). */
    static int VtruncateToInt32 (double number) noexcept;

    /** The text of the error value at the index when it is a string or a number (its
        first `maxErrorTextBytes` bytes: a script chooses how long its errors are). */
    static bool VgetErrorText (lua_State* state, int index, juce::String& text);

    /** The most bytes of an error value taken into its text. */
    static constexpr size_t maxErrorTextBytes = 16 * 1024;

    /** True while an entry of the state's sandbox runs past its budget: the script is
        being stopped, and no C function may let it go on. */
    static bool VhasRunOutOfTime (lua_State* state);

    /** Raises the budget's error (a Lua error: it does not return). For C functions
        that find `VhasRunOutOfTime` true in the middle of their work. */
    static int VraiseBudgetError (lua_State* state);

    /** How many instructions run between two looks at the clock. */
    static constexpr int instructionsPerCheck = 1000;

    /** Largest range `table.move` takes: more elements than the memory limit can hold. */
    static constexpr lua_Integer maximumMoveCount = lua_Integer (1) << 24;

private:
    const Limits limits;
    lua_State* state = nullptr;
    juce::String openError;
    size_t memoryUsed = 0;
    bool inEntry = false;
    juce::int64 deadline = 0;

    juce::int64 vnow() const;
    bool vhasRunOutOfTime() const;
    bool vstopRequested() const;

    static constexpr int hookMask = LUA_MASKCOUNT | LUA_MASKCALL;
    Outcome vprotectedCall (int numArguments, bool budgeted, int numResults = 0);
    Outcome vtakeError (int status);

    static void* vallocate (void* userData, void* block, size_t oldSize, size_t newSize);
    static void vbudgetHook (lua_State* state, lua_Debug* debugInfo);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaSandbox)
};
