// A Lua driver file as the driver editor opens it: loaded into a fresh driver, and
// when that succeeds, its command list rebuilt, the driver written again and that
// file read into another driver. A file this program wrote keeps its pages.
#include "fuzz/VFuzzTarget.h"

#include "control/panel/VLuaDriverContainer.h"

#include <memory>

namespace
{
std::unique_ptr<VLuaDriverContainer> fuzzNewDriver()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
    auto* driver = dynamic_cast<VLuaDriverContainer*> (object.get());
    if (driver != nullptr)
        object.release();
    return std::unique_ptr<VLuaDriverContainer> (driver);
}
} // namespace

VFUZZ_TARGET (lua_driver_file) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile ("fuzz_driver.xml", data, size);
    auto driver = fuzzNewDriver();
    VFUZZ_CHECK (driver != nullptr);
    if (! driver->VloadDriverXML (file))
        return 0;

    driver->VrebuildCommandList();
    const auto copy = file.getSiblingFile ("fuzz_driver_copy.xml");
    if (driver->VsaveDriverXML (copy))
    {
        auto reloaded = fuzzNewDriver();
        VFUZZ_CHECK (reloaded != nullptr);
        if (reloaded->VloadDriverXML (copy))
            VFUZZ_CHECK (reloaded->VgetPages().size() == driver->VgetPages().size());
    }
    copy.deleteFile();
    return 0;
}
