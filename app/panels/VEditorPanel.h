#pragma once

#include "app/panels/VBaseTitleBarPanel.h"
#include "ui/editors/VControlPanelPageChangeListener.h"
#include "ui/editors/VEditorListener.h"

#include <map>
#include <memory>

class VBaseContainer;
class VBaseDevice;
class VCompilableComponent;
class VControlPanel;
class VExpandableControlPanelContainer;
class VMultiPageControlPanel;
class VSelectableDisplay;
class VBaseEditor;
class VBaseObject;
class VSchematicContainer;

/**
    The workspace panel that shows one editor in its scrollable content, and the
    parent of the child panels its editor asks for (`VEditorListener`): a child
    container's editor, a module's parameter panel, a device's control panel. Each
    child is kept under a key made from the requesting component's ID (child editor
    panels: variant << 16 | component ID, the variant telling two editors of one
    component apart); a second request shows the same child again, a removal of the
    component closes it, and the title bar's close button only hides it. The panel
    hands its own state down to every child: online mode with the device identity,
    preset marks, activation, visibility (live reading of control values) and zoom.

    Child panels, and the editor when `ownsEditor` is set, are owned; containers and
    devices are not. A child panel keeps its position, size and zoom in its
    container's editing attributes, so that it reopens where it was left. The
    parameter and device control panels come from the classes that build them;
    this panel keeps, closes and informs them like its other children.
    Message thread only.
*/
class VEditorPanel : public VBaseTitleBarPanel,
                     public VPanelListener,
                     public VEditorListener,
                     public VControlPanelPageChangeListener
{
public:
    /** What a schematic says about its IO card: the mic/line panel name, the IO
        module, the three configuration objects and the device resource object. */
    struct IOConfiguration
    {
        juce::String panelName;
        VComponent* ioModule = nullptr;
        VComponent* first = nullptr;
        VComponent* second = nullptr;
        VComponent* third = nullptr;
        VComponent* resource = nullptr;
    };

    static constexpr const char* micPrePanelPageName = "Pelora_MicPrePanel";
    static constexpr const char* scheduleEditorTitle = "Project Schedule Editor";
    static constexpr const char* controllerEditorTitle = "Project Controller Editor";
    static constexpr int maximumInitialSize = 400;
    static constexpr int autoScrollMargin = 19;
    static constexpr int autoScrollStep = 20;

    explicit VEditorPanel (VBaseTitleBarPanel* parent, int titleBarKind = plainTitleBar);
    ~VEditorPanel() override;

    //==============================================================================
    // Panel operations

    /** 1 saves and clears the editor's modified flag; 6 and 7 are logged by a child;
        13 opens the device resource panel of a schematic; the rest go to the base. */
    void VtitleButtonActionHandler (int buttonId) override;
    void VshowPanel() override;
    void VhidePanel() override;
    /** The base's, then every child; another panel becoming active clears the
        editor's selection. */
    void VpanelActivatedHandler (VBaseTitleBarPanel* panel) override;
    /** To the editor, then to every child editor panel and parameter panel. */
    void VshowPresetMembership (int presetIndex) override;
    void VupdatePresetIndicators() override;
    /** Editor, title bar and every child follow the online state. */
    void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord) override;
    void VrequestControlValues() override;
    /** Marks the editor's container modified (up through its parents). */
    void VmarkLayoutModified() override;
    /** Scales the editor and sizes the content, then the base's. */
    void VsetZoomFactor (float zoom) override;
    /** The editor polls exactly while the panel is showing and online, and so do the
        editors and displays of every child below it. */
    void VapplyLiveUpdateRule() override;

    /** Shows the editor's views and attaches it; ignored without content or editor.
        With `ownsEditor` the panel deletes the editor when it goes or is replaced. */
    virtual void VsetEditor (VBaseEditor* editor);

    //==============================================================================
    // Hosting

    void VattachEditor (VBaseEditor* editor);
    void VdetachEditor();
    VBaseEditor* VgetEditor() const noexcept                { return editor; }
    void VsetOwnsEditor (bool owns) noexcept                { ownsEditor = owns; }

    /** A child panel for `container` at (x, y) in this panel, or null; the new
        panel is entered under `key`. */
    VEditorPanel* VcreateChildEditorPanel (uint32_t key, int x, int y, VBaseContainer* container);

    /** Tiles the visible, untiled children top to bottom, then left to right, in the
        layout of `openChildCount`. */
    void VtileChildPanels();
    void VuntileChildPanels();
    void VsetTileChildren (bool tile) noexcept              { tileChildren = tile; }
    bool VgetTileChildren() const noexcept                  { return tileChildren; }

    /** A page button of a control panel: only the mic/line panel page acts. */
    void VcontrolPanelPageChangeRequest (const juce::String& pageName) override;
    /** Parameter panels have no password: the logout buttons do nothing here. */
    void VpageLogoutRequest() override {}
    void VpanelLogoutRequest() override {}

    /** A parameter panel for the modules (the first one sets the expansion) from the
        description "Pelora_" + `name` + "_xml", entered under the key; null when the
        description, its expansion or its display cannot be made. */
    VControlPanel* VcreateParameterControlPanel (uint16_t key, int x, int y, const juce::String& name,
                                                 const juce::Array<VCompilableComponent*>& modules);
    /** The same for a simple device's module: channels from its point counts, names
        from the device's points, bound to the device. */
    VControlPanel* VcreateDeviceParameterControlPanel (uint16_t key, int x, int y, const juce::String& name,
                                                       const juce::Array<VCompilableComponent*>& modules,
                                                       VBaseDevice* device);
    /** A panel of the pages the device supplies, or null when it supplies none. */
    VMultiPageControlPanel* VcreateDeviceControlPanel (uint16_t key, int x, int y, VBaseDevice* device);

    /** The counts and names a panel description is expanded with. */
    struct Expansion
    {
        int32_t channels = 0, aux = 0, size = 0, channelOffset = 0;
        juce::StringArray inputNames, outputNames;
        int32_t usedChannels = -1, usedAux = -1;
    };
    /** A module's expansion values; DSP type 0 is cut to its used limits. */
    static Expansion VgetExpansionValues (VCompilableComponent& module);

    int VgetOpenChildCount() const noexcept                 { return openChildCount; }
    static uint32_t VmakeChildKey (uint16_t componentID, uint16_t variant) noexcept
    {
        return ((uint32_t) variant << 16) | componentID;
    }
    /** The child editor panel under the key, or null. */
    VEditorPanel* VgetChildEditorPanel (uint32_t key) const;
    int VgetChildEditorPanelCount() const noexcept          { return (int) childEditorPanels.size(); }
    VBaseTitleBarPanel* VgetParameterPanel (uint16_t key) const;
    VBaseTitleBarPanel* VgetDeviceControlPanel (uint16_t key) const;

    //==============================================================================
    // VPanelListener (the child panels)

    void VpanelSaveHandler (juce::Component*) override {}
    /** Hides the child; it stays and comes back on the next request. */
    void VpanelCloseHandler (juce::Component* panel) override;
    /** Passed on to this panel's own listeners. */
    void VpanelActivatedHandler (juce::Component* panel) override;
    void VpresetChangedHandler (int presetIndex) override;

    //==============================================================================
    // VEditorListener

    void VeditContainerRequest (uint16_t componentID, uint16_t variant, VComponent* container, int flag) override;
    void VcloseContainerEditorRequest (uint16_t componentID, VComponent* container) override;
    void VeditDSPParameterRequest (uint16_t componentID, VDSPModuleComponent* module) override;
    void VeditAWDSPParameterRequest (uint16_t componentID, VAWDSPModuleComponent* module) override;
    void VeditSimpleDSPDeviceParameterRequest (uint16_t componentID, VBaseDevice* device, const juce::String& title,
                                               VComponent* module) override;
    void VeditDSPMicPreParameterRequest (uint16_t componentID, const juce::String& panelName, VComponent* first,
                                         VComponent* second, VComponent* third) override;
    void VeditDeviceResourceRequest (uint16_t componentID, VComponent* configuration, VComponent* resource) override;
    void VcloseParameterEditorRequest (uint16_t componentID) override;
    void VisParameterEditorOpen (uint16_t componentID, bool& open) override;
    void VeditCTLParameterRequest (uint16_t componentID, VCTLModuleComponent* module) override;
    void VeditDeviceControlContainerRequest (uint16_t componentID, VBaseDevice* device) override;
    void VcloseDeviceControlContainerRequest (uint16_t componentID, VBaseDevice* device) override;
    /** Closes the component's child editor panels (both variants), else its
        parameter panel, else its device control panel; logs when none was open. */
    void VeditComponentRemoveRequest (uint16_t componentID) override;
    void VeditorResized (int width, int height) override;
    /** Scrolls the view by 20 pixels when a drag comes within 19 of its edge. */
    void VdragMoved (int x, int y) override;

    //==============================================================================
    void resized() override;

