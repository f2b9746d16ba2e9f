#pragma once

#include "model/containers/VProjectPresetContainer.h"
#include "model/object/VComponentDestroyedListener.h"
#include "net/VNetworkClock.h"
#include "ui/widgets/VTreeBranchItem.h"
#include "ui/widgets/VTreeLeafItem.h"
#include "updates/VURLFileLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VObjectDefinition;

/**
    A leaf of the palette that stands for a definition: its item ID (what a drag
    carries) is the definition, and it remembers the definition's ID so that a leaf
    can be pointed at the definition the libraries hold after a reload.
*/
class VPaletteLeafItem : public VTreeLeafItem
{
public:
    VPaletteLeafItem (int dragKind, int tooltipNumber, const VObjectDefinition* definition);

    /** The definition the leaf stands for (the item ID). */
    const VObjectDefinition* VgetDefinition() const noexcept;
    int VgetDefinitionID() const noexcept           { return definitionID; }
    /** Points the leaf (and its drags) at another definition of the same ID. */
    void VsetDefinition (const VObjectDefinition* definition);

private:
    int definitionID = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPaletteLeafItem)
};

/**
    The component palette: the side-panel tree from which the user drags devices,
    system components, DSP and control-logic modules, panel controls and project
    presets into the editor in front, with a search box, two ways of organising the
    device library (editions 0 and 7) and the on-demand download of the Lua device
    driver behind a device entry.

    Library types: 0 nothing, 1 devices and system components, 2 DSP modules,
    3 control-logic modules, 4 panel controls (with the project presets), 5 project
    presets, 6 Lua user-interface components. Each root is filled from the
    definition libraries at construction; only the device trees are rebuilt
    (`VbuildLibraryTree`) and only the preset branches follow the project. The open
    branches of five roots are kept in the settings' five tree strings, which are
    saved with the other settings.

    Ownership: the palette owns its roots, branches and leaves, and the six item
    lists own the leaves that the search shows (the search-result branch only
    borrows them). It does not own the preset container; it forgets it when the
    container is destroyed.

    Downloads: the palette owns its download thread. A pending download is known by
    the local path of the driver's cache file, never by a leaf, so a rebuild during
    a download is harmless. The thread only posts (path, success) to the message
    thread; the driver is checked, installed, reloaded and its leaves restyled there.

    Message thread only, except `VurlFileLoadedHandler`, which the download thread
    calls and which only posts.
*/
class VComponentSelectionDisplay : public VProjectPresetContainerListener,
                                   public VTreeItemListener,
                                   public VURLFileLoaderListener,
                                   public juce::Component,
                                   public juce::DragAndDropContainer,
                                   public juce::Button::Listener,
                                   public juce::TextEditor::Listener,
                                   private VComponentDestroyedListener
{
public:
    /** What the filters read each time a tree is filled. */
    struct FilterInputs
    {
        bool superUser = false;
        int regionIndex = 0;          ///< 0: every region
        juce::String regionName;
        int edition = 0;
        juce::String editionToken;    ///< empty: the edition filter is off

        /** The settings' `SUPER_USER` and `REGION`, the edition of the run. */
        static FilterInputs VfromSettings();
    };

    /** Seams: the download server and clock of the download thread, and the filter
        inputs (the settings and edition table when empty). */
    struct Options
    {
        juce::String downloadBaseUrl;
        std::shared_ptr<VNetworkClock> downloadClock;
        std::function<FilterInputs()> filterInputs;
    };

    /** The library types. */
    enum LibraryType
    {
        noLibrary = 0,
        deviceLibrary,
        dspLibrary,
        controllerLibrary,
        panelControlLibrary,
        presetLibrary,
        luaUILibrary,
        numLibraryTypes
    };

    /** The default opening of the device root by manufacturer. */
    static constexpr const char* defaultBrandTreeOpenness = "(Devices->Pelora)(Devices)(Other System Components)";
    /** The first-level category that edition 1 files under its second level. */
    static constexpr const char* editionOneBrandKey = "Lumira Sound";

    VComponentSelectionDisplay();
    explicit VComponentSelectionDisplay (Options options);
    ~VComponentSelectionDisplay() override;

    //==============================================================================
    /** Rebuilds the two device branches and the device root by type; with true the
        open state of every root is saved first. */
    void VbuildLibraryTree (bool saveOpennessFirst);
    /** Writes the open branches of the five stored roots into the settings' strings. */
    void VsaveTreeOpenness();
    /** Shows a library (0 to 6); the current type, or one outside 0 to 6, changes nothing. */
    void VsetLibraryType (int type);
    int VgetLibraryType() const noexcept                        { return libraryType; }
    /** Binds the palette to a project's preset list (null unbinds). */
    void VsetProjectPresetContainer (VProjectPresetContainer* container);
    VProjectPresetContainer* VgetProjectPresetContainer() const noexcept { return presetContainer; }
    /** 0 shows the tree, 1 hides it; other values change nothing. */
    void VsetTreeVisibility (int mode);

    //==============================================================================
    // Search and tabs
    void VupdateTabButtons();
    /** Fills the search-result branch from the current item list (letter case ignored). */
    void VsearchLibrary (const juce::String& text);
    /** Leaves the search and shows the current library again. */
    void VclearSearch();
    bool VisSearching() const noexcept                          { return searching; }
    bool VisOrganisedByManufacturer() const noexcept            { return organiseByManufacturer; }

    //==============================================================================
    // Tree filling (definition library kinds of `VgetDefinitionIDListForType`)

    /** Files every usable definition of the library under its categories. */
    void VaddDefinitionsByCategory (VTreeBranchItem* root, int libraryKind, int dragKind, bool firstCategoryFirst,
                                    const juce::StringArray& excludedKeys, bool addToList,
                                    juce::OwnedArray<VTreeLeafItem>* list);
    /** Files the usable definitions of the library whose `CAT1` is the key. */
    void VaddDefinitionsOfCategory (VTreeBranchItem* root, int libraryKind, int dragKind, const juce::String& key,
                                    juce::OwnedArray<VTreeLeafItem>* list);
    /** Sorts a tree (two levels below the root) and opens or closes its branches;
        the root is opened. Branches come before leaves. Stable. */
    static void VsortLibraryTree (VTreeBranchItem* root, bool open);
    /** The paths "(A->B->C)" of the explicitly open branches, deepest first. */
    static void VgetOpenBranchPaths (VTreeBranchItem* root, juce::String& text);
    /** Opens exactly the branches whose paths occur in the text; empty changes nothing. */
    static void VrestoreOpenBranchPaths (VTreeBranchItem* root, const juce::String& text);

    /** Styles a device leaf from the state of its Lua driver; other leaves, and leaves
        of a driver the libraries lack, stay as they are. */
    void VupdateLuaDriverLeaf (VTreeLeafItem* leaf);
    /** Deletes the leaves of the device item list (after taking any out of the
        search-result branch) and empties it. */
    void VclearItemLists();

    //==============================================================================
    // Listeners
    void VprojectPresetChanged (VProjectPresetContainer* container) override;
    void VtreeItemDoubleClicked (VTreeLeafItem* item, int row, intptr_t itemID) override;
    void VtreeItemSelected (int, intptr_t) override {}
    void VtreeItemDropped (int, intptr_t) override {}
    /** Download thread: posts the result to the message thread. */
    void VurlFileLoadedHandler (juce::String localFilePath, bool success) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override {}

    //==============================================================================
    // Parts, for the panel that hosts the palette and for tests
    juce::TreeView& VgetTreeView() noexcept                     { return tree; }
    juce::TextEditor& VgetSearchBox() noexcept                  { return searchBox; }
    juce::TextButton& VgetDoneButton() noexcept                 { return doneButton; }
    juce::Label& VgetSearchLabel() noexcept                     { return searchLabel; }
    juce::TextButton& VgetManufacturerTab() noexcept            { return manufacturerTab; }
    juce::TextButton& VgetTypeTab() noexcept                    { return typeTab; }
    VTreeBranchItem* VgetBrandRoot() const noexcept             { return brandRoot.get(); }
    VTreeBranchItem* VgetTypeRoot() const noexcept              { return typeRoot.get(); }
    VTreeBranchItem* VgetDevicesBranch() const noexcept         { return devicesBranch; }
    VTreeBranchItem* VgetOtherComponentsBranch() const noexcept { return otherBranch; }
    VTreeBranchItem* VgetDSPRoot() const noexcept               { return dspRoot.get(); }
    VTreeBranchItem* VgetControllerRoot() const noexcept        { return controllerRoot.get(); }
    VTreeBranchItem* VgetPanelRoot() const noexcept             { return panelRoot.get(); }
    VTreeBranchItem* VgetPanelPresetBranch() const noexcept     { return panelPresetBranch; }
    VTreeBranchItem* VgetPresetRoot() const noexcept            { return presetRoot.get(); }
    VTreeBranchItem* VgetLuaUIRoot() const noexcept             { return luaRoot.get(); }
    VTreeBranchItem* VgetSearchResultBranch() const noexcept    { return searchRoot.get(); }
    /** The item list of a library type 1 to 6; null otherwise. */
    const juce::OwnedArray<VTreeLeafItem>* VgetItemList (int type) const;
    /** The item list the search box searches, or null (library 0). */
    const juce::OwnedArray<VTreeLeafItem>* VgetCurrentItemList() const noexcept { return currentList; }
    /** Whether a driver download for this cache file path is under way. */
    bool VisDownloadPending (const juce::String& localFilePath) const { return pendingDownloads.contains (localFilePath); }
    /** True when the file is a driver file (type 15) that defines at least one driver
        and only the driver asked for: a download must not replace other drivers. */
    static bool VisDriverFileOf (const juce::File& file, int driverID);
    /** The folder a driver's archive is unpacked into before its check. */
    static juce::File VgetDriverStagingFolder (int driverID);

private:
    /** The bound preset container is going: forget it and its presets. */
    void VcomponentDestroyed (VComponent* component) override;

    FilterInputs vgetFilterInputs() const;
    void vfillDeviceTrees();
    void vfillStaticRoots();
    void vselectLibraryRoot();
    void vstartSearch();
    void vtakeOutSearchResults();
    void vfinishDriverDownload (const juce::String& localFilePath);
    bool vinstallDownloadedDriver (int driverID);
    void vrestyleDriverLeaves (int driverID);
    void vforEachPaletteLeaf (const std::function<void (VPaletteLeafItem&)>& visit);
    VPaletteLeafItem* vmakeLeaf (VTreeBranchItem* parent, int dragKind, const VObjectDefinition* definition,
                                 const juce::String& caption);

    struct Alive
    {
        VComponentSelectionDisplay* owner;
    };

    Options options;
    std::shared_ptr<Alive> alive;

    VProjectPresetContainer* presetContainer = nullptr;
    juce::TreeView tree;
    std::unique_ptr<VTreeBranchItem> brandRoot, typeRoot, dspRoot, controllerRoot, panelRoot, presetRoot, luaRoot;
    std::unique_ptr<VTreeBranchItem> searchRoot, recentRoot;
    VTreeBranchItem* devicesBranch = nullptr;      // owned by the brand root
    VTreeBranchItem* otherBranch = nullptr;        // owned by the brand root
    VTreeBranchItem* panelPresetBranch = nullptr;  // owned by the panel root
    juce::OwnedArray<VTreeLeafItem> itemLists[numLibraryTypes];   // [0] stays empty
    juce::StringArray excludedDeviceKeys;

    bool organiseByManufacturer = true;
    bool searching = false;
    int libraryType = noLibrary;
    juce::OwnedArray<VTreeLeafItem>* currentList = nullptr;

    juce::Label searchLabel;
    juce::TextButton doneButton;
    juce::TextEditor searchBox;
    juce::TextButton manufacturerTab;
    juce::TextButton typeTab;

    juce::StringArray pendingDownloads;            // local cache file paths
    std::unique_ptr<VURLFileLoader> downloadThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VComponentSelectionDisplay)
};
