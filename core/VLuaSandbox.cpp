#include "core/VLuaSandbox.h"

#include "core/VLuaPatterns.h"
#include "core/VUTF8.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// Every function below that Lua calls (the lua_CFunctions, the hook, the allocator)
// keeps no C++ object with a destructor alive while it calls a Lua function that may
// raise: a Lua error is a longjmp and would skip that destructor.
namespace
{
//==============================================================================
// Pushing values

int vpushValuesRaw (lua_State* state, const std::vector<VLuaSandbox::Value>& values);

void vpushValue (lua_State* state, const VLuaSandbox::Value& value)
{
    using Kind = VLuaSandbox::Value::Kind;
    switch (value.kind)
    {
        case Kind::number:  lua_pushnumber (state, (lua_Number) value.number); break;
        case Kind::text:    lua_pushlstring (state, value.text.data(), value.text.size()); break;
        case Kind::boolean: lua_pushboolean (state, value.flag ? 1 : 0); break;
        case Kind::table:
        {
            const size_t count = juce::jmin (value.keys.size(), value.values.size());
            lua_createtable (state, 0, (int) juce::jmin (count, (size_t) 1024));
            for (size_t i = 0; i < count; ++i)
            {
                luaL_checkstack (state, 3, "table too deep");
                lua_pushlstring (state, value.keys[i].data(), value.keys[i].size());
                vpushValue (state, value.values[i]);
                lua_rawset (state, -3);
            }
            break;
        }
        case Kind::nil:
        default:            lua_pushnil (state); break;
    }
}

int vpushValuesRaw (lua_State* state, const std::vector<VLuaSandbox::Value>& values)
{
    if (values.size() > 10000)
        return luaL_error (state, "too many values");
    luaL_checkstack (state, (int) values.size() + 2, "too many values");
    for (size_t i = 0; i < values.size(); ++i)
        vpushValue (state, values[i]);
    return (int) values.size();
}

int vpushValuesProtected (lua_State* state)
{
    const auto* values = static_cast<const std::vector<VLuaSandbox::Value>*> (lua_touserdata (state, 1));
    lua_settop (state, 0);
    return vpushValuesRaw (state, *values);
}

struct GlobalCall
{
    const char* name;
    const std::vector<VLuaSandbox::Value>* arguments;
};

int vcallGlobalProtected (lua_State* state)
{
    const auto* call = static_cast<const GlobalCall*> (lua_touserdata (state, 1));
    lua_settop (state, 0);
    lua_getglobal (state, call->name);
    const int count = vpushValuesRaw (state, *call->arguments);
    lua_call (state, count, 0);
    return 0;
}

//==============================================================================
// The library as scripts see it

/** Calls the wrapped library function (upvalue 1) with every argument. */
int vcallWrapped (lua_State* state)
{
    lua_pushvalue (state, lua_upvalueindex (1));
    lua_insert (state, 1);
    lua_call (state, lua_gettop (state) - 1, LUA_MULTRET);
    return lua_gettop (state);
}

/** `load` that takes text chunks only, whatever mode the script asks for, from a
    string or a Lua function: a reader written in C runs no instruction, so the
    budget's hook would never see the parser call it for ever. */
int vtextOnlyLoad (lua_State* state)
{
    if (lua_type (state, 1) == LUA_TFUNCTION && lua_iscfunction (state, 1))
        return luaL_argerror (state, 1, "a string or a Lua function expected");
    if (lua_gettop (state) < 3)
        lua_settop (state, 3); // the environment (4) stays absent
    lua_pushliteral (state, "t");
    lua_replace (state, 3);
    return vcallWrapped (state);
}

/** `setmetatable` without finalizers: Lua runs `__gc` with hooks switched off, so a
    finalizer could loop past the budget. */
int vsetmetatableWithoutFinalizer (lua_State* state)
{
    if (lua_type (state, 2) == LUA_TTABLE)
    {
        lua_pushliteral (state, "__gc");
        const int type = lua_rawget (state, 2);
        lua_pop (state, 1);
        if (type != LUA_TNIL)
            return luaL_error (state, "__gc metamethods are not available to scripts");
    }
    return vcallWrapped (state);
}

//==============================================================================
// Library loops over a range the script chooses. Each element may walk a chain of
// up to 2000 `__index` tables in C, or call a C function as a metamethod, without
// running an instruction: these loops look at the clock themselves.

/** How many elements a library loop handles between two looks at the clock. */
constexpr lua_Integer elementsPerCheck = 64;

void vcheckBudgetEvery (lua_State* state, lua_Integer done)
{
    if (done % elementsPerCheck == 0 && VLuaSandbox::VhasRunOutOfTime (state))
        VLuaSandbox::VraiseBudgetError (state);
}

/** The table library's check of a table argument: a table, or a value whose
    metatable gives the access the function needs. */
enum TableAccess { readAccess = 1, writeAccess = 2, lengthAccess = 4 };

bool vhasMetaField (lua_State* state, const char* key, int metatableIndex)
{
    lua_pushstring (state, key);
    return lua_rawget (state, metatableIndex) != LUA_TNIL;
}

void vcheckTableArgument (lua_State* state, int argument, int access)
{
    if (lua_type (state, argument) == LUA_TTABLE)
        return;
    int pushed = 1;
    if (lua_getmetatable (state, argument)
        && (! (access & readAccess) || vhasMetaField (state, "__index", -(++pushed)))
        && (! (access & writeAccess) || vhasMetaField (state, "__newindex", -(++pushed)))
        && (! (access & lengthAccess) || vhasMetaField (state, "__len", -(++pushed))))
    {
        lua_pop (state, pushed);
        return;
    }
    luaL_checktype (state, argument, LUA_TTABLE); // raises
}

lua_Integer vtableLength (lua_State* state, int argument, int access)
{
    vcheckTableArgument (state, argument, access | lengthAccess);
    return luaL_len (state, argument);
}

/** target[to + i] = source[from + i] for i from 0 to count - 1, in the direction
    asked (backward when the ranges overlap with the target above). */
void vmoveElements (lua_State* state, int source, lua_Integer from, lua_Integer count, int target, lua_Integer to,
                    bool backward)
{
    for (lua_Integer done = 0; done < count;)
    {
        const lua_Integer i = backward ? count - 1 - done : done;
        lua_geti (state, source, from + i);
        lua_seti (state, target, to + i);
        vcheckBudgetEvery (state, ++done);
    }
}

/** A shift of at most `maximumMoveCount` elements: a `__len` metamethod can claim
    any length. */
void vcheckShiftCount (lua_State* state, lua_Unsigned count)
{
    if (count >= (lua_Unsigned) VLuaSandbox::maximumMoveCount)
        luaL_error (state, "too many elements to move");
}

/** `table.move`, at most `maximumMoveCount` elements. */
int vboundedMove (lua_State* state)
{
    const lua_Integer first = luaL_checkinteger (state, 2);
    const lua_Integer last = luaL_checkinteger (state, 3);
    const lua_Integer to = luaL_checkinteger (state, 4);
    const int target = ! lua_isnoneornil (state, 5) ? 5 : 1;
    vcheckTableArgument (state, 1, readAccess);
    vcheckTableArgument (state, target, writeAccess);
    if (last >= first)
    {
        luaL_argcheck (state, (lua_Unsigned) last - (lua_Unsigned) first < (lua_Unsigned) VLuaSandbox::maximumMoveCount,
                       3, "too many elements to move");
        const lua_Integer count = last - first + 1;
        luaL_argcheck (state, to <= LUA_MAXINTEGER - count + 1, 4, "destination wrap around");
        const bool forward = to > last || to <= first || (target != 1 && ! lua_compare (state, 1, target, LUA_OPEQ));
        vmoveElements (state, 1, first, count, target, to, ! forward);
    }
    lua_pushvalue (state, target);
    return 1;
}

/** `table.insert`, shifting at most `maximumMoveCount` elements. */
int vboundedInsert (lua_State* state)
{
    const lua_Integer end = vtableLength (state, 1, readAccess | writeAccess) + 1; // the first empty element
    lua_Integer position = end;
    switch (lua_gettop (state))
    {
        case 2:
            break;
        case 3:
            position = luaL_checkinteger (state, 2);
            luaL_argcheck (state, 1 <= position && position <= end, 2, "position out of bounds");
            vcheckShiftCount (state, (lua_Unsigned) (end - position));
            vmoveElements (state, 1, position, end - position, 1, position + 1, true);
            break;
        default:
            return luaL_error (state, "wrong number of arguments to 'insert'");
    }
    lua_seti (state, 1, position);
    return 0;
}

/** `table.remove`, shifting at most `maximumMoveCount` elements. */
int vboundedRemove (lua_State* state)
{
    const lua_Integer size = vtableLength (state, 1, readAccess | writeAccess);
    lua_Integer position = luaL_optinteger (state, 2, size);
    if (position != size)
        luaL_argcheck (state, 1 <= position && position <= size + 1, 1, "position out of bounds");
    lua_geti (state, 1, position);
    if (position < size)
    {
        vcheckShiftCount (state, (lua_Unsigned) (size - position));
        vmoveElements (state, 1, position + 1, size - position, 1, position, false);
        position = size;
    }
    lua_pushnil (state);
    lua_seti (state, 1, position);
    return 1;
}

/** `table.concat` that looks at the clock as it goes. */
int vboundedConcat (lua_State* state)
{
    lua_Integer last = vtableLength (state, 1, readAccess);
    size_t separatorLength = 0;
    const char* separator = luaL_optlstring (state, 2, "", &separatorLength);
    lua_Integer i = luaL_optinteger (state, 3, 1);
    last = luaL_optinteger (state, 4, last);

    luaL_Buffer buffer;
    luaL_buffinit (state, &buffer);
    for (lua_Integer done = 0; i <= last; ++i)
    {
        lua_geti (state, 1, i);
        if (! lua_isstring (state, -1))
            return luaL_error (state, "invalid value (%s) at index %d in table for 'concat'", luaL_typename (state, -1),
                               (int) i); // the library's own text, its index cut to an int included
        luaL_addvalue (&buffer);
        if (i == last)
            break; // `i + 1` would overflow at the largest integer
        luaL_addlstring (&buffer, separator, separatorLength);
        vcheckBudgetEvery (state, ++done);
    }
    luaL_pushresult (&buffer);
    return 1;
}

/** `table.unpack` that looks at the clock as it goes (the stack bounds the count). */
int vboundedUnpack (lua_State* state)
{
    lua_Integer i = luaL_optinteger (state, 2, 1);
    const lua_Integer last = luaL_opt (state, luaL_checkinteger, 3, luaL_len (state, 1));
    if (i > last)
        return 0;
    lua_Unsigned count = (lua_Unsigned) last - (lua_Unsigned) i;
    if (count >= (lua_Unsigned) std::numeric_limits<int>::max() || ! lua_checkstack (state, (int) (++count)))
        return luaL_error (state, "too many results to unpack");
    for (lua_Integer done = 0;; ++i)
    {
        lua_geti (state, 1, i);
        if (i == last)
            break;
        vcheckBudgetEvery (state, ++done);
    }
    return (int) count;
}

/** `string.rep` that copies by doubling: Lua 5.3 copies the text once per count in C,
    where the budget's hook never runs (1 GB of single bytes, or nothing for ever). */
int vboundedRep (lua_State* state)
{
    size_t length = 0, separatorLength = 0;
    const char* text = luaL_checklstring (state, 1, &length);
    const lua_Integer count = luaL_checkinteger (state, 2);
    const char* separator = luaL_optlstring (state, 3, "", &separatorLength);
    const size_t unit = length + separatorLength;
    if (count <= 0 || unit == 0)
    {
        lua_pushliteral (state, "");
        return 1;
    }

    constexpr size_t largest = (size_t) std::numeric_limits<int>::max(); // Lua's own limit of the result
    if (unit < length || unit > largest / (size_t) count)
        return luaL_error (state, "resulting string too large");

    const size_t total = unit * (size_t) count - separatorLength;
    // More than the state may still hold fails at once, as an allocation would.
    const auto* sandbox = VLuaSandbox::VgetSandbox (state);
    if (sandbox != nullptr && total > sandbox->VgetLimits().memoryLimit - juce::jmin (sandbox->VgetMemoryUsed(), sandbox->VgetLimits().memoryLimit))
    {
        lua_pushliteral (state, "not enough memory");
        return lua_error (state);
    }
    luaL_Buffer buffer;
    char* bytes = luaL_buffinitsize (state, &buffer, total);
    // "text separator" count - 1 times, then the text.
    std::memcpy (bytes, text, length);
    std::memcpy (bytes + length, separator, juce::jmin (separatorLength, total - length));
    const size_t repeated = total - length;
    size_t filled = juce::jmin (unit, repeated);
    while (filled < repeated)
    {
        const size_t step = juce::jmin (filled, repeated - filled);
        std::memcpy (bytes + filled, bytes, step);
        filled += step;
    }
    std::memcpy (bytes + repeated, text, length);
    luaL_pushresultsize (&buffer, total);
    return 1;
}

/** The end of a protected call made for the script: a budget error goes on up,
    whatever caught it; another error gives false and the error value; success gives
    true and every result. Also the continuation after a yield inside the call. */
int vfinishProtectedCall (lua_State* state, int status, lua_KContext extra)
{
    if (status != LUA_OK && status != LUA_YIELD)
    {
        if (VLuaSandbox::VhasRunOutOfTime (state))
            return VLuaSandbox::VraiseBudgetError (state);
        lua_pushboolean (state, 0);
        lua_pushvalue (state, -2);
        return 2;
    }
    return lua_gettop (state) - (int) extra;
}

/** `pcall` that cannot catch the budget's error. */
int vbudgetedPcall (lua_State* state)
{
    luaL_checkany (state, 1);
    lua_pushboolean (state, 1);
    lua_insert (state, 1);
    const int status = lua_pcallk (state, lua_gettop (state) - 2, LUA_MULTRET, 0, 0, &vfinishProtectedCall);
    return vfinishProtectedCall (state, status, 0);
}

/** The message handler `xpcall` puts around the script's (upvalue 1): once the budget
    is spent the error goes on as it stands and the script's handler is not run. The
    budget's error is raised inside the count hook, where Lua has hooks off, and Lua
    calls the message handler right there: a looping handler would never be stopped. */
int vguardedMessageHandler (lua_State* state)
{
    if (VLuaSandbox::VhasRunOutOfTime (state))
        return 1;
    lua_pushvalue (state, lua_upvalueindex (1));
    lua_insert (state, 1);
    lua_call (state, lua_gettop (state) - 1, 1);
    return 1;
}

/** `xpcall` whose handler runs under the budget and cannot catch the budget's error. */
int vbudgetedXpcall (lua_State* state)
{
    const int count = lua_gettop (state);
    luaL_checktype (state, 2, LUA_TFUNCTION);
    lua_pushvalue (state, 2);
    lua_pushcclosure (state, &vguardedMessageHandler, 1);
    lua_replace (state, 2);
    lua_pushboolean (state, 1);
    lua_pushvalue (state, 1);
    lua_rotate (state, 3, 2);   // handler, true, function, arguments...
    const int status = lua_pcallk (state, count - 2, LUA_MULTRET, 2, 2, &vfinishProtectedCall);
    return vfinishProtectedCall (state, status, 2);
}

/** `coroutine.resume` that hands the budget's error on rather than returning it. */
int vbudgetedResume (lua_State* state)
{
    const int results = vcallWrapped (state);
    if (results > 0 && lua_toboolean (state, 1) == 0 && VLuaSandbox::VhasRunOutOfTime (state))
        return VLuaSandbox::VraiseBudgetError (state);
    return results;
}

/** `table.sort` of a table whose length is within its elements: a `__len` metamethod
    can claim any length, and with a comparator written in C (`rawequal`, say) the
    library would then sort billions of absent elements without running an
    instruction. */
int vboundedSort (lua_State* state)
{
    if (lua_type (state, 1) == LUA_TTABLE && luaL_len (state, 1) > (lua_Integer) lua_rawlen (state, 1))
        return luaL_argerror (state, 1, "length beyond the table's elements");
    return vcallWrapped (state);
}

void vwrapGlobal (lua_State* state, const char* name, lua_CFunction wrapper)
{
    lua_getglobal (state, name);
    lua_pushcclosure (state, wrapper, 1);
    lua_setglobal (state, name);
}

void vwrapField (lua_State* state, const char* table, const char* name, lua_CFunction wrapper)
{
    lua_getglobal (state, table);
    lua_getfield (state, -1, name);
    lua_pushcclosure (state, wrapper, 1);
    lua_setfield (state, -2, name);
    lua_pop (state, 1);
}

void vsetField (lua_State* state, const char* table, const char* name, lua_CFunction function)
{
    lua_getglobal (state, table);
    lua_pushcfunction (state, function);
    lua_setfield (state, -2, name);
    lua_pop (state, 1);
}

int vopenLibraries (lua_State* state)
{
    static const luaL_Reg libraries[] = {
        { "_G", luaopen_base },
        { LUA_COLIBNAME, luaopen_coroutine },
        { LUA_TABLIBNAME, luaopen_table },
        { LUA_STRLIBNAME, luaopen_string },
        { LUA_MATHLIBNAME, luaopen_math },
        { LUA_UTF8LIBNAME, luaopen_utf8 },
    };
    for (const auto& library : libraries)
    {
        luaL_requiref (state, library.name, library.func, 1);
        lua_pop (state, 1);
    }

    // Both read the PC's files (and run them).
    lua_pushnil (state);
    lua_setglobal (state, "dofile");
    lua_pushnil (state);
    lua_setglobal (state, "loadfile");

    lua_pushcfunction (state, &vbudgetedPcall);
    lua_setglobal (state, "pcall");
    lua_pushcfunction (state, &vbudgetedXpcall);
    lua_setglobal (state, "xpcall");
    vwrapField (state, LUA_COLIBNAME, "resume", &vbudgetedResume);
    VLuaPatterns::Vinstall (state);
    vwrapGlobal (state, "load", &vtextOnlyLoad);
    vwrapGlobal (state, "setmetatable", &vsetmetatableWithoutFinalizer);
    vwrapField (state, LUA_TABLIBNAME, "sort", &vboundedSort);
    vsetField (state, LUA_STRLIBNAME, "rep", &vboundedRep);
    vsetField (state, LUA_TABLIBNAME, "move", &vboundedMove);
    vsetField (state, LUA_TABLIBNAME, "insert", &vboundedInsert);
    vsetField (state, LUA_TABLIBNAME, "remove", &vboundedRemove);
    vsetField (state, LUA_TABLIBNAME, "concat", &vboundedConcat);
    vsetField (state, LUA_TABLIBNAME, "unpack", &vboundedUnpack);
    return 0;
}

/** Lua's own text of a number value (integers plainly, floats with "%.14g" and a
    ".0" when they would read as an integer). */
std::string vnumberText (lua_State* state, int index)
{
    char buffer[64] = {};
    if (lua_isinteger (state, index))
    {
        std::snprintf (buffer, sizeof (buffer), LUA_INTEGER_FMT, (LUAI_UACINT) lua_tointeger (state, index));
        return buffer;
    }

    std::snprintf (buffer, sizeof (buffer), LUA_NUMBER_FMT, (LUAI_UACNUMBER) lua_tonumber (state, index));
    std::string text (buffer);
    if (text.find_first_not_of ("-0123456789") == std::string::npos)
        text += ".0";
    return text;
}
} // namespace

