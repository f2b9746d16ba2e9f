#pragma once

#include "model/cards/VCardTestSupport.h"
#include "model/connectivity/VConnectivityTestDoubles.h"

#include "model/cards/VCardConnectivityComponent.h"
#include "model/connectivity/VIOElementNameTables.h"
#include "model/object/VObjectPropertyTable.h"

/** Device type IDs of the card-device fixture. */
namespace VCardDevices
{
/** Options everywhere: 4 slots (slot 3 holds a GPIO card by default), Dante option
    of the user's choice, network logic and control cards, analog limits 16/16. */
constexpr int32_t dsp = 700100;
/** A configurable master, 2 slots, a fixed Dante card per setting, no network cards. */
constexpr int32_t fixedDante = 700101;
/** Names that no IO board carries. */
constexpr int32_t broken = 700102;
/** No definition at all. */
constexpr int32_t unknown = 700999;
} // namespace VCardDevices

/**
    A card device as the device classes make one: the device element-name tables,
    a `DEVICE` element, the sampling rate the test sets, hooks that record their
    calls, and test points in place of the system-view point classes.
*/
class VTestCardDevice : public VCardConnectivityComponent
{
public:
    int32_t samplingRate = 0;
    juce::StringArray hookCalls;

    void VobjectInitialize() override
    {
        VCardConnectivityComponent::VobjectInitialize();
        VsetElementNames (VIOElementNames::VgetDeviceNames());
    }

    bool VsaveXML (juce::OutputStream& s, int mode, void* a, void* b) override
    {
        return VUtility::VwriteToStream (s, "\n<DEVICE") && VCardConnectivityComponent::VsaveXML (s, mode, a, b)
            && VUtility::VwriteToStream (s, "\n</DEVICE>");
    }

    int32_t VgetSamplingRate() override { return samplingRate; }

    void VoptionCardChanged (int32_t slot, int32_t moduleID, int32_t points) override
    {
        hookCalls.add ("slot " + juce::String (slot) + " " + juce::String (moduleID) + " " + juce::String (points));
    }
    void VdanteOptionCardChanged (int32_t moduleID, int32_t points) override
    {
        hookCalls.add ("dante " + juce::String (moduleID) + " " + juce::String (points));
    }
    void VnetworkLogicCardChanged (int32_t moduleID, int32_t points) override
    {
        hookCalls.add ("logic " + juce::String (moduleID) + " " + juce::String (points));
    }
    void VnetworkControlCardChanged (int32_t moduleID, int32_t points) override
    {
        hookCalls.add ("control " + juce::String (moduleID) + " " + juce::String (points));
    }

    /** Each point as "label/reserved" ("+" marks an in-out point), in list order. */
    juce::String Vdescribe (bool inputs) const
    {
        juce::StringArray parts;
        const int count = inputs ? VgetInputListSize() : VgetOutputListSize();
        for (int i = 0; i < count; ++i)
        {
            auto* p = inputs ? VgetInputPoint (i) : VgetOutputPoint (i);
            if (p == nullptr)
            {
                parts.add ("null");
                continue;
            }
            parts.add ((p->VisInOut() ? "+" : "") + p->VgetBaseLabel() + "/" + juce::String (p->VgetReservedValue()));
        }
        return parts.joinIntoString (", ");
    }

protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        if (type < 280000 || type > 280020)
            return nullptr;
        auto* point = new VTestIO();
        point->VsetObjectTypeID (type);
        point->VsetParent (parent);
        point->VobjectInitialize();
        point->VsetPointType (type - 280000);
        return point;
    }
};

/** The IO-board library plus the card devices. */
class VCardDeviceTest : public VCardTest
{
protected:
    void SetUp() override
    {
        VCardTest::SetUp();
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary, devices()));
    }

    /** Registers the definition of the test module that feeds the devices' points. */
    static void defineModule (const juce::String& ioAttributes)
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (testModuleType) + "\" NAME=\"TestModule\"><IO "
                                       + ioAttributes + "/></DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VConnectivityObjectDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), testModuleType);
        manager().VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary).vaddDefinition (std::move (definition));
    }

    static juce::String devices()
    {
        return "<DEFINITION ID=\"700100\" NAME=\"T_DSP\" DESC=\"Test DSP\" MASTER_IO_CARD=\"T_MASTER\""
               " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"4\" IOCARD_3=\"T_GPIO4\""
               " SLOT_TYPE=\"T_AIN8 T_AIN8_GPI T_AIN4 T_AOUT8 T_AIN8_96K T_AOUT4_48K\""
               " DANTE_OPTION_AVAILABLE=\"TRUE\" DANTE_TYPE=\"T_DANTE64 T_DANTE32_96K\""
               " DANTE_DEFAULT_TYPE=\"T_DANTE64 T_DANTE32_96K\" NETWORK_GPIO_AVAILABLE=\"TRUE\""
               " NETWORK_LOGIC_TYPE=\"T_NET_LOGIC\" NETWORK_VOLTAGE_TYPE=\"T_NET_CONTROL\""
               " MAX_ANALOG_IN=\"16\" MAX_ANALOG_OUT=\"16\"/>"
               "<DEFINITION ID=\"700101\" NAME=\"T_FIXED_DANTE\" DESC=\"Fixed Dante\" MASTER_IO_CARD=\"T_MASTER_CFG\""
               " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"2\" SLOT_TYPE=\"T_AIN8 T_AIN8_96K T_AOUT4_48K\""
               " DANTE_DEFAULT_TYPE=\"T_DANTE64 T_DANTE32_96K\"/>"
               "<DEFINITION ID=\"700102\" NAME=\"T_BROKEN\" DESC=\"Broken\" MASTER_IO_CARD=\"NO_MASTER\""
               " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"2\" IOCARD_0=\"NO_CARD\" NETWORK_GPIO_AVAILABLE=\"TRUE\""
               " NETWORK_LOGIC_TYPE=\"NO_LOGIC\"/>";
    }

public:
    /** A device as the factory builds it: type, initialisation, then its points. */
    static std::unique_ptr<VTestCardDevice> VmakeDevice (int32_t typeID, int32_t samplingRate = 0)
    {
        auto device = std::make_unique<VTestCardDevice>();
        device->samplingRate = samplingRate;
        device->VsetObjectTypeID (typeID);
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        device->hookCalls.clear();
        return device;
    }

    static juce::String VsaveText (VBaseObject& object)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (object.VsaveXML (out, 1, nullptr, nullptr));
        return out.toString();
    }
};
