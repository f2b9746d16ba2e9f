#pragma once

#include <functional>

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "compiler/data/VBorelineWebFileListConfig.h"
#include "model/devices/boreline/VBorelineDevice.h"

#include <map>

class VControlPanelPage;
class VProjectThirdPartyControlContainer;
class VProjectWebServerContainer;
class VSiteMasterProject;
class VSiteMasterScheduler;

/**
    A site-manager unit of the second product line (element
    `BORELINE_SITE_MASTER_DEVICE`): a card-based device without a DSP schematic whose
    children are its web server, scheduler and third-party control containers. A
    project that holds one runs its scheduler there, so no first-line DSP device may
    take the schedule option.

    Going online compiles the three containers into the unit's web-server file set in
    the data folder: "project.conf", "webserver.conf", "translator.conf",
    "scheduler.conf", "index.html" and "password.conf" (owner-only: it holds the page
    passwords), beside one page file and one object-list script per web page. Loading
    hands the list of those files, the 40 built-in web files and the panel images to
    the unit (remote command 20). Every generated file is put in place whole through a
    temporary file beside it; user texts are escaped for the file they go into.

    The generators and the push take every input as an argument, so another device
    kind that serves the same set calls them without an instance of this class. The
    web file list and the panel image list are reference counted: a compile replaces
    both, while an upload still running keeps its own references. Message thread only.
*/
class VBorelineSMDevice : public VBorelineDevice
{
public:
    static constexpr int32_t webServerTypeID = 130014;
    static constexpr int32_t thirdPartyListTypeID = 130016;
    static constexpr int32_t schedulerTypeID = 130017;
    static constexpr int32_t pageEditorTypeID = 220013;
    static constexpr int32_t thirdPartyEditorTypeID = 220014;
    static constexpr int32_t schedulerEditorTypeID = 220015;

    explicit VBorelineSMDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineSMDevice() override;

    uint32_t VgetCapabilities() const noexcept override { return VDeviceCapability::lineProtocol | VDeviceCapability::siteManager; }

    /** "\n<BORELINE_SITE_MASTER_DEVICE", the device's content, the end tag; false at
        the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    //==============================================================================
    // Device operations

    /** The web pages' editors, then the scheduler's, then the third-party list's (a
        missing container is skipped); the editor kind ends at 2. Always true. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    /** The web-server container (with its default page), the third-party control
        list and the scheduler, created with the parent and added to the holder; false
        (logged with the log text) when one of them cannot be created. */
    static bool VcreateSiteManagerChildren (VBaseDevice& holder, VBaseObject* parent, const char* logText);
    /** The same editors for any device holding the three containers (the console
        device of the site-manager kind); always true. */
    using EditorMaker = std::function<VBaseObject* (int32_t editorType, VBaseObject* editorParent, VBaseContainer* subject)>;
    static bool VcreateSiteManagerEditors (const VBaseDevice& holder, VBaseObject* editorParent, int& editorKind,
                                           juce::Array<VBaseObject*>& editors, const EditorMaker& makeEditor);
    /** No editor of its own for a child, and no log line. */
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** The web server (with its first page), the third-party list and the scheduler,
        added in this order; when one cannot be built none is added (logged), false. */
    bool VcreateDefaultChild() override;
    /** Unmapped, or bound to a physical device that is no site manager: ready false,
        attention 1, true, nothing written. Otherwise new file and image lists, then the
        four generators; false at the first that fails (or without the project or one
        of the three containers). */
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    /** Nothing to assign: attention 0, true. */
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override;
    /** Pushes the web-server file set of the last compile to the unit in a new file
        list, then the first-line base device's Dante step. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

    //==============================================================================
    // Children and compiled lists

    VProjectWebServerContainer* VgetWebServerContainer() const;
    VProjectThirdPartyControlContainer* VgetThirdPartyControlContainer() const;
    /** The scheduler child's face, and the child itself through `object` when asked. */
    VSiteMasterScheduler* VgetScheduleContainer (VBaseObject** object = nullptr) const;

    /** The lists the last compile made; null before the first compile. */
    VBorelineWebFileListConfig* VgetWebFileList() const noexcept     { return webFiles.get(); }
    VBorelinePanelImageConfig* VgetPanelImageList() const noexcept   { return panelImages.get(); }

    //==============================================================================
    // The web-server file set (VBorelineSMDeviceWebFiles.cpp)

    /** Fresh, empty web file and panel image lists for the device ID. New lists every
        time: an upload of the previous ones may still hold them. */
    static void VrenewWebLists (uint64_t deviceID, VBorelineWebFileListConfig::Ptr& files,
                                VBorelinePanelImageConfig::Ptr& images);
    /** The data folder's "web" folder, where the pages and three of the files go. */
    static juce::File VgetWebFolder();
    /** The web folder's "javascript" folder, where the object-list scripts go. */
    static juce::File VgetWebScriptFolder();

    /** Every web page registers its pictures with the image list; false at the first
        page that refuses. */
    static bool VgenericCollectWebPanelImages (const juce::Array<VBaseObject*>& webServerChildren,
                                               VBorelinePanelImageConfig& images, int32_t& attention,
                                               juce::String& message);
    /** Binds every web page's controls to the maps and writes its page files, then
        "index.html", "password.conf" and "webserver.conf" in the web folder, then the
        project's "project.conf". False when a file cannot be written (logged), when a
        page or a control entry fails (attention 2 and a message line) or without a
        project. */
    static bool VgenericCompileWebPanels (VDeviceMaps& maps, VSiteMasterProject* project,
                                          const juce::Array<VBaseObject*>& webServerChildren, int32_t& attention,
                                          juce::String& message);
    /** Writes "scheduler.conf" in the data folder. */
    static bool VgenericCompileScheduler (const VSiteMasterScheduler& scheduler, int32_t& attention,
                                          juce::String& message);
    /** Binds every control point to the device map and writes "translator.conf" in the
        data folder; a child that is no control point or cannot be bound fails it
        (attention 2, "\nError generating config file."), the old file left. */
    static bool VgenericCompile3rdPartyControl (const std::map<uint16_t, uint64_t>& deviceIDs,
                                                const juce::Array<VBaseObject*>& thirdPartyChildren,
                                                int32_t& attention, juce::String& message);
    /** Fills the web file list (the six generated files, the 40 built-in web files, two
        entries per web page) and hands it with the image list and the name to the
        physical device as remote command 20. */
    static bool VgenericPushWebServerToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                       const juce::Array<VBaseObject*>& webServerChildren,
                                                       VBorelineWebFileListConfig* webFiles,
                                                       VBorelinePanelImageConfig* images,
                                                       juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                       juce::String& message);

    /** A page's file name as the home page links it: every byte outside the letters,
        digits and "-._~" percent-encoded, so the text stays one URL inside the
        JavaScript string and the HTML attribute around it. */
    static juce::String VencodePageLink (const juce::String& fileName);
    /** The children of a container, in child order. */
    static juce::Array<VBaseObject*> VgetChildrenOf (const VBaseContainer& container);

protected:
    /** Builds an editor through the object factory; its context is the container it
        edits, as the container's own editor creation passes it. */
    virtual VBaseObject* vcreateEditor (int32_t editorType, VBaseObject* editorParent, VBaseContainer* subject);

private:
    VBorelineWebFileListConfig::Ptr webFiles;
    VBorelinePanelImageConfig::Ptr panelImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineSMDevice)
};
