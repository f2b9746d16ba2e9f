// Driver scripts are downloaded or imported: any text, run through a processor's
// start and its callbacks, ends as console lines within the script's budget.
#include "fuzz/VFuzzTarget.h"

#include "core/VUTF8.h"
#include "lua/VLuaDeviceDriverProcessor.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "protocols/VDSPGenericParameterID.h"

#include <atomic>
#include <cstdlib>
#include <memory>

VFUZZ_TARGET (lua_driver_script) (const uint8_t* data, size_t size)
{
    auto driver = std::make_shared<VLuaDeviceDriverDefinition>();
    driver->VsetDefinitionID (4500001);
    driver->VsetLuaScript (VUtility::VstringFromUTF8 (data, size));

    // A clock that moves 1 ms per look and a small heap keep every run short.
    auto now = std::make_shared<std::atomic<juce::int64>> (0);
    VLuaSandbox::Limits limits;
    limits.budgetMs = 50;
    limits.memoryLimit = 8 * 1024 * 1024;
    limits.clock = [now] { return now->fetch_add (1); };

    VDeviceGenericParameterID values;
    values.VaddKeyAttributeString ("value");
    VLuaDeviceDriverProcessor processor ("127.0.0.1", driver, &values, limits);
    processor.VstartDriverScript (1);

    const uint8_t bytes[] = { 'a', 0, 'b' };
    VDSPGenericParameterID volume;
    volume.VaddKeyAttributeString ("Volume");
    processor.timerCallback();
    processor.VudpServerMessageReceivedHandler (1, bytes, 3);
    processor.VtcpServerMessageReceivedHandler (1, 2, bytes, 3);
    processor.VurlReplyHandler (1, "http://127.0.0.1/", true, 200, true, "{}");
    processor.VuiUpdated (&volume, juce::var (12));

    if (! processor.VgetConsoleText().startsWith (VLuaDeviceDriverProcessor::bannerText))
        std::abort();
    processor.VstopDriver();
    return 0;
}