protected:
    /** The schematic's IO card configuration from its processor modules: the
        hardware, system and CPU modules as first, second and third object, the CPU
        module also as the resource object, the IO module of object type 3 and the
        hardware panel name; false when the schematic cannot say (the device
        resource and mic/line panels then stay closed). */
    virtual bool vgetIOConfiguration (VSchematicContainer& schematic, IOConfiguration& configuration);

    /** Makes the child of a multi-page panel type (1 pages, 2 site manager) from
        the editors, which it owns from then on; null while no such panel exists
        (the editors are deleted). */
    virtual VEditorPanel* vcreatePagedChildPanel (int panelType, juce::Array<VBaseObject*>& editors,
                                                  VBaseContainer* container);

    /** The run-time display of a parameter panel's page, with the editor as its
        parent display; null when the page makes none. */
    virtual VSelectableDisplay* vcreatePanelDisplay (VExpandableControlPanelContainer& page);

    /** Keeps a parameter panel (with the panel container it shows, and its device,
        which may be null) under the key; an earlier one under it is closed. */
    void vadoptParameterPanel (uint16_t key, std::unique_ptr<VBaseTitleBarPanel> panel,
                               std::unique_ptr<VBaseObject> panelContainer, VBaseDevice* device);
    /** Keeps a device control panel under the key; an earlier one is closed. */
    void vadoptDeviceControlPanel (uint16_t key, std::unique_ptr<VBaseTitleBarPanel> panel, VBaseDevice* device);
    bool vcloseParameterPanel (uint16_t key);
    bool vcloseDeviceControlPanel (uint16_t key);

    /** Every child of the three kinds, child editor panels first. */
    juce::Array<VBaseTitleBarPanel*> vgetAllChildPanels() const;

    /** Closes every child panel of the three kinds (each panel before what it shows).
        The children's editors and displays may name this panel's editor as their
        parent object: a panel that deletes editors of its own calls this first. */
    void vcloseAllChildPanels();
    /** Closes the child panels of every kind that show `scope` or anything inside
        it, and the parameter and device panels whose pages were made for
        `scopeEditor`: for a part of the document (a page) about to be deleted with
        its editor. */
    void vcloseChildPanelsWithin (const VBaseObject* scope, const VBaseEditor* scopeEditor);

    VBaseEditor* editor = nullptr;
    bool ownsEditor = true;
    int openChildCount = 0;
    bool tileChildren = false;

