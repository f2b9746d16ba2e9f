/*
 * Puts the script functions into a Lua state as globals that share one C entry, and carries each
 * call from the Lua stack to the processor and back. Registration binds the processor pointer and
 * a table index to every global as upvalues. A call reads both back, converts its arguments by the
 * kind letters of the table row, lets the processor run the body and pushes the results. A refused
 * argument, a body that returns false or a C++ exception from either ends in the row's failure
 * results.
 */
#include "lua/VLuaScriptInterface.h"

#include "lua/VLuaDeviceDriverProcessor.h"

using Value = VLuaSandbox::Value;

const std::array<VLuaScriptInterface::Function, VLuaScriptInterface::numFunctions>& VLuaScriptInterface::VgetFunctions()
{
    using F = Failure;
    // A row's position is the index the processor gets in `VrunScriptFunction`, so the rows must
    // keep the order of the `Index` enum. A missing row would compile and leave a null name at the
    // end.
    static const std::array<Function, numFunctions> functions { {
        { "VTCPServerSetup", "nn", F::zero },
        { "VTCPServerClose", "n", F::falseValue },
        { "VTCPServerReplyMessage", "nnt", F::falseValue },
        { "VTCPClientSetup", "tnn", F::zero },
        { "VTCPClientClose", "n", F::falseValue },
        { "VTCPClientIsConnected", "n", F::falseValue },
        { "VTCPClientSendMessage", "nt", F::falseValue },
        { "VUDPServerSetup", "n", F::zero },
        { "VUDPServerClose", "n", F::falseValue },
        { "VUDPClientSendMessage", "tnnt", F::falseValue },
        { "VURLClientSetup", "", F::zero },
        { "VURLClientClose", "n", F::falseValue },
        { "VURLSendGetRequest", "nt", F::textStatusFlag },
        { "VURLSendBackgroundGetRequest", "nt", F::falseValue },
        { "VURLSendRequest", "ntttt", F::textStatusFlag },
        { "VURLSendBackgroundRequest", "ntttt", F::falseValue },
        { "VURLJsonGetString", "nt", F::falseValue },
        { "VURLJsonGetInteger", "nt", F::falseValue },
        { "VURLJsonGetDouble", "nt", F::falseValue },
        { "VHTTPClientSetup", "", F::zero },
        { "VHTTPClientClose", "n", F::falseValue },
        { "VHTTPSetPassword", "nt", F::falseValue },
        { "VHTTPSendRequest", "ntttt", F::textStatus },
        { "VHTTPSendBackgroundRequest", "ntttt", F::falseValue },
        { "VUIUpdateRequest", "tv", F::falseValue },
        { "VUIGetStatus", "t", F::emptyText },
        { "VStartTimer", "n", F::falseValue },
        { "VStopTimer", "", F::falseValue },
        { "VSleep", "n", F::falseValue },
        { "VConsoleLog", "t", F::falseValue },
    } };
    return functions;
}

std::vector<Value> VLuaScriptInterface::VgetFailureResults (Failure failure)
{
    // The number of values matters too: a script that takes text, status and flag from one call
    // gets three values on failure as well.
    switch (failure)
    {
        case Failure::zero:           return { Value::Number (0) };
        case Failure::emptyText:      return { Value::Text ({}) };
        case Failure::textStatus:     return { Value::Text ({}), Value::Number (400) };
        case Failure::textStatusFlag: return { Value::Text ({}), Value::Number (400), Value::Boolean (false) };
        case Failure::falseValue:
        default:                      return { Value::Boolean (false) };
    }
}

//==============================================================================
VLuaSandbox::Outcome VLuaScriptInterface::VregisterFunctions (VLuaSandbox& sandbox, VLuaDeviceDriverProcessor& processor)
{
    // Creating closures and setting globals can raise a Lua error (out of memory), so this runs as
    // a protected call and a failure comes back as the outcome.
    return sandbox.VrunProtected (&VLuaScriptInterface::vregister, &processor);
}

int VLuaScriptInterface::vregister (lua_State* state)
{
    void* processor = lua_touserdata (state, 1);
    const auto& functions = VgetFunctions();
    for (int i = 0; i < numFunctions; ++i)
    {
        // Upvalues are numbered in push order: the processor becomes 1 and the index 2, as
        // `vdispatch` reads them.
        lua_pushlightuserdata (state, processor);
        lua_pushinteger (state, i);
        lua_pushcclosure (state, &VLuaScriptInterface::vcall, 2);
        lua_setglobal (state, functions[(size_t) i].name);
    }
    return 0;
}

// Lua calls this one; nothing with a destructor lives here when it raises.
int VLuaScriptInterface::vcall (lua_State* state)
{
    // `lua_error` may leave by a long jump that skips destructors, so the vectors and strings live
    // in `vdispatch` and are gone before the raise.
    const int results = vdispatch (state);
    if (results < 0)
        return lua_error (state);
    return results;
}

int VLuaScriptInterface::vdispatch (lua_State* state)
{
    auto* processor = static_cast<VLuaDeviceDriverProcessor*> (lua_touserdata (state, lua_upvalueindex (1)));
    const auto index = (int) lua_tointeger (state, lua_upvalueindex (2));
    if (index < 0 || index >= numFunctions)
        return 0;

    const auto& function = VgetFunctions()[(size_t) index];
    std::vector<Value> results;
    // A C++ exception must not travel through Lua's own call frames.
    try
    {
        std::vector<Value> arguments;
        const bool ran = processor != nullptr
                         && vreadArguments (state, *processor, function, arguments)
                         && processor->VrunScriptFunction (index, arguments, results);
        // The assignment also discards results a failing body had already added.
        if (! ran)
            results = VgetFailureResults (function.failure);
    }
    catch (...)
    {
        results = VgetFailureResults (function.failure);
    }
    return VLuaSandbox::VpushValues (state, results);
}

bool VLuaScriptInterface::vreadArguments (lua_State* state, const VLuaDeviceDriverProcessor& processor,
                                          const Function& function, std::vector<Value>& arguments)
{
    // The ID is compared after truncation, so a script's 3.0 matches processor 3.
    double processorID = 0;
    if (! VLuaSandbox::VreadNumber (state, 1, processorID)
        || VLuaSandbox::VtruncateToInt32 (processorID) != processor.VgetProcessorID())
        return false;

    // Position 1 held the processor ID, so "nnt" reads positions 2, 3 and 4. Surplus arguments are
    // not looked at.
    int index = 2;
    for (const char* kind = function.arguments; *kind != 0; ++kind, ++index)
    {
        double number = 0;
        std::string text;
        switch (*kind)
        {
            case 'n':
                if (! VLuaSandbox::VreadNumber (state, index, number))
                    return false;
                arguments.push_back (Value::Number (number));
                break;
            case 't':
                if (! VLuaSandbox::VreadText (state, index, text))
                    return false;
                arguments.push_back (Value::Text (std::move (text)));
                break;
            case 'v':
            default:
                // The read's result is not tested, so a value of another type does not fail the
                // call.
                VLuaSandbox::VreadText (state, index, text);
                arguments.push_back (Value::Text (std::move (text)));
                break;
        }
    }
    return true;
}
