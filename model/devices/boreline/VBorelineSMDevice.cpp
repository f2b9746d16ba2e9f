/*
 * Builds, saves, compiles and loads a device whose work is spread over three child containers.
 * Creation adds the containers as a set, and the editors and the compile later find them again by
 * type. A compile replaces the two reference-counted lists, then runs the generators over the
 * containers' children. A load reads what that compile left, so it has to come after one: until
 * then both lists are null and the push is refused. The static helpers take the holder as an
 * argument and touch no member.
 */
#include "model/devices/boreline/VBorelineSMDevice.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "model/devices/boreline/VSiteMasterPhysicalFace.h"
#include "model/devices/boreline/VSiteMasterProject.h"
#include "model/devices/boreline/VSiteMasterScheduler.h"
#include "texts/VTextTables.h"

#include <memory>
#include <utility>

namespace
{
/** Editor kinds the containers' own editor creation leaves; only the last is seen. */
constexpr int siteMasterPagesEditorKind = 1;
constexpr int siteMasterListEditorKind = 0;
constexpr int siteMasterSchedulerEditorKind = 3;
constexpr int siteMasterDeviceEditorKind = 2;
} // namespace

VBorelineSMDevice::VBorelineSMDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelineDevice (physicalDevice)
{
    vsetAcceptedChildElementNames ({ "WEB_SERVER", "SCHEDULER", "THIRD_PARTY_CONTROL" });
}

VBorelineSMDevice::~VBorelineSMDevice()
{
    // Only this device's references go here; a list that a running upload still holds lives on
    // until the upload lets go of it.
    webFiles = nullptr;
    panelImages = nullptr;
}

bool VBorelineSMDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is written without its closing bracket, so the base class's output has to
    // continue and close it. The chain stops at the first failure, which leaves the element
    // without its end tag in the stream.
    return VUtility::VwriteToStream (stream, "\n<BORELINE_SITE_MASTER_DEVICE")
        && VBorelineDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</BORELINE_SITE_MASTER_DEVICE>");
}

//==============================================================================
VProjectWebServerContainer* VBorelineSMDevice::VgetWebServerContainer() const
{
    return VgetFirstChildOfClass<VProjectWebServerContainer>();
}

VProjectThirdPartyControlContainer* VBorelineSMDevice::VgetThirdPartyControlContainer() const
{
    return VgetFirstChildOfClass<VProjectThirdPartyControlContainer>();
}

VSiteMasterScheduler* VBorelineSMDevice::VgetScheduleContainer (VBaseObject** object) const
{
    // The walk is done by hand because a caller may need the child in two forms: as the scheduler
    // type and as the plain object in the tree. The first match wins, and a given object pointer
    // is written on both paths, with null when there is no scheduler.
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        if (auto* scheduler = dynamic_cast<VSiteMasterScheduler*> (VgetChild (i)))
        {
            if (object != nullptr)
                *object = VgetChild (i);
            return scheduler;
        }
    }
    if (object != nullptr)
        *object = nullptr;
    return nullptr;
}

juce::Array<VBaseObject*> VBorelineSMDevice::VgetChildrenOf (const VBaseContainer& container)
{
    // A snapshot of pointers: the container keeps its children, and one added or removed later
    // does not change the array.
    juce::Array<VBaseObject*> children;
    for (int i = 0; i < container.VgetChildCount(); ++i)
        children.add (container.VgetChild (i));
    return children;
}

//==============================================================================
VBaseObject* VBorelineSMDevice::vcreateEditor (int32_t editorType, VBaseObject* editorParent, VBaseContainer* subject)
{
    return VBaseObject::VcreateObject (editorType, editorParent, subject);
}

bool VBorelineSMDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind,
                                             juce::Array<VBaseObject*>& editors)
{
    // The lambda leads back to the virtual vcreateEditor, so a subclass that overrides it also
    // decides which editors the shared static helper gets.
    return VcreateSiteManagerEditors (*this, editorParent, editorKind, editors,
                                      [this] (int32_t type, VBaseObject* parent, VBaseContainer* subject)
                                      { return vcreateEditor (type, parent, subject); });
}

bool VBorelineSMDevice::VcreateSiteManagerEditors (const VBaseDevice& holder, VBaseObject* editorParent,
                                                   int& editorKind, juce::Array<VBaseObject*>& editors,
                                                   const EditorMaker& makeEditor)
{
    if (auto* webServer = holder.VgetFirstChildOfClass<VProjectWebServerContainer>())
    {
        editorKind = siteMasterPagesEditorKind;
        // The maker is called with a null subject for a page that is no container. A null editor
        // is left out of the array and is not treated as a failure.
        for (auto* page : webServer->VgetWebPages())
            if (auto* editor = makeEditor (pageEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (page)))
                editors.add (editor);
    }

    for (int i = 0; i < holder.VgetChildCount(); ++i)
    {
        auto* scheduler = holder.VgetChild (i);
        if (dynamic_cast<VSiteMasterScheduler*> (scheduler) == nullptr)
            continue;
        editorKind = siteMasterSchedulerEditorKind;
        if (auto* editor = makeEditor (schedulerEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (scheduler)))
            editors.add (editor);
        // Only the first scheduler gets an editor, and the search ends there even when the maker
        // returned null.
        break;
    }

    if (auto* list = holder.VgetFirstChildOfClass<VProjectThirdPartyControlContainer>())
    {
        editorKind = siteMasterListEditorKind;
        if (auto* editor = makeEditor (thirdPartyEditorTypeID, editorParent, list))
            editors.add (editor);
    }

    // Set last and without a condition, so the result does not depend on which containers exist.
    // With all three present the kind runs through 1, 3, 0 and ends at 2.
    editorKind = siteMasterDeviceEditorKind;
    return true;
}

