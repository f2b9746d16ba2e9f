/*
 * Runs a user's Lua script over the module's pins. Initialising builds the numbered pin keys and
 * loads the script text; each pass then copies updated inputs into `lastInputs`, and only if one
 * was taken calls `vrunScript`. That passes the inputs to the shared sandbox as a table and copies
 * the answer into plain C++ values before the Lua stack is cleared. Back in the pass, outputs that
 * differ are written and the error and debug states reported, or `vfail` reports the failure and
 * no output is touched. The module lock is taken before the shared runtime's lock, an order other
 * code must keep to avoid a deadlock.
 */
#include "control/logic/VCTLULUA___CComponent.h"

#include "control/logic/VCTLLuaRuntime.h"
#include "control/logic/VCTLValueModule.h"

namespace
{
const char* const luaStackMessage = "Error : Lua stack error! Stack not empty when starting the script!\n\nScript aborted!";
const char* const luaLoadMessage = "Error : Lua LoadString error detected in Script!\n\nScript aborted!\n";
const char* const luaCallMessage = "Error : Lua pcall error detected in Script!\n\nScript aborted!\n";
const char* const luaResultMessage = "Error : Expecting script to return a table and a debug string!\n";

/** What the protected reader of the output table fills: per output key, whether a
    value of the pin's kind was there, and the value. */
struct LuaOutputRead
{
    // All six vectors run in parallel: index i is the same output pin in each. The caller sizes
    // them beforehand, so the reader assigns existing elements and never grows a vector.
    const std::vector<std::string>* keys = nullptr;
    const std::vector<int32_t>* kinds = nullptr;
    std::vector<char>* present = nullptr;
    std::vector<bool>* flags = nullptr;
    std::vector<double>* numbers = nullptr;
    std::vector<std::string>* bytes = nullptr;
};

// Runs in protected mode with the output table at 1 and the read at 2. Raw reads
// only: no metamethod (script code) runs here. Nothing with a destructor lives in
// this frame while Lua may raise.
int luaReadOutputTable (lua_State* state)
{
    // Returning early leaves every `present` entry at 0, which the caller treats as no output
    // given.
    auto* read = static_cast<LuaOutputRead*> (lua_touserdata (state, 2));
    if (read == nullptr || lua_type (state, 1) != LUA_TTABLE)
        return 0;

    for (size_t i = 0; i < read->keys->size(); ++i)
    {
        const auto& key = (*read->keys)[i];
        // Pushing the key may allocate and so raise a Lua error, which is why this reader runs
        // under `lua_pcall`.
        lua_pushlstring (state, key.data(), key.size());
        lua_rawget (state, 1);
        // The type is tested before any conversion because Lua's converters are lenient:
        // `lua_tonumberx` would accept the string "5" for a numeric pin, and `lua_tolstring` would
        // turn a number into a string in place. With the test, a value of another type counts as
        // absent.
        const int type = lua_type (state, -1);
        switch ((*read->kinds)[i])
        {
            case VCTLModuleComponent::logicPointKind:
                if (type == LUA_TBOOLEAN)
                {
                    (*read->flags)[i] = lua_toboolean (state, -1) != 0;
                    (*read->present)[i] = 1;
                }
                break;
            case VCTLModuleComponent::numericPointKind:
                if (type == LUA_TNUMBER)
                {
                    (*read->numbers)[i] = (double) lua_tonumberx (state, -1, nullptr);
                    (*read->present)[i] = 1;
                }
                break;
            default:
                if (type == LUA_TSTRING)
                {
                    size_t length = 0;
                    const char* data = lua_tolstring (state, -1, &length);
                    // A C++ exception from the copy must not travel through Lua's own frames. It
                    // is swallowed here, and since `present` is set after the copy, a failed copy
                    // leaves the pin absent.
                    try
                    {
                        (*read->bytes)[i].assign (data, length);
                        (*read->present)[i] = 1;
                    }
                    catch (...)
                    {
                    }
                }
                break;
        }
        // Dropping the value each round keeps the stack depth constant, however many pins there
        // are.
        lua_pop (state, 1);
    }
    // No Lua results: the values leave through the pointer passed as light userdata.
    return 0;
}

const char* luaPinSuffix (int32_t kind)
{
    switch (kind)
    {
        case VCTLModuleComponent::logicPointKind:   return "_Logic";
        case VCTLModuleComponent::numericPointKind: return "_Numeric";
        default:                                    return "_Binary";
    }
}

// Any nonzero number is true, but text is true only as "1" or "true", ignoring case and outer
// spaces; so the number 2 gives true and the text "2" gives false. Binary data and empty values
// give false.
bool luaLogicOf (const juce::var& value)
{
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return (bool) value;
    if (value.isString())
        return value.toString().trim() == "1" || value.toString().trim().equalsIgnoreCase ("true");
    return false;
}
} // namespace

