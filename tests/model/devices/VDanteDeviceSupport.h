#pragma once

#include "model/devices/VDeviceTestSupport.h"
#include "support/VTestFiles.h"

#include "core/VSystemSettings.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/devices/dante/VDanteDevice.h"
#include "model/devices/frame/VDevicePanelPages.h"
#include "project/VProjectContainer.h"
#include "project/VThirdPartyServiceHooks.h"
#include "protocols/VGenericProtocolDefinition.h"

/** Device type IDs of the Dante fixture (each names one `CHILD` or driver case). */
namespace VTestDanteDevices
{
constexpr int32_t screen = 900001;        ///< CHILD "Screen.xml": two pages
constexpr int32_t wrongType = 900002;     ///< CHILD "Wrong.xml": a file of XML_TYPE 3
constexpr int32_t missing = 900003;       ///< CHILD "Missing.xml": no such file
constexpr int32_t notPlain = 900004;      ///< CHILD "../x.xml"
constexpr int32_t noChild = 900005;       ///< no CHILD
constexpr int32_t broken = 900006;        ///< CHILD "Broken.xml": its second page cannot load
constexpr int32_t builtIn = 950007;       ///< CHILD "Builtin.xml": a built-in resource only
constexpr int32_t driverBelow = 950001;   ///< Lua driver 3999999
constexpr int32_t driverAbove = 950002;   ///< Lua driver 6000000
constexpr int32_t driverPanels = 950003;  ///< Lua driver 4000007: its cache file has two pages
constexpr int32_t controlled = 950004;    ///< control map, generic protocol 2500001 (two device parameters)
constexpr int32_t luaControlled = 950005; ///< control map, Lua driver 4000008 (one configuration parameter)
constexpr int32_t configMap = 950006;     ///< configuration map
constexpr int32_t protocolID = 2500001;
constexpr int32_t panelDriverID = 4000007;
constexpr int32_t paramDriverID = 4000008;
} // namespace VTestDanteDevices

/**
    The device fixture with Dante device definitions for every default-page case, a
    user-defined protocol with device parameters, and helpers for the third-party
    screen files and Lua driver cache files they read.
*/
class VDanteDeviceTest : public VDeviceTest
{
protected:
    void SetUp() override
    {
        VDeviceTest::SetUp();
        auto danteDefinition = [] (int32_t id, const juce::String& extra)
        {
            return "<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"T_DANTE_" + juce::String (id)
                 + "\" DESC=\"Dante " + juce::String (id) + "\" MANUFACTURER=\"Unknown\" MASTER_IO_CARD=\"T_CUSTOM_MASTER\" "
                 + extra + "/>";
        };
        using namespace VTestDanteDevices;
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                                   danteDefinition (screen, "CHILD=\"Screen.xml\"")
                                   + danteDefinition (wrongType, "CHILD=\"Wrong.xml\"")
                                   + danteDefinition (missing, "CHILD=\"Missing.xml\"")
                                   + danteDefinition (notPlain, "CHILD=\"../x.xml\"")
                                   + danteDefinition (noChild, "")
                                   + danteDefinition (broken, "CHILD=\"Broken.xml\"")
                                   + danteDefinition (builtIn, "CHILD=\"Builtin.xml\"")
                                   + danteDefinition (driverBelow, "CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"3999999\"")
                                   + danteDefinition (driverAbove, "CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"6000000\"")
                                   + danteDefinition (driverPanels, "CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"4000007\"")
                                   + danteDefinition (controlled, "CTL_MAP=\"TRUE\" CTL_DRIVER_TYPE=\"0\" CTL_PCOL=\"2500001\"")
                                   + danteDefinition (luaControlled, "CTL_MAP=\"TRUE\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"4000008\"")
                                   + danteDefinition (configMap, "CONF_MAP=\"TRUE\"")));

        auto protocol = std::make_unique<VGenericProtocolDefinition>();
        protocol->VsetDefinitionID (protocolID);
        auto element = juce::parseXML ("<PROTOCOL TRANSPORT=\"0\" REMOTE_PORT=\"4001\">"
                                       "<DEVICE_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"12\" NAME=\"Unit\" DEFAULT=\"AMP\"/>"
                                       "<DEVICE_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"2\" NAME=\"Zone\" DEFAULT=\"7\"/>"
                                       "</PROTOCOL>");
        ASSERT_NE (element, nullptr);
        protocol->VgetProtocolDescription().VloadXML (*element);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary).vaddDefinition (std::move (protocol)));
    }

    void TearDown() override
    {
        auto& hooks = VThirdPartyServiceHooks::get();
        hooks.registerGenericProtocol = nullptr;
        hooks.registerLuaDriverProcessor = nullptr;
        hooks.unregisterAllLuaDriverProcessors = nullptr;
        VDeviceTest::TearDown();
    }

public:
    /** An XML file in the envelope, of the given `XML_TYPE`, with the body under the root. */
    static juce::String VenvelopeText (int xmlType, const juce::String& body)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"" + juce::String (xmlType)
             + "\" XML_CONSOLE_APP=\"MarwenConsole\" XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"7\"></PELORA_HEADER>\n" + body
             + "\n</PELORA>\n";
    }

    /** A page element of a screen or driver file. */
    static juce::String VpageText (const char* tag, const juce::String& name, int order = -1)
    {
        return juce::String ("<") + tag + " DEF_ID=\"130020\" NAME=\"" + name + "\""
             + (order >= 0 ? " DISPLAY_ORDER=\"" + juce::String (order) + "\"" : juce::String()) + "/>";
    }

    /** Writes a third-party control screen file into the data folder. */
    static void VwriteScreenFile (const juce::String& name, const juce::String& text)
    {
        auto folder = juce::File (VSystemSettings::get().VgetApplicationDataPath()).getChildFile (VDevicePanelPages::screenFolderName);
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile (name), text));
    }

    /** A Lua driver cache file: the driver definitions, then the pages of its interface. */
    static juce::String VdriverFileText (int xmlType, const juce::String& definitions, const juce::String& panels)
    {
        return VenvelopeText (xmlType, "<LIBRARY><DRIVER_DEF>" + definitions + "</DRIVER_DEF><LUA_INTERFACE_DEF>" + panels
                                           + "</LUA_INTERFACE_DEF></LIBRARY>");
    }

    static void VwriteDriverFile (int driverID, const juce::String& text)
    {
        juce::File file (VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (driverID));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (VTestFiles::VwriteText (file, text));
    }

    /** A device of a Dante type as the factory builds one, in `parent` when given. */
    template <class Device = VDanteDevice>
    static std::unique_ptr<Device> VmakeDanteDevice (int32_t typeID, VBaseObject* parent = nullptr,
                                                     VPhysicalDeviceFace* physicalDevice = nullptr)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (typeID, parent, physicalDevice));
        std::unique_ptr<Device> device (dynamic_cast<Device*> (object.get()));
        if (device != nullptr)
            object.release();
        return device;
    }

    /** The names of the device's children, in child order. */
    static juce::StringArray VchildNames (const VBaseContainer& device)
    {
        juce::StringArray names;
        for (int i = 0; i < device.VgetChildCount(); ++i)
            if (auto* named = dynamic_cast<VNamedComponent*> (device.VgetChild (i)))
                names.add (named->VgetName());
        return names;
    }

    /** A project made by the factory, as the application makes one. */
    static std::unique_ptr<VProjectContainer> VmakeProject()
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        std::unique_ptr<VProjectContainer> project (dynamic_cast<VProjectContainer*> (object.get()));
        if (project != nullptr)
            object.release();
        return project;
    }
};
