#pragma once

#include "control/logic/VCTLLuaParameterStore.h"
#include "core/VLuaSandbox.h"

#include <memory>

/**
    What every Lua module of the process shares: one sandboxed Lua state, in which all
    module scripts run (their globals survive between runs and are seen by the other
    modules), and the persistent parameter store the scripts reach through three
    global functions:

        VsavePersistentParameter (name, value)  -> true when stored and written (false
                                                   past the store's limits)
        VloadPersistentParameter (name)         -> the value, "" when none
        VclearPersistentParameter (name)        -> true when removed and written

    Names and values are strings or numbers; another type gives false or "" without a
    Lua error. A save or clear called after the run's deadline raises the budget's
    error, since each one rewrites the file. The state is made on first use (with the limits of `VsetLimits`), the
    store read from "LuaParameter.xml" on first use; `VdeleteInstance` closes both
    (the application does so at exit, tests between cases).

    Scripts come with project files from anywhere, so the state is a `VLuaSandbox`:
    no file, process or module access, text chunks only, a time budget per run and a
    memory cap. Users hold `VgetLock` for a whole run: modules of two running
    schematics never share the state at once.
*/
class VCTLLuaRuntime
{
public:
    /** The time budget of one script run, unless `VsetLimits` says otherwise. */
    static constexpr int defaultBudgetMs = 2000;

    static VCTLLuaRuntime& VgetInstance();
    static VCTLLuaRuntime* VfindInstance();
    /** Closes the state and forgets the store (the file stays). */
    static void VdeleteInstance();
    /** The limits of states made from now on; an open state is closed, so the next
        use makes one with them. For tests: a short budget, an injected clock. */
    static void VsetLimits (const VLuaSandbox::Limits& limits);

    ~VCTLLuaRuntime();

    /** The shared state, made and given the three functions on first use; null when it
        cannot be made (logged). Hold `VgetLock` while using it. */
    VLuaSandbox* VgetSandbox();
    /** The shared store, read from its file on first use. */
    VCTLLuaParameterStore& VgetStore();

    juce::CriticalSection& VgetLock() noexcept     { return lock; }

private:
    VCTLLuaRuntime();

    static int vregister (lua_State* state);
    static int vsaveParameter (lua_State* state);
    static int vloadParameter (lua_State* state);
    static int vclearParameter (lua_State* state);
    /** Runs one of the three (0 save, 1 load, 2 clear) and pushes its result; -1 with
        the error on the stack when the push failed. */
    static int vdispatch (lua_State* state, int function);

    juce::CriticalSection lock;
    std::unique_ptr<VLuaSandbox> sandbox;
    std::unique_ptr<VCTLLuaParameterStore> store;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLLuaRuntime)
};