VCTLULUA___CComponent::VCTLULUA___CComponent() = default;

VCTLULUA___CComponent::~VCTLULUA___CComponent()
{
    VCTLULUA___CComponent::VreleaseProcessControl();
}

juce::String VCTLULUA___CComponent::VexpandCarriageReturns (const juce::String& text)
{
    // The search text is two characters, a backslash and an r. Lua takes the resulting carriage
    // return as a line end, so a script stored on one line regains its lines.
    return text.replace ("\\r", "\r");
}

// Fills `keys` and `values` so that one index means the same pin in both, which the script run
// relies on. Numbering runs on across the kinds: counts of 1, 2 and 0 give "1_Logic", "2_Numeric"
// and "3_Numeric".
void VCTLULUA___CComponent::vbuildPins (const int32_t counts[3], juce::StringArray& keys, std::vector<PinValue>& values)
{
    keys.clear();
    values.clear();
    int number = 1;
    for (int k = 0; k < 3; ++k)
    {
        // Relies on the logic, numeric and byte-stream kinds being consecutive constants in that
        // order, matching the order of `counts`.
        const int32_t kind = logicPointKind + k;
        for (int i = 0; i < counts[k]; ++i)
        {
            keys.add (juce::String (number++) + luaPinSuffix (kind));
            PinValue value;
            value.kind = kind;
            values.push_back (std::move (value));
        }
    }
}

//==============================================================================
void VCTLULUA___CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Clears what an earlier run left, so it has to come before the pins are built. It takes the
    // module lock again, which works because a JUCE critical section is re-entrant.
    VreleaseProcessControl();

    // A list holds at most 256 points, so no count from a file means more pins.
    const auto bounded = [this] (int32_t kind, bool input)
    { return juce::jlimit ((int32_t) 0, (int32_t) maxPoints, VgetUserCount (kind, input)); };
    const int32_t inputs[3] = { bounded (logicPointKind, true), bounded (numericPointKind, true), bounded (byteStreamPointKind, true) };
    const int32_t outputs[3] = { bounded (logicPointKind, false), bounded (numericPointKind, false),
                                 bounded (byteStreamPointKind, false) };
    vbuildPins (inputs, inputKeys, lastInputs);
    vbuildPins (outputs, outputKeys, lastOutputs);

    // Changes are collected as pointers to path strings, so the paths are kept in members and not
    // built as temporaries for each report.
    errorPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, errorParameter);
    debugPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, debugParameter);

    juce::var body;
    // With no stored body the script is empty. It still loads, but returns nothing, so a run fails
    // at the check for two results.
    script = vreadSetting (settingModuleType, moduleWideChannel, 0, scriptParameter, body) ? VexpandCarriageReturns (body.toString())
                                                                                           : juce::String();
    scriptError = false;
    debugText.clear();
    // Marks the module for the first pass; that pass still runs the script only if an input was
    // updated.
    vsetPending (true);
}

// Empties the pins, the script and the states but leaves the two paths alone. Calling it again on
// a released module changes nothing.
void VCTLULUA___CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    inputKeys.clear();
    outputKeys.clear();
    lastInputs.clear();
    lastOutputs.clear();
    script.clear();
    debugText.clear();
    scriptError = false;
}

void VCTLULUA___CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    if (channel != moduleWideChannel || parameter != scriptParameter)
        return;
    const juce::ScopedLock sl (VgetModuleLock());
    script = VexpandCarriageReturns (text);
    // The mark alone does not rerun the script: the new text waits until a pass finds an updated
    // input.
    vsetPending (true);
}