VBaseObject* VBorelineSMDevice::VcreateObjectEditorForChild (VBaseObject*, VComponent*)
{
    return nullptr;
}

bool VBorelineSMDevice::VcreateSiteManagerChildren (VBaseDevice& holder, VBaseObject* parent, const char* logText)
{
    // The objects stay in unique pointers until all three are known to be good, so the early
    // return below deletes whatever was built and leaves the holder unchanged.
    std::unique_ptr<VBaseObject> webServer (VBaseObject::VcreateObject (webServerTypeID, parent, nullptr));
    std::unique_ptr<VBaseObject> list (VBaseObject::VcreateObject (thirdPartyListTypeID, parent, nullptr));
    std::unique_ptr<VBaseObject> scheduler (VBaseObject::VcreateObject (schedulerTypeID, parent, nullptr));

    auto* server = dynamic_cast<VProjectWebServerContainer*> (webServer.get());
    // A cast of null gives null, so this one test catches both an object the factory did not
    // create and one of the wrong type.
    if (server == nullptr || dynamic_cast<VProjectThirdPartyControlContainer*> (list.get()) == nullptr
        || dynamic_cast<VSiteMasterScheduler*> (scheduler.get()) == nullptr)
    {
        VUtility::VlogMessage (1, logText);
        return false;
    }

    // Each is named for what it holds: a name the user sees in the project tree and
    // that stays unique among the device's children.
    const std::pair<VBaseObject*, const char*> names[] = {
        { webServer.get(), "Web Server" }, { list.get(), "Third Party Control" }, { scheduler.get(), "Scheduler" }
    };
    for (auto& [child, name] : names)
        if (auto* named = dynamic_cast<VNamedComponent*> (child))
            named->VsetName (name);

    server->VcreateDefaultChild();
    // From here the holder takes over each child. The order of these calls is the child order, and
    // the default page is made before the web server joins the holder.
    holder.VaddChild (webServer.release());
    holder.VaddChild (list.release());
    holder.VaddChild (scheduler.release());
    return true;
}

bool VBorelineSMDevice::VcreateDefaultChild()
{
    return VcreateSiteManagerChildren (*this, this, "VBorelineSMDevice::VcreateDefaultChild: Error creating child web panel");
}

bool VBorelineSMDevice::VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                                              int32_t& stateCode, juce::String& message, int32_t& attention)
{
    auto* physical = VgetBoundPhysicalDevice();
    // Not an error: the caller gets true with ready false. The lists of an earlier compile stay as
    // they are, and the name, online, state and message arguments are not touched.
    if (VgetMappedDeviceID() == 0 || physical == nullptr || dynamic_cast<VSiteMasterPhysicalFace*> (physical) == nullptr)
    {
        ready = false;
        attention = 1;
        return true;
    }

    ready = true;
    mappedDevice = physical->VgetDeviceName();

    // The lists are replaced before the containers are checked, so a compile that fails further
    // down has already given up the previous ones.
    VrenewWebLists (VgetMappedDeviceID(), webFiles, panelImages);
    stateCode = 0;

    auto* project = VgetProjectContainer<VSiteMasterProject>();
    auto* webServer = VgetWebServerContainer();
    auto* scheduler = VgetScheduleContainer();
    auto* list = VgetThirdPartyControlContainer();
    if (project == nullptr || webServer == nullptr || scheduler == nullptr || list == nullptr)
        return false;

    const auto pages = VgetChildrenOf (*webServer);
    // The order matters on failure, since the chain stops at the first generator that refuses. If
    // the web panels fail, for example, scheduler.conf and translator.conf keep their content from
    // an earlier compile, while the image list is already filled.
    if (! VgenericCollectWebPanelImages (pages, *panelImages, attention, message)
        || ! VgenericCompileWebPanels (maps, project, pages, attention, message)
        || ! VgenericCompileScheduler (*scheduler, attention, message)
        || ! VgenericCompile3rdPartyControl (maps.deviceAddresses, VgetChildrenOf (*list), attention, message))
        return false;

    // Reached only after every generator succeeded; on failure the caller's value stays.
    online = physical->VisDeviceOnline();
    return true;
}

bool VBorelineSMDevice::VassignIOBuffers (int32_t& attention, juce::String&)
{
    attention = 0;
    return true;
}

bool VBorelineSMDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                    bool skipDante, juce::String& message)
{
    auto* physical = VgetBoundPhysicalDevice();
    if (VgetMappedDeviceID() == 0 || physical == nullptr)
    {
        message << VUtility::VgetMessageText (12) << VgetName() << VUtility::VgetMessageText (15) << "\n";
        return false;
    }

    auto* webServer = VgetWebServerContainer();
    if (webServer == nullptr)
    {
        message << "Error getting web server config container";
        return false;
    }

    // Each push fills a list of its own: an upload of the last push may still be
    // reading the previous one on its worker, and a list filled twice would send
    // every file twice.
    if (webFiles != nullptr)
    {
        // The device ID is carried over from the compile's list. The image list is not renewed,
        // because the push only passes it on and adds nothing to it.
        VBorelineWebFileListConfig::Ptr fresh (new VBorelineWebFileListConfig());
        fresh->VsetDeviceID (webFiles->VgetDeviceID());
        webFiles = fresh;
    }
    // The push also checks that the bound device is a site manager, which the test at the top does
    // not. When it fails, the base class's step is not run.
    if (! VgenericPushWebServerToPhysicalDevice (VgetName(), physical, VgetChildrenOf (*webServer), webFiles.get(),
                                                 panelImages.get(), loadingDevices, message))
        return false;
    return VBorelineDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}