//==============================================================================
VLuaSandbox::VLuaSandbox (Limits limitsToUse)
    : limits (std::move (limitsToUse))
{
    state = lua_newstate (&VLuaSandbox::vallocate, this);
    if (state == nullptr)
    {
        openError = "not enough memory";
        return;
    }

    const auto opened = VrunProtected (&vopenLibraries, nullptr);
    if (! opened.ok)
    {
        openError = opened.hasMessage ? opened.message : juce::String ("cannot open the libraries");
        lua_close (state);
        state = nullptr;
        return;
    }

    // Installed once on the main thread; every coroutine created later inherits it.
    lua_sethook (state, &VLuaSandbox::vbudgetHook, hookMask, instructionsPerCheck);
}

VLuaSandbox::VLuaSandbox()
    : VLuaSandbox (Limits())
{
}

VLuaSandbox::~VLuaSandbox()
{
    if (state != nullptr)
        lua_close (state);
}

//==============================================================================
VLuaSandbox::Outcome VLuaSandbox::VloadText (const std::string& source, const std::string& chunkName)
{
    if (state == nullptr || ! lua_checkstack (state, 2))
        return { false, true, "not enough memory" };

    const int status = luaL_loadbufferx (state, source.data(), source.size(), chunkName.c_str(), "t");
    if (status != LUA_OK)
        return vtakeError (status);
    return {};
}