//==============================================================================
void VCTLULUA___CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t, juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());

    // 1. The inputs updated in this cycle become the last values.
    bool taken = false;
    for (size_t i = 0; i < lastInputs.size(); ++i)
    {
        // Pins past this limit have no buffer cell. They keep their default value, yet still
        // appear in the table the script receives.
        if (i >= (size_t) maxBufferPoints)
            break;
        const int id = vgetInputBuffer ((int) i);
        if (! buffers.VisUpdated (id))
            continue;
        const auto& value = buffers.VgetValue (id);
        auto& last = lastInputs[i];
        switch (last.kind)
        {
            case logicPointKind:
                // An update counts even when the value is the same as before: the script is
                // triggered by updates, not by changes.
                last.flag = luaLogicOf (value);
                taken = true;
                break;
            case numericPointKind:
                last.number = VCTLValueModule::vnumberOf (value);
                taken = true;
                break;
            default:
                // A value without binary data is skipped: the old bytes stay, and this pin does
                // not cause a run.
                if (auto* block = value.getBinaryData())
                {
                    last.bytes.assign (static_cast<const char*> (block->getData()), block->getSize());
                    taken = true;
                }
                break;
        }
    }

    // 2. A pending mark alone does not run the script.
    if (! taken)
    {
        vsetPending (false);
        return;
    }

    std::vector<PinValue> results;
    std::vector<bool> present;
    juce::String message;
    // Failure returns before any output is written, so the cells keep the values of the last good
    // run.
    if (! vrunScript (message, results, present))
    {
        vfail (message, changedPaths, changedTexts);
        return;
    }

    // 9. Outputs of the right kind that changed (or were never valid) are written.
    for (size_t o = 0; o < lastOutputs.size() && o < results.size(); ++o)
    {
        if (! present[o])
            continue;
        auto& last = lastOutputs[o];
        const auto& result = results[o];
        const int id = o < (size_t) maxBufferPoints ? vgetOutputBuffer ((int) o) : -1;
        // An output that is not valid yet is written even when the result equals the remembered
        // value. For example, a first result of false matches the initial flag, but the cell still
        // has to receive it.
        const bool valid = buffers.VisValid (id);
        switch (last.kind)
        {
            case logicPointKind:
                if (result.flag != last.flag || ! valid)
                {
                    last.flag = result.flag;
                    buffers.VwriteValue (id, last.flag);
                }
                break;
            case numericPointKind:
                // NaN compares unequal to itself, so a NaN result is written on every run.
                if (result.number != last.number || ! valid)
                {
                    last.number = result.number;
                    buffers.VwriteValue (id, last.number);
                }
                break;
            default:
                if (result.bytes != last.bytes || ! valid)
                {
                    last.bytes = result.bytes;
                    buffers.VwriteValue (id, juce::MemoryBlock (last.bytes.data(), last.bytes.size()));
                }
                break;
        }
    }

    // 11.-13. States that changed are reported.
    if (scriptError)
    {
        scriptError = false;
        vreportValue (errorPath, "0", changedPaths, changedTexts);
    }
    // Also true on the first good run after a failure with a different text, because `vfail`
    // stored its message in `debugText`.
    if (message != debugText)
    {
        debugText = message;
        vreportValue (debugPath, debugText, changedPaths, changedTexts);
    }
    vsetPending (false);
}

