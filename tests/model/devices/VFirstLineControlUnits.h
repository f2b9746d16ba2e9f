/*
 * Supplies a fixture for tests of control devices: type IDs, one unit ID and static helpers that
 * keep no state between calls. One helper runs design file generation and packs the return value,
 * the message and the reported units into a struct. Another puts a protocol or Lua driver control
 * on a page. The rest turn raw text data, an XML header, a file's mode and a proxy's recorded
 * argument into values that a test can compare directly.
 */
#pragma once

// The first line's control devices in a project (touch-screen control devices and
// wall controllers) with the real physical units and recording proxies of their
// real classes.
#include "model/devices/VSecondLineUnits.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "core/VXmlEnvelope.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/marwen/VPendrelDevice.h"
#include "protocols/VDSPGenericParameterID.h"

#include <sys/stat.h>

class VFirstLineControlTest : public VSecondLineDeviceTest
{
protected:
    static constexpr int32_t wallControllerType = 701021;   // "MWC-8"
    static constexpr int32_t wallPanelType = 701026;        // "MWD-4"
    static constexpr int32_t touchDeviceType = 701012;
    static constexpr uint64_t unitID = 1234;

    struct Load
    {
        bool result = false;
        juce::String message;
        // These are plain pointers, so the units have to outlive the use of this struct.
        juce::Array<VPhysicalDeviceFace*> loading;
    };
    static Load load (VBaseDevice& device)
    {
        Load l;
        l.result = device.VgenerateDeviceDesignFiles (l.loading, false, true, l.message);
        return l;
    }

    /** A control of a generic protocol (type 3) or a Lua driver (type 4) on the page. */
    static VControlBaseComponent* addProtocolControl (VBaseObject* page, bool luaDriver, int32_t protocolID)
    {
        auto* container = dynamic_cast<VBaseContainer*> (page);
        // A page that is no container ends here, before the control is allocated, so nothing is
        // left to free.
        if (container == nullptr)
            return nullptr;
        auto* control = new VControlBaseComponent();
        control->VsetObjectTypeID (112000);
        control->VsetParent (page);
        control->VobjectInitialize();
        container->VaddChild (control);
        // The parameter has to be created first, because the protocol ID below is set through the
        // control's first parameter ID.
        if (luaDriver)
            control->VcreateDefaultLuaDriverParameter();
        else
            control->VcreateGenericParameter();
        bool changed = false;
        dynamic_cast<VDSPGenericParameterID*> (control->VgetFirstParameterID())->VsetProtocolID (protocolID, changed);
        return control;
    }

    static juce::String textOf (const void* data, int32_t size)
    {
        // A negative size must not reach the cast to size_t, where it would become a huge length.
        return size <= 0 ? juce::String() : juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data)), (size_t) size);
    }

    static juce::String headerOf (int xmlType)
    {
        juce::MemoryOutputStream stream;
        VUtility::VwriteXMLHeader (stream, xmlType);
        return stream.toString();
    }

    static int fileModeOf (const juce::File& file)
    {
        struct stat info {};
        // Masking keeps the nine permission bits, so callers compare with an octal value such as
        // 0644. No mode is negative, which leaves -1 free to mark a failed stat.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }

    /** The configuration a recording proxy was handed as its first argument. */
    template <class Proxy>
    static VBorelinePanelConfig* handedConfiguration (const VSecondLineTesting::RecordingProxy<Proxy>& proxy)
    {
        // The result is null both when no argument was recorded and when the first one is of
        // another class.
        return proxy.lastArguments.size() > 0 ? dynamic_cast<VBorelinePanelConfig*> (proxy.lastArguments[0].getObject())
                                              : nullptr;
    }
};