VLuaSandbox::Outcome VLuaSandbox::VrunLoadedChunk()
{
    if (state == nullptr || lua_gettop (state) < 1)
        return { false, false, {} };
    return vprotectedCall (0, true);
}

VLuaSandbox::Outcome VLuaSandbox::VcallLoadedChunk (const std::vector<Value>& arguments)
{
    if (state == nullptr || lua_gettop (state) < 1)
        return { false, false, {} };

    const int pushed = VpushValues (state, arguments);
    if (pushed < 0)
    {
        auto outcome = vtakeError (LUA_ERRRUN);
        lua_pop (state, 1); // the chunk
        return outcome;
    }
    if (pushed != (int) arguments.size())
    {
        lua_pop (state, pushed + 1);
        return { false, true, "not enough memory" };
    }
    return vprotectedCall (pushed, true, LUA_MULTRET);
}

VLuaSandbox::Outcome VLuaSandbox::VcallGlobal (const char* name, const std::vector<Value>& arguments)
{
    if (state == nullptr || ! lua_checkstack (state, 2))
        return { false, true, "not enough memory" };

    GlobalCall call { name, &arguments };
    lua_pushcfunction (state, &vcallGlobalProtected);
    lua_pushlightuserdata (state, &call);
    return vprotectedCall (1, true);
}