// Performs one run on the shared Lua state. Once the sandbox is obtained, every way out leaves the
// stack empty, since the next run refuses to start on a stack that is not. `results` and `present`
// are filled only on success, with one entry per output pin.
bool VCTLULUA___CComponent::vrunScript (juce::String& message, std::vector<PinValue>& results, std::vector<bool>& present)
{
    auto& runtime = VCTLLuaRuntime::VgetInstance();
    const juce::ScopedLock sl (runtime.VgetLock());
    auto* sandbox = runtime.VgetSandbox();
    if (sandbox == nullptr)
    {
        message = juce::String (luaCallMessage) + "not enough memory";
        return false;
    }
    lua_State* state = sandbox->VgetState();

    // 3. Another user left values behind: refuse rather than misread them.
    if (lua_gettop (state) != 0)
    {
        message = luaStackMessage;
        sandbox->VclearStack();
        return false;
    }

    // 4. One text chunk, loaded anew each run. Its name is the script's start, so
    //    Lua's messages quote it as for a string chunk (Lua shows no more of it).
    const auto source = script.toStdString();
    const auto loaded = sandbox->VloadText (source, source.substr (0, 2 * LUA_IDSIZE));
    if (! loaded.ok)
    {
        message = juce::String (luaLoadMessage) + loaded.message;
        sandbox->VclearStack();
        return false;
    }

    // 5.-6. The input table is its one argument; every result is kept.
    auto table = VLuaSandbox::Value::Table();
    for (size_t i = 0; i < lastInputs.size(); ++i)
    {
        const auto& last = lastInputs[i];
        // Indexing the keys by the input's position is valid because `vbuildPins` added both
        // together.
        auto key = inputKeys[(int) i].toStdString();
        switch (last.kind)
        {
            case logicPointKind:   table.Vset (std::move (key), VLuaSandbox::Value::Boolean (last.flag)); break;
            case numericPointKind: table.Vset (std::move (key), VLuaSandbox::Value::Number (last.number)); break;
            default:               table.Vset (std::move (key), VLuaSandbox::Value::Text (last.bytes)); break;
        }
    }
    const auto called = sandbox->VcallLoadedChunk ({ std::move (table) });
    if (! called.ok)
    {
        message = juce::String (luaCallMessage) + called.message;
        sandbox->VclearStack();
        return false;
    }

    // 7. A table and a string or number, nothing else.
    const int count = lua_gettop (state);
    // The stack was empty before the load, so its height now is the number of results. Returning a
    // third value fails just as returning only the table does.
    if (count != 2)
    {
        message = juce::String (luaResultMessage) + "Table or debug string not found!";
        sandbox->VclearStack();
        return false;
    }
    // For the same reason the first result sits at index 1 and the second at index 2.
    if (lua_type (state, 1) != LUA_TTABLE)
    {
        message = juce::String (luaResultMessage) + "Table not found!";
        sandbox->VclearStack();
        return false;
    }
    juce::String debug;
    if (! VLuaSandbox::VgetErrorText (state, 2, debug))
    {
        message = juce::String (luaResultMessage) + "Debug string not found!";
        sandbox->VclearStack();
        return false;
    }

    // 8.-9. The debug text, then the output values read raw from the table.
    std::vector<std::string> keys;
    // Keys and kinds are copied out first so the reader needs nothing but the pointers in `read`;
    // these vectors belong to this frame, which a Lua error inside the protected call does not
    // unwind.
    std::vector<int32_t> kinds;
    for (size_t o = 0; o < lastOutputs.size(); ++o)
    {
        keys.push_back (outputKeys[(int) o].toStdString());
        kinds.push_back (lastOutputs[o].kind);
    }
    std::vector<char> found (keys.size(), 0);
    std::vector<bool> flags (keys.size(), false);
    std::vector<double> numbers (keys.size(), 0.0);
    std::vector<std::string> bytes (keys.size());
    LuaOutputRead read { &keys, &kinds, &found, &flags, &numbers, &bytes };

    // Three pushes follow outside protected mode, so the room is checked first: `lua_checkstack`
    // answers false when the stack cannot grow instead of raising an error.
    bool readOk = lua_checkstack (state, 4) != 0;
    if (readOk)
    {
        lua_pushcfunction (state, &luaReadOutputTable);
        lua_pushvalue (state, 1);
        lua_pushlightuserdata (state, &read);
        // Two arguments and no results. The table is pushed as a copy so that the reader finds it
        // at its own index 1 and `read` at 2.
        readOk = lua_pcall (state, 2, 0, 0) == LUA_OK;
    }
    // Clears the two script results and, after a failed read, the error message too. The bytes
    // were already copied into C++ strings, so nothing below depends on Lua memory.
    sandbox->VclearStack();
    if (! readOk)
    {
        message = juce::String (luaCallMessage) + "not enough memory";
        return false;
    }

    results.resize (keys.size());
    present.assign (keys.size(), false);
    for (size_t o = 0; o < keys.size(); ++o)
    {
        present[o] = found[o] != 0;
        results[o].kind = kinds[o];
        results[o].flag = flags[o];
        results[o].number = numbers[o];
        results[o].bytes = std::move (bytes[o]);
    }
    // Expanded before it is returned, so the pass compares it with a `debugText` in the same form.
    message = VexpandCarriageReturns (debug);
    return true;
}

void VCTLULUA___CComponent::vfail (const juce::String& message, juce::Array<const juce::String*>& changedPaths,
                                   juce::StringArray& changedTexts)
{
    // The pending mark stays: the next pass with an updated input tries again.
    debugText = message;
    // Remembered so that the next good run reports the error state as "0". Both reports are made
    // on each failure, without comparing to the previous message.
    scriptError = true;
    vreportValue (errorPath, "1", changedPaths, changedTexts);
    vreportValue (debugPath, debugText, changedPaths, changedTexts);
}
