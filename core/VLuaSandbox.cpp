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

/** `load` that takes text chunks only, whatever mode the script asks for. */
int vtextOnlyLoad (lua_State* state)
{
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

/** `string.rep` that answers an empty result at once: Lua 5.3 would copy nothing
    n times in C, where the budget's hook never runs. */
int vboundedRep (lua_State* state)
{
    size_t length = 0, separatorLength = 0;
    luaL_checklstring (state, 1, &length);
    const lua_Integer count = luaL_checkinteger (state, 2);
    luaL_optlstring (state, 3, "", &separatorLength);
    if (count <= 0 || length + separatorLength == 0)
    {
        lua_pushliteral (state, "");
        return 1;
    }
    return vcallWrapped (state);
}

/** `table.move` of at most `maximumMoveCount` elements: moving a huge empty range
    loops in C without growing memory. */
int vboundedMove (lua_State* state)
{
    const lua_Integer first = luaL_checkinteger (state, 2);
    const lua_Integer last = luaL_checkinteger (state, 3);
    if (last >= first
        && (lua_Unsigned) last - (lua_Unsigned) first >= (lua_Unsigned) VLuaSandbox::maximumMoveCount)
        return luaL_error (state, "too many elements to move");
    return vcallWrapped (state);
}

/** `table.insert` and `table.remove` of a table whose length is within
    `maximumMoveCount`: a `__len` metamethod can claim any length, and the library
    then shifts that many absent elements in C, without growing memory. */
int vboundedShift (lua_State* state)
{
    if (lua_type (state, 1) == LUA_TTABLE
        && luaL_len (state, 1) >= VLuaSandbox::maximumMoveCount)
        return luaL_error (state, "too many elements to move");
    return vcallWrapped (state);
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
    vwrapField (state, LUA_STRLIBNAME, "rep", &vboundedRep);
    vwrapField (state, LUA_TABLIBNAME, "move", &vboundedMove);
    vwrapField (state, LUA_TABLIBNAME, "insert", &vboundedShift);
    vwrapField (state, LUA_TABLIBNAME, "remove", &vboundedShift);
    vwrapField (state, LUA_TABLIBNAME, "sort", &vboundedSort);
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
    lua_sethook (state, &VLuaSandbox::vbudgetHook, LUA_MASKCOUNT, instructionsPerCheck);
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
        lua_sethook (state, &VLuaSandbox::vbudgetHook, LUA_MASKCOUNT, instructionsPerCheck);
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
    return inEntry && vnow() >= deadline;
}

juce::int64 VLuaSandbox::VgetTimeLeftMs() const
{
    if (! inEntry)
        return juce::jmax (0, limits.budgetMs);
    return juce::jmax ((juce::int64) 0, deadline - vnow());
}

void VLuaSandbox::vbudgetHook (lua_State* luaState, lua_Debug*)
{
    const auto* sandbox = VgetSandbox (luaState);
    if (sandbox == nullptr || ! sandbox->vhasRunOutOfTime())
    {
        // A coroutine switched to every instruction in an earlier entry goes back.
        if (lua_gethookcount (luaState) != instructionsPerCheck)
            lua_sethook (luaState, &VLuaSandbox::vbudgetHook, LUA_MASKCOUNT, instructionsPerCheck);
        return;
    }

    // From here on every instruction fails, so no pcall of the script can go on.
    lua_sethook (luaState, &VLuaSandbox::vbudgetHook, LUA_MASKCOUNT, 1);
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
