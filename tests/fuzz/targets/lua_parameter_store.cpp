// "LuaParameter.xml", the Lua modules' persistent parameters: the input is the file.
// It is read into a store, which is written again and read back: the second read
// must give the same entries, every name once and none empty.
#include "fuzz/VFuzzTarget.h"

#include "control/logic/VCTLLuaParameterStore.h"

VFUZZ_TARGET (lua_parameter_store) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile (VCTLLuaParameterStore::fileName, data, size);
    VCTLLuaParameterStore store (file);
    if (! store.VloadFile())
    {
        VFUZZ_CHECK (store.VgetSize() == 0);
        return 0;
    }

    for (int i = 0; i < store.VgetSize(); ++i)
    {
        VFUZZ_CHECK (store.VgetNames()[i].isNotEmpty());
        VFUZZ_CHECK (store.VgetNames().indexOf (store.VgetNames()[i]) == i);
    }

    juce::MemoryOutputStream written;
    VFUZZ_CHECK (store.VwriteTo (written));
    const auto copyFile = VFuzzTargets::VwriteScratchFile ("copy.xml", (const uint8_t*) written.getData(), written.getDataSize());

    VCTLLuaParameterStore reread (copyFile);
    VFUZZ_CHECK (reread.VloadFile());
    VFUZZ_CHECK (reread.VgetNames() == store.VgetNames());
    VFUZZ_CHECK (reread.VgetValues() == store.VgetValues());
    return 0;
}
