/*
 * Gives the Lua modules of the process one sandboxed state and one parameter store, each made on
 * first use under the instance lock. VgetSandbox opens a state with the current limits and runs
 * vregister in it, which binds the script functions to this object through a closure upvalue. A
 * script call then passes through its entry function into vdispatch, which reads the arguments,
 * asks the store and pushes the reply. The limits live outside the instance under a lock of their
 * own, so they outlast VdeleteInstance.
 */
#include "control/logic/VCTLLuaRuntime.h"

#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "core/VUTF8.h"

namespace
{
VInstanceSlot<VCTLLuaRuntime>& luaRuntimeSlot()
{
    static VInstanceSlot<VCTLLuaRuntime> slot;
    return slot;
}

juce::CriticalSection& luaRuntimeLimitsLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VLuaSandbox::Limits& luaRuntimeLimits()
{
    static VLuaSandbox::Limits limits = []
    {
        VLuaSandbox::Limits l;
        l.budgetMs = VCTLLuaRuntime::defaultBudgetMs;
        return l;
    }();
    return limits;
}

using LuaValue = VLuaSandbox::Value;
} // namespace

VCTLLuaRuntime::VCTLLuaRuntime() = default;

VCTLLuaRuntime::~VCTLLuaRuntime()
{
    // Waits for a run on another thread to end. The state goes before the store because its
    // functions hold a raw pointer to this object.
    const juce::ScopedLock sl (lock);
    sandbox.reset();
    store.reset();
}

VCTLLuaRuntime& VCTLLuaRuntime::VgetInstance()
{
    return *luaRuntimeSlot().VobtainOrMake ([] { return new VCTLLuaRuntime(); });
}

VCTLLuaRuntime* VCTLLuaRuntime::VfindInstance()
{
    return luaRuntimeSlot().Vfind();
}

void VCTLLuaRuntime::VdeleteInstance()
{
    delete luaRuntimeSlot().Vtake();
}

void VCTLLuaRuntime::VsetLimits (const VLuaSandbox::Limits& limits)
{
    {
        // This scope ends before the instance lock is taken: VgetSandbox takes the instance lock
        // first and the limits lock inside it, so holding both here in the other order could
        // deadlock.
        const juce::ScopedLock sl (luaRuntimeLimitsLock());
        luaRuntimeLimits() = limits;
    }
    if (auto* runtime = VfindInstance())
    {
        const juce::ScopedLock sl (runtime->lock);
        runtime->sandbox.reset();
    }
}

//==============================================================================
VLuaSandbox* VCTLLuaRuntime::VgetSandbox()
{
    const juce::ScopedLock sl (lock);
    if (sandbox != nullptr)
        return sandbox.get();

    VLuaSandbox::Limits limits;
    {
        const juce::ScopedLock ll (luaRuntimeLimitsLock());
        limits = luaRuntimeLimits();
    }
    // Kept in a local until it is open and registered, so a failure leaves sandbox null and the
    // next call tries again.
    auto made = std::make_unique<VLuaSandbox> (limits);
    if (! made->VisOpen())
    {
        VUtility::VlogMessageString (1, "VCTLLuaRuntime::VgetSandbox: Cannot open the Lua state: " + made->VgetOpenError());
        return nullptr;
    }
    // Registering allocates inside Lua and can raise; the protected run turns that into a message
    // and hands over this object as argument 1.
    const auto registered = made->VrunProtected (&VCTLLuaRuntime::vregister, this);
    if (! registered.ok)
    {
        VUtility::VlogMessageString (1, "VCTLLuaRuntime::VgetSandbox: Cannot register the script functions: " + registered.message);
        return nullptr;
    }
    sandbox = std::move (made);
    return sandbox.get();
}

VCTLLuaParameterStore& VCTLLuaRuntime::VgetStore()
{
    // Re-entrant, so a script call can come here while its run already holds VgetLock.
    const juce::ScopedLock sl (lock);
    if (store == nullptr)
    {
        store = std::make_unique<VCTLLuaParameterStore>();
        store->VloadFile();
    }
    return *store;
}

//==============================================================================
int VCTLLuaRuntime::vregister (lua_State* state)
{
    void* runtime = lua_touserdata (state, 1);
    const struct
    {
        const char* name;
        lua_CFunction function;
    } functions[] = {
        { "VsavePersistentParameter", &VCTLLuaRuntime::vsaveParameter },
        { "VloadPersistentParameter", &VCTLLuaRuntime::vloadParameter },
        { "VclearPersistentParameter", &VCTLLuaRuntime::vclearParameter },
    };
    for (const auto& f : functions)
    {
        // The closure takes the pointer off the stack as its upvalue and lua_setglobal takes the
        // closure, so each turn leaves the stack level.
        lua_pushlightuserdata (state, runtime);
        lua_pushcclosure (state, f.function, 1);
        lua_setglobal (state, f.name);
    }
    return 0;
}

// Lua calls these; nothing with a destructor lives in them when they raise.
int VCTLLuaRuntime::vsaveParameter (lua_State* state)
{
    // Each save rewrites the file: a script that saves in a loop is stopped at its
    // deadline here rather than a thousand instructions later.
    if (VLuaSandbox::VhasRunOutOfTime (state))
        return VLuaSandbox::VraiseBudgetError (state);
    const int results = vdispatch (state, 0);
    return results < 0 ? lua_error (state) : results;
}

// A load rewrites nothing, so it skips the deadline test.
int VCTLLuaRuntime::vloadParameter (lua_State* state)
{
    const int results = vdispatch (state, 1);
    return results < 0 ? lua_error (state) : results;
}

int VCTLLuaRuntime::vclearParameter (lua_State* state)
{
    if (VLuaSandbox::VhasRunOutOfTime (state))
        return VLuaSandbox::VraiseBudgetError (state);
    const int results = vdispatch (state, 2);
    return results < 0 ? lua_error (state) : results;
}

int VCTLLuaRuntime::vdispatch (lua_State* state, int function)
{
    auto* runtime = static_cast<VCTLLuaRuntime*> (lua_touserdata (state, lua_upvalueindex (1)));
    std::vector<LuaValue> results;
    try
    {
        std::string name, value;
        const bool haveName = VLuaSandbox::VreadText (state, 1, name);
        const bool haveValue = function != 0 || VLuaSandbox::VreadText (state, 2, value);
        const bool usable = runtime != nullptr && haveName && haveValue && ! name.empty();
        // Unusable arguments leave this null, so the store is not even opened and each case below
        // answers false or empty text.
        auto* store = usable ? &runtime->VgetStore() : nullptr;
        // A script's strings are any bytes: ill-formed UTF-8 would make JUCE's string
        // code write past its buffer.
        const auto nameText = VUtility::VstringFromUTF8 (name.data(), name.size());

        switch (function)
        {
            case 0:
                results.push_back (LuaValue::Boolean (
                    store != nullptr && store->VsaveValue (nameText, VUtility::VstringFromUTF8 (value.data(), value.size()))));
                break;
            case 1:
                results.push_back (LuaValue::Text (store != nullptr ? store->VloadValue (nameText).toStdString() : std::string()));
                break;
            default:
                results.push_back (LuaValue::Boolean (store != nullptr && store->VclearValue (nameText)));
                break;
        }
    }
    catch (...)
    {
        // No C++ exception may cross Lua's C frames. The reply keeps the type the script expects:
        // text for a load, a boolean otherwise.
        results.clear();
        results.push_back (function == 1 ? LuaValue::Text ({}) : LuaValue::Boolean (false));
    }
    return VLuaSandbox::VpushValues (state, results);
}
