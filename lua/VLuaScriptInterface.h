#pragma once

#include "core/VLuaSandbox.h"

#include <array>
#include <vector>

class VLuaDeviceDriverProcessor;

/**
    The 30 global functions through which a driver script reaches its processor: the
    table of their names, argument kinds and failure results, their registration in
    a processor's state, and the one C function that serves every call.

    A call finds its processor through the state it runs in (each function is bound
    to the processor that registered it), never through a table shared with other
    threads. Its first argument must be that processor's ID: another ID, a wrong
    argument type or a body that fails gives the function's failure result, and
    nothing is written to the console. Otherwise the processor runs the body
    (`VLuaDeviceDriverProcessor::VrunScriptFunction`) with the arguments read as
    values, and its results are pushed; numbers go back as floats, texts with their
    length.

    Runs on the thread that runs the script, under the processor's lock.
*/
class VLuaScriptInterface
{
public:
    /** The results a function gives when it fails. */
    enum class Failure
    {
        zero,           ///< 0 (setup functions)
        falseValue,     ///< false
        emptyText,      ///< ""
        textStatus,     ///< "", 400
        textStatusFlag  ///< "", 400, false
    };

    struct Function
    {
        const char* name;
        /** One letter per argument after the processor ID: 'n' a number (or a text
            that converts to one), 't' a text (or a number, converted), 'v' a text
            where any other type counts as "". */
        const char* arguments;
        Failure failure;
    };

    /** Positions in the registration order. */
    enum Index
    {
        tcpServerSetup = 0, tcpServerClose, tcpServerReplyMessage, tcpClientSetup, tcpClientClose,
        tcpClientIsConnected, tcpClientSendMessage, udpServerSetup, udpServerClose, udpClientSendMessage,
        urlClientSetup, urlClientClose, urlSendGetRequest, urlSendBackgroundGetRequest, urlSendRequest,
        urlSendBackgroundRequest, urlJsonGetString, urlJsonGetInteger, urlJsonGetDouble, httpClientSetup,
        httpClientClose, httpSetPassword, httpSendRequest, httpSendBackgroundRequest, uiUpdateRequest,
        uiGetStatus, startTimer, stopTimer, sleep, consoleLog,
        numFunctions
    };

    /** Every function, in the order it is registered. */
    static const std::array<Function, numFunctions>& VgetFunctions();

    /** The failure results as values. */
    static std::vector<VLuaSandbox::Value> VgetFailureResults (Failure failure);

    /** Registers every function as a global of the sandbox's state, bound to the
        processor (which must outlive the state). */
    static VLuaSandbox::Outcome VregisterFunctions (VLuaSandbox& sandbox, VLuaDeviceDriverProcessor& processor);

private:
    static int vcall (lua_State* state);
    static int vdispatch (lua_State* state);
    static int vregister (lua_State* state);
    static bool vreadArguments (lua_State* state, const VLuaDeviceDriverProcessor& processor, const Function& function,
                                std::vector<VLuaSandbox::Value>& arguments);
};