VLuaSandbox::Outcome VLuaSandbox::VrunProtected (lua_CFunction function, void* userData)
{
    if (state == nullptr || ! lua_checkstack (state, 2))
        return { false, true, "not enough memory" };

    lua_pushcfunction (state, function);
    lua_pushlightuserdata (state, userData);
    return vprotectedCall (1, false);
}

void VLuaSandbox::VclearStack()
{
    if (state != nullptr)
        lua_settop (state, 0);
}

VLuaSandbox::Outcome VLuaSandbox::vprotectedCall (int numArguments, bool budgeted, int numResults)
{
    // An entry started inside another one (a C function calling back into the
    // script) shares the outer entry's deadline.
    const bool startsEntry = budgeted && ! inEntry;
    if (startsEntry)
    {
        inEntry = true;
        deadline = vnow() + juce::jmax (0, limits.budgetMs);
    }

    const int status = lua_pcall (state, numArguments, numResults, 0);

    if (startsEntry)
    {
        inEntry = false;
        lua_sethook (state, &VLuaSandbox::vbudgetHook, hookMask, instructionsPerCheck);
    }

    if (status == LUA_OK)
        return {};
    return vtakeError (status);
}

VLuaSandbox::Outcome VLuaSandbox::vtakeError (int status)
{
    Outcome outcome;
    outcome.ok = false;
    if (status == LUA_ERRMEM && lua_type (state, -1) != LUA_TSTRING)
    {
        outcome.hasMessage = true;
        outcome.message = "not enough memory";
    }
    else
    {
        outcome.hasMessage = VgetErrorText (state, -1, outcome.message);
    }
    lua_pop (state, 1);
    return outcome;
}

