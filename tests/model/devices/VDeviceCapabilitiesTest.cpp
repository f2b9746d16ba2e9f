#include "model/devices/VDeviceTestSupport.h"

#include "devices/frame/VDeviceFamilies.h"
#include "model/devices/console/VBorConsoleDevice.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/boreline/VBorelineMiniDevice.h"
#include "model/devices/boreline/VBorelinePanelDevice.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/devices/dante/VDanteDevice.h"
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/marwen/VPendrelDevice.h"

#include <functional>

namespace
{
struct DeviceCase
{
    const char* name;
    std::function<std::unique_ptr<VBaseDevice>()> make;
    int32_t proxyType;  // the kind row the device stands for
};

template <class Device>
std::function<std::unique_ptr<VBaseDevice>()> maker()
{
    return [] { return std::unique_ptr<VBaseDevice> (new Device()); };
}

std::vector<DeviceCase> deviceCases()
{
    return {
        { "first-line DSP", maker<VMarwenDSPDevice>(), 300007 },
        { "wall-panel I/O", maker<VMarwenQDPIODevice>(), 300013 },
        { "control device", maker<VMarwenControlDevice>(), 300009 },
        { "wall controller", maker<VPendrelDevice>(), 300012 },
        { "wall controller with display", maker<VQDPDorinDevice>(), 300015 },
        { "second-line DSP", maker<VBorelineDSPDevice>(), 300002 },
        { "mini panel", maker<VBorelineMiniDevice>(), 300003 },
        { "touch panel", maker<VBorelineTouchDevice>(), 300004 },
        { "PC panel", maker<VBorelinePCDevice>(), 300005 },
        { "site manager", maker<VBorelineSMDevice>(), 300008 },
        { "platform DSP", maker<VGrenmoorDSPDevice>(), 300016 },
        { "Dante device", maker<VDanteDevice>(), 300006 },
    };
}
} // namespace

// The project hands out roles and walks devices by these bits, so a project device
// must answer exactly what the family table says of the unit it stands for.
TEST (DeviceCapabilities, EveryProjectDeviceAnswersItsKindRowOfTheFamilyTable)
{
    for (const auto& c : deviceCases())
    {
        SCOPED_TRACE (c.name);
        const auto* row = VDeviceFamilies::VfindKindByProxyType (c.proxyType);
        ASSERT_NE (row, nullptr);
        const auto device = c.make();
        EXPECT_EQ (device->VgetCapabilities(), row->capabilities);
    }
}

// The views and dialogs ask these roles where they once tested the device's class;
// a kind answering a role it does not have would be edited, linked or listened to as
// another kind.
TEST (DeviceCapabilities, TheRolesCallersAskHoldForExactlyTheirClasses)
{
    auto cases = deviceCases();
    cases.push_back ({ "Dante connection view device", maker<VDanteConnectionDetailDevice>(), 0 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto device = c.make();
        auto* raw = device.get();
        const bool processor = dynamic_cast<VMarwenDSPDevice*> (raw) != nullptr;
        EXPECT_EQ (device->VhostsControlDevice(), processor);
        EXPECT_EQ (device->VhasCapability (VDeviceCapability::firstLineDSP), processor);
        EXPECT_EQ (device->VisControlPanelDevice(), dynamic_cast<VMarwenControlDevice*> (raw) != nullptr);
        EXPECT_EQ (device->VhasCapability (VDeviceCapability::danteConnectionDetail),
                   dynamic_cast<VDanteConnectionDetailDevice*> (raw) != nullptr);
    }
}

// The go-online check reads the run state of a device of either line (a stand-alone
// Dante unit counts as running) and checks nothing of a platform processor; the
// go-online list names neither a platform processor.
TEST_F (VDeviceTest, GoOnlineReadsTheRunStateOfEitherLineAndNothingOfThePlatform)
{
    VTestPhysicalDevice unit (0x2001);
    unit.runState = -1;
    VTestPhysicalDevice danteUnit (0x2002);
    danteUnit.dantePhysical = true;
    danteUnit.runState = 0;

    struct Case
    {
        const char* name;
        std::unique_ptr<VBaseDevice> device;
        bool checked;
        int32_t lineState, danteState;
    };
    Case cases[] = {
        { "first-line DSP", std::make_unique<VMarwenDSPDevice>(), true, -1, 2 },
        { "second-line DSP", std::make_unique<VBorelineDSPDevice>(), true, -1, 2 },
        { "second-line console", std::make_unique<VBorConsoleDevice>(), true, -1, 0 },
        { "Dante device", std::make_unique<VDanteDevice>(), true, -1, 2 },
        { "platform DSP", std::make_unique<VGrenmoorDSPDevice>(), false, 0, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int32_t state = 0;
        EXPECT_EQ (c.device->VreadFirmwareRunState (unit, state), c.checked);
        EXPECT_EQ (state, c.lineState);
        state = 0;
        EXPECT_EQ (c.device->VreadFirmwareRunState (danteUnit, state), c.checked);
        EXPECT_EQ (state, c.danteState);

        auto* named = dynamic_cast<VNamedComponent*> (c.device.get());
        ASSERT_NE (named, nullptr);
        named->VsetName ("Hall");
        EXPECT_EQ (c.device->VgetCompileListName(), c.checked ? "Hall" : "");
    }
}