private:
    bool closeChildEditorPanels (uint16_t componentID);
    VControlPanel* createParameterPanel (uint16_t key, int x, int y, const juce::String& name,
                                         const juce::Array<VCompilableComponent*>& modules, VBaseDevice* device,
                                         const Expansion& expansion);
    /** Shows an existing or new parameter panel under the key with its title; warns
        with message 242 when there is none. */
    void showParameterPanel (VBaseTitleBarPanel* panel, const juce::String& title);
    /** Expands an open parameter panel again, keeps it in the area and zooms it
        again; false when none is open under the key. */
    bool reexpandParameterPanel (uint16_t key, const Expansion& expansion, const juce::Array<VCompilableComponent*>& modules);
    /** The suggested place of a new panel for an object at (x, y) of the editor. */
    juce::Point<int> suggestedPosition (int x, int y) const;
    /** The online identity a child editor panel of `container` gets. */
    void identityOf (VBaseContainer* container, uint64_t& key, VDeviceGenericParameterID*& record) const;
    void setEditorPolling (bool wanted);
    VSchematicContainer* schematicOfEditor() const;

    std::unique_ptr<VBaseEditor> ownedEditor;
    std::map<uint32_t, std::unique_ptr<VEditorPanel>> childEditorPanels;
    std::map<uint32_t, VBaseContainer*> childEditorContainers;
    std::map<uint16_t, std::unique_ptr<VBaseTitleBarPanel>> parameterPanels;
    std::map<uint16_t, std::unique_ptr<VBaseObject>> parameterPanelContainers;
    std::map<uint16_t, VBaseDevice*> parameterPanelDevices;
    std::map<uint16_t, std::unique_ptr<VBaseTitleBarPanel>> deviceControlPanels;
    std::map<uint16_t, VBaseDevice*> deviceControlDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEditorPanel)
};