//==============================================================================
juce::int64 VLuaSandbox::vnow() const
{
    if (limits.clock)
        return limits.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

bool VLuaSandbox::vhasRunOutOfTime() const
{
    return inEntry && (vnow() >= deadline || vstopRequested());
}

bool VLuaSandbox::vstopRequested() const
{
    return limits.stopRequested && limits.stopRequested();
}

juce::int64 VLuaSandbox::VgetTimeLeftMs() const
{
    if (! inEntry)
        return juce::jmax (0, limits.budgetMs);
    if (vstopRequested())
        return 0;
    return juce::jmax ((juce::int64) 0, deadline - vnow());
}

void VLuaSandbox::vbudgetHook (lua_State* luaState, lua_Debug* debugInfo)
{
    const auto* sandbox = VgetSandbox (luaState);
    if (debugInfo->event == LUA_HOOKCALL || debugInfo->event == LUA_HOOKTAILCALL)
    {
        // A Lua function runs instructions, which the count hook sees. A C function
        // called from C (a metamethod, a comparator, a reader) runs none: a library
        // loop calling one would otherwise never look at the clock.
        if (sandbox == nullptr || ! sandbox->inEntry || ! lua_getinfo (luaState, "S", debugInfo)
            || debugInfo->what == nullptr || debugInfo->what[0] != 'C' || ! sandbox->vhasRunOutOfTime())
            return;
    }
    else if (sandbox == nullptr || ! sandbox->vhasRunOutOfTime())
    {
        // A coroutine switched to every instruction in an earlier entry goes back.
        if (lua_gethookcount (luaState) != instructionsPerCheck)
            lua_sethook (luaState, &VLuaSandbox::vbudgetHook, hookMask, instructionsPerCheck);
        return;
    }

    // From here on every instruction fails, so no pcall of the script can go on.
    lua_sethook (luaState, &VLuaSandbox::vbudgetHook, hookMask, 1);
    VraiseBudgetError (luaState);
}

bool VLuaSandbox::VhasRunOutOfTime (lua_State* luaState)
{
    const auto* sandbox = VgetSandbox (luaState);
    return sandbox != nullptr && sandbox->vhasRunOutOfTime();
}

int VLuaSandbox::VraiseBudgetError (lua_State* luaState)
{
    const auto* sandbox = VgetSandbox (luaState);
    if (sandbox != nullptr && sandbox->vstopRequested())
        return luaL_error (luaState, "script stopped: its driver is stopping");
    const int budget = sandbox != nullptr ? sandbox->limits.budgetMs : 0;
    return luaL_error (luaState, "script stopped: it ran longer than its time budget of %d ms", budget);
}

void* VLuaSandbox::vallocate (void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto* sandbox = static_cast<VLuaSandbox*> (userData);
    // Without a block, `oldSize` names the kind of object, not a size.
    const size_t held = block != nullptr ? oldSize : 0;

    if (newSize == 0)
    {
        std::free (block);
        sandbox->memoryUsed -= juce::jmin (held, sandbox->memoryUsed);
        return nullptr;
    }

    const size_t limit = sandbox->limits.memoryLimit;
    const size_t othersHeld = sandbox->memoryUsed - juce::jmin (held, sandbox->memoryUsed);
    if (newSize > held && (newSize > limit || othersHeld > limit - newSize))
        return nullptr;

    void* moved = std::realloc (block, newSize);
    if (moved == nullptr && newSize <= held)
        moved = block; // Lua relies on shrinking never failing; the block is big enough
    if (moved == nullptr)
        return nullptr;

    sandbox->memoryUsed = othersHeld + newSize;
    return moved;
}

//==============================================================================
VLuaSandbox* VLuaSandbox::VgetSandbox (lua_State* luaState)
{
    if (luaState == nullptr)
        return nullptr;
    void* userData = nullptr;
    if (lua_getallocf (luaState, &userData) != &VLuaSandbox::vallocate)
        return nullptr;
    return static_cast<VLuaSandbox*> (userData);
}

int VLuaSandbox::VpushValues (lua_State* luaState, const std::vector<Value>& values)
{
    // A C function is given room for 20 values; these two need no allocation.
    if (! lua_checkstack (luaState, 2))
        return 0;

    const int before = lua_gettop (luaState);
    lua_pushcfunction (luaState, &vpushValuesProtected);
    lua_pushlightuserdata (luaState, const_cast<std::vector<Value>*> (&values));
    if (lua_pcall (luaState, 1, LUA_MULTRET, 0) != LUA_OK)
        return -1;
    return lua_gettop (luaState) - before;
}

bool VLuaSandbox::VreadText (lua_State* luaState, int index, std::string& text)
{
    switch (lua_type (luaState, index))
    {
        case LUA_TSTRING:
        {
            size_t length = 0;
            const char* bytes = lua_tolstring (luaState, index, &length);
            text.assign (bytes, length);
            return true;
        }
        case LUA_TNUMBER:
            text = vnumberText (luaState, index);
            return true;
        default:
            return false;
    }
}

bool VLuaSandbox::VreadNumber (lua_State* luaState, int index, double& number)
{
    int isNumber = 0;
    const lua_Number value = lua_tonumberx (luaState, index, &isNumber);
    if (isNumber == 0)
        return false;
    number = (double) value;
    return true;
}

int VLuaSandbox::VtruncateToInt32 (double number) noexcept
{
    if (std::isnan (number))
        return 0;
    const double truncated = std::trunc (number);
    if (truncated <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (truncated >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int) truncated;
}

bool VLuaSandbox::VgetErrorText (lua_State* luaState, int index, juce::String& text)
{
    if (lua_type (luaState, index) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* bytes = lua_tolstring (luaState, index, &length);
        text = VUtility::VstringFromUTF8 (bytes, juce::jmin (length, maxErrorTextBytes));
        return true;
    }
    std::string bytes;
    if (! VreadText (luaState, index, bytes))
        return false;
    text = VUtility::VstringFromUTF8 (bytes.data(), bytes.size());
    return true;
}
