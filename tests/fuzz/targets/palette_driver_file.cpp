// A Lua driver file as a download unpacks it, before the palette lets it take a
// driver's place in the cache: the input is the file's bytes, checked for driver
// 4000101.
#include "fuzz/VFuzzTarget.h"

#include "ui/panels/VComponentSelectionDisplay.h"

VFUZZ_TARGET (palette_driver_file) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile ("Lua_4000101.xml", data, size);
    VComponentSelectionDisplay::VisDriverFileOf (file, 4000101);
    return 0;
}
