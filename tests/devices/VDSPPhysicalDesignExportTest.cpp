// Writing the design a DSP unit's proxy holds to a design file: a proxy of another
// class or one without the device's design writes nothing and says why.
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/VSecondLineUnits.h"

#include "support/VLogCapture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace VSecondLineTesting;

// Adds nothing to VSecondLineDeviceTest; a fixture name of its own groups these tests in the
// results.
class VDSPPhysicalDesignExportTest : public VSecondLineDeviceTest
{
};

TEST_F (VDSPPhysicalDesignExportTest, AUnitWithoutTheDevicesDesignWritesNothing)
{
    const auto file = dataFolder().getChildFile ("export.sxml");
    struct Case
    {
        const char* what;
        // Held as a function so that a unit is made and exported only when the loop calls it,
        // after that case's log capture has started.
        std::function<bool()> run;
        // The two refusals of one class differ only in this text, so it tells a proxy of the wrong
        // class from a DSP proxy with nothing read.
        const char* line;
    };
    const Case cases[] = {
        { "second line, plain proxy",
          [&] { return units.add<VBorelineDSPPhysicalDevice, VBorelineDeviceProxy> (1, "A", true).VexportDeviceSchamaticAndPresetToFile (file); },
          "VBorelineDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile: error creating schematic. Operation aborted!" },
        { "second line, nothing read",
          [&] { return units.add<VBorelineDSPPhysicalDevice, VBorelineDSPDeviceProxy> (2, "B", true).VexportDeviceSchamaticAndPresetToFile (file); },
          "VBorelineDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile: cannot obtain device schematic or preset data. operation aborted!" },
        { "first line, plain proxy",
          [&] { return units.add<VMarwenDSPPhysicalDevice, VMarwenDeviceProxy, VMarwenDeviceID> (3, "C", true).VexportDeviceSchamaticAndPresetToFile (file); },
          "VMarwenDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile: error creating schematic. Operation aborted!" },
        { "first line, nothing read",
          [&] { return units.add<VMarwenDSPPhysicalDevice, VMarwenDSPDeviceProxy, VMarwenDeviceID> (4, "D", true).VexportDeviceSchamaticAndPresetToFile (file); },
          "VMarwenDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile: cannot obtain device schematic or preset data. operation aborted!" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new capture for each case, so a line logged by an earlier case cannot satisfy a later
        // one.
        VLogCapture log;
        EXPECT_FALSE (c.run());
        EXPECT_TRUE (log.contains (c.line));
        // All four cases share one path, so a file left by one export would also fail the cases
        // after it.
        EXPECT_FALSE (file.exists());
    }
}
