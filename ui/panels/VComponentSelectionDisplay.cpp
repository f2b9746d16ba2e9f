/*
 * Builds the trees of a component palette from the definition libraries, searches them, lists
 * project presets and fetches Lua drivers. A fill filters definitions, hangs leaves below category
 * branches and, where asked, puts a second leaf into a flat search list; VsetLibraryType then
 * picks the tree and list in use. A search lends the list's leaves to searchRoot, so they must be
 * taken out before the list is cleared. A double click on a leaf whose driver is not installed
 * queues a download; its result comes back as a message, and the message thread installs the
 * driver and restyles the leaves.
 */
#include "ui/panels/VComponentSelectionDisplay.h"
#include "ui/widgets/VButtonCaption.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDragableDefinition.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VLuaDriverStaging.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/panels/VPaletteCategoryTable.h"

#include <map>

namespace
{
const juce::Colour paletteBackground { 0xffbfc6cd };
const juce::Colour paletteLineColour { 0xff808080 };
const juce::Colour leafActiveColour { 0xff323232 };
const juce::Colour leafBuilderInactiveColour { 0xffff0000 };
const juce::Colour leafDriverInactiveColour { 0xff808080 };
const juce::Colour searchLabelIdle { 0xff808080 };
const juce::Colour searchLabelSearching { 0xff000000 };

constexpr int componentTooltip = 9;
constexpr int driverNotInstalledTooltip = 211;
constexpr int driverLoadingTooltip = 212;
// The highest valid preset number, not the count: the preset loop runs up to and including it.
constexpr int lastPresetNumber = VProjectPresetContainer::presetCount - 1;

// Definition library kinds the palette files (`VgetDefinitionIDListForType`).
constexpr int controlKind = 5;
constexpr int dspModuleKind = 9;
constexpr int controlLogicKind = 10;
constexpr int systemComponentKind = 11;
constexpr int deviceKind = 13;
constexpr int thirdPartyControlKind = 14;
constexpr int genericControlKind = 15;

// First-category keys that get their own place under otherBranch. The constructor puts the same
// keys into excludedDeviceKeys, so that these definitions do not also appear under devicesBranch;
// a key added here belongs there too.
const char* const otherComponentKeys[] = { "DRAWING_ELEMENTS", "IMAGE_ELEMENTS", "USER_DEFINED" };

// Editions with a second device tree and the two tabs. In the others typeRoot stays null, which
// the rest of the class reads as "brand tree only".
bool paletteTabsEdition (int edition) { return edition == 0 || edition == 7; }

/** Definitions for every edition: no OEM text, or either of the two spellings of
    "all" (the built-in files write "ALL", user and downloaded ones "OEM_ALL"). */
bool paletteOEMForEveryEdition (const juce::String& oem) { return oem.isEmpty() || oem == "ALL" || oem == "OEM_ALL"; }

// The caller owns the branch until it releases it into a parent's addSubItem. The tag is the sort
// key that PaletteMixedOrder compares before the caption, so branches left at order 0 are sorted
// among themselves by caption.
std::unique_ptr<VTreeBranchItem> makePaletteBranch (const juce::String& text, int order = 0, int level = 0)
{
    auto branch = std::make_unique<VTreeBranchItem>();
    branch->VsetText (text);
    branch->VsetTag (order);
    branch->VsetLevel (level);
    return branch;
}

/** The library that the kind number lists, or null. */
VObjectDefinitionLibrary* paletteLibraryOfKind (int kind)
{
    // The slots are searched for the number, so a kind that no slot reports gives null. The fills
    // then return without adding anything and without a message.
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    for (int slot = 0; slot < VDefinitionLibraryManager::numLibrarySlots; ++slot)
        if (VDefinitionLibraryManager::VgetKindNumber ((VDefinitionLibraryManager::LibrarySlot) slot) == kind)
            return &manager.VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) slot);
    return nullptr;
}

/** DISPLAY_ORDER as the palette compares it (unsigned); 0 for other leaves. */
juce::uint32 paletteLeafOrder (juce::TreeViewItem* item)
{
    // The cast to unsigned moves negative orders to the end: -1 becomes 4294967295 and sorts
    // behind 0, 1 or 500. Items that are no palette leaf, or whose definition is not dragable,
    // count as 0 and come to the front.
    if (auto* leaf = dynamic_cast<VPaletteLeafItem*> (item))
        if (auto* dragable = dynamic_cast<const VDragableDefinition*> (leaf->VgetDefinition()))
            return (juce::uint32) dragable->VgetDisplayOrder();
    return 0;
}

/** Leaves by their definitions' display order. */
struct PaletteLeafOrder
{
    static int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b)
    {
        // Compared instead of subtracted, because the difference of two unsigned values does not
        // fit an int: 0 and 4294967295 would give the wrong sign.
        const auto first = paletteLeafOrder (a), second = paletteLeafOrder (b);
        return first < second ? -1 : (first > second ? 1 : 0);
    }
};

/** Branches first, by order number, then caption ignoring case; leaves after them
    by display order. */
struct PaletteMixedOrder
{
    // Example: branches "Zones" with tag 1 and "amps" with tag 2 keep that order, since the tag
    // decides first; with equal tags "amps" comes before "Zones". A leaf follows both, whatever
    // its display order.
    static int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b)
    {
        auto* branchA = dynamic_cast<VTreeBranchItem*> (a);
        auto* branchB = dynamic_cast<VTreeBranchItem*> (b);
        if (branchA != nullptr && branchB != nullptr)
        {
            if (branchA->VgetTag() != branchB->VgetTag())
                return branchA->VgetTag() < branchB->VgetTag() ? -1 : 1;
            const int byText = branchA->VgetText().compareIgnoreCase (branchB->VgetText());
            return byText < 0 ? -1 : (byText > 0 ? 1 : 0);
        }
        // Exactly one of the two can be a branch from here on, as the case of two branches has
        // returned above.
        if (branchA != nullptr)
            return -1;
        if (branchB != nullptr)
            return 1;
        return PaletteLeafOrder::compareElements (a, b);
    }
};

void setPaletteOpenness (juce::TreeViewItem& item, bool open)
{
    if (item.isOpen() != open)
        item.setOpen (open);
}

// Returns the direct children only, as borrowed pointers in a separate array, so callers may sort
// the parent's items while they go through it. A null item gives an empty array, which is why
// callers may pass a root that was never made.
juce::Array<VTreeBranchItem*> childBranchesOf (juce::TreeViewItem* item)
{
    juce::Array<VTreeBranchItem*> branches;
    if (item != nullptr)
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* branch = dynamic_cast<VTreeBranchItem*> (item->getSubItem (i)))
                branches.add (branch);
    return branches;
}

// The match is exact, including case, and looks at direct children only.
VTreeBranchItem* findChildBranch (juce::TreeViewItem* parent, const juce::String& caption)
{
    for (auto* branch : childBranchesOf (parent))
        if (branch->VgetText() == caption)
            return branch;
    return nullptr;
}

/** The branch of a category key below the parent, made (with the key's caption and
    order, at the level given) when the parent has none yet. */
VTreeBranchItem* findOrMakeCategoryBranch (VTreeBranchItem* parent, const juce::String& key, int level)
{
    // Branches are found by caption, not by key. Two keys with the same caption therefore share
    // one branch, which keeps the order number and level of the key that came first.
    const auto caption = VPaletteCategoryTable::VgetCaption (key);
    if (auto* found = findChildBranch (parent, caption))
        return found;
    // The raw pointer is taken before release() hands the branch to the parent, which owns and
    // deletes it from then on.
    auto branch = makePaletteBranch (caption, VPaletteCategoryTable::VgetOrder (key), level);
    auto* made = branch.get();
    parent->addSubItem (branch.release());
    return made;
}

/** The category branches one fill has found or made, by parent and key: a fill meets
    the same few keys for every definition of a library, and each search walks the
    parent's leaves as well as its branches. A fill only appends items, so the branch a
    key found first stays the one its caption finds. */
class PaletteCategoryBranches
{
public:
    // The parent is part of the key because the same secondary key occurs below many primary
    // branches and needs a branch of its own in each.
    VTreeBranchItem* VfindOrMake (VTreeBranchItem* parent, const juce::String& key, int level)
    {
        const auto found = branches.find ({ parent, key });
        if (found != branches.end())
            return found->second;
        auto* branch = findOrMakeCategoryBranch (parent, key, level);
        branches.emplace (std::make_pair (parent, key), branch);
        return branch;
    }

private:
    // Borrowed pointers into the tree. They go stale once a parent clears its sub items, so an
    // object of this class must not outlive the fill that made it.
    std::map<std::pair<VTreeBranchItem*, juce::String>, VTreeBranchItem*> branches;
};

// A branch still at the tree's default openness does not count, even if the view shows it open;
// only one that was set open gets into the saved text.
bool isExplicitlyOpen (const juce::TreeViewItem& item)
{
    return item.getOpenness() == juce::TreeViewItem::Openness::opennessOpen;
}

/** The device definition's Lua driver, or null when it needs none or the libraries lack it. */
VLuaDeviceDriverDefinition* driverOfDefinition (const VObjectDefinition* definition)
{
    // The ID is filled in by the call in the condition and means something only when that call
    // returns true.
    int driverID = 0;
    if (definition == nullptr || ! definition->VgetLuaDriverID (driverID))
        return nullptr;
    return VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VgetDriver (driverID);
}

} // namespace

//==============================================================================
VPaletteLeafItem::VPaletteLeafItem (int dragKind, int tooltipNumber, const VObjectDefinition* definition)
    : VTreeLeafItem (dragKind, tooltipNumber)
{
    VsetDefinition (definition);
}

// The leaf stores the definition's address as its item ID. The cast is valid only because
// VsetDefinition is what writes that ID; setting an item ID of another meaning on a palette leaf
// would make this return a wild pointer.
const VObjectDefinition* VPaletteLeafItem::VgetDefinition() const noexcept
{
    return reinterpret_cast<const VObjectDefinition*> (VgetItemID());
}

// Pointer and number have to change together. The number is held beside the pointer, so a leaf can
// be matched with a definition by number without reading through an address whose object may have
// been exchanged. Null gives the number 0.
void VPaletteLeafItem::VsetDefinition (const VObjectDefinition* definition)
{
    VsetItemID (reinterpret_cast<intptr_t> (definition));
    definitionID = definition != nullptr ? definition->VgetDefinitionID() : 0;
}

//==============================================================================
VComponentSelectionDisplay::FilterInputs VComponentSelectionDisplay::FilterInputs::VfromSettings()
{
    // Takes a snapshot, so one fill judges all its definitions by the same region, edition and
    // user level even if the settings change later.
    const auto& settings = VSystemSettings::get();
    FilterInputs inputs;
    inputs.superUser = settings.superUser;
    inputs.regionIndex = settings.region;
    inputs.regionName = VUtility::VgetRegionName (settings.region);
    inputs.edition = VUtility::VgetEdition();
    inputs.editionToken = VUtility::VgetEditionToken();
    return inputs;
}

VComponentSelectionDisplay::VComponentSelectionDisplay()
    : VComponentSelectionDisplay (Options {})
{
}

VComponentSelectionDisplay::VComponentSelectionDisplay (Options optionsToUse)
    : options (std::move (optionsToUse)),
      alive (std::make_shared<Alive> (Alive { this }))
{
    // Created before anything can ask for a download, but the palette registers as its listener
    // only at the end of this constructor.
    downloadThread = std::make_unique<VURLFileLoader> (options.downloadBaseUrl, options.downloadClock);

    // GENERIC is excluded here without being one of otherComponentKeys, so definitions with that
    // outer key get no leaf in the brand tree and none in the device search list.
    excludedDeviceKeys = juce::StringArray::fromTokens ("GENERIC DRAWING_ELEMENTS IMAGE_ELEMENTS USER_DEFINED", " ", {});

    // Set on the class and not on one branch, so these colours hold for VTreeBranchItem objects
    // outside this palette as well.
    VTreeBranchItem::VsetTextColour (0, juce::Colour (0xff262626));
    VTreeBranchItem::VsetTextColour (1, juce::Colour (0xff262626));
    VTreeBranchItem::VsetTextColour (2, juce::Colour (0xff262626));
    VTreeBranchItem::VsetTextColour (3, juce::Colour (0xff323232));

    tree.setIndentSize (10);
    tree.setRootItemVisible (true);
    addAndMakeVisible (tree);

    searchRoot = makePaletteBranch (VUtility::VgetCaptionText (584));
    recentRoot = makePaletteBranch (VUtility::VgetCaptionText (585));

    // The brand root has two fixed branches that outlive each rebuild: vfillDeviceTrees empties
    // them but keeps the objects, so the raw pointers otherBranch and devicesBranch stay valid as
    // long as brandRoot does.
    brandRoot = makePaletteBranch (VUtility::VgetCaptionText (39));
    auto others = makePaletteBranch (VUtility::VgetCaptionText (645), 0, 1);
    auto devices = makePaletteBranch (VUtility::VgetCaptionText (644), 0, 1);
    otherBranch = others.get();
    devicesBranch = devices.get();
    brandRoot->addSubItem (others.release());
    brandRoot->addSubItem (devices.release());
    otherBranch->setOpen (true);
    devicesBranch->setOpen (true);

    // Must be decided before the first fill, because vfillDeviceTrees fills the type tree only if
    // the root exists.
    if (paletteTabsEdition (vgetFilterInputs().edition))
        typeRoot = makePaletteBranch (VUtility::VgetCaptionText (39));

    // False, because the trees are still empty: saving now would overwrite the stored open
    // branches with empty texts before they could be restored.
    VbuildLibraryTree (false);
    vfillStaticRoots();

    searching = false;
    searchLabel.setFont (juce::Font (12.0f));
    searchLabel.setColour (juce::Label::textColourId, searchLabelIdle);
    searchLabel.setJustificationType (juce::Justification::centredRight);
    searchLabel.setText (VUtility::VgetCaptionText (586), juce::dontSendNotification);
    addAndMakeVisible (searchLabel);

    doneButton.addListener (this);
    doneButton.setSize (30, 20);
    doneButton.setButtonText (VUtility::VgetCaptionText (219));
    doneButton.setTooltip (VUtility::VgetTooltipText (8));
    addChildComponent (doneButton);   // shown only while searching
    doneButton.setEnabled (false);

    searchBox.setFont (juce::Font (12.0f));
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffffffff));
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colour (0xff323232));
    // Here and in the other resets the text is set without a change message; otherwise
    // textEditorTextChanged would run and call VclearSearch again.
    searchBox.setText ({}, false);
    searchBox.addListener (this);
    searchBox.setTooltip (VUtility::VgetTooltipText (7));
    addAndMakeVisible (searchBox);

    manufacturerTab.addListener (this);
    manufacturerTab.setButtonText (VUtility::VgetCaptionText (642));
    manufacturerTab.setTooltip (VUtility::VgetTooltipText (15));
    typeTab.addListener (this);
    typeTab.setButtonText (VUtility::VgetCaptionText (643));
    typeTab.setTooltip (VUtility::VgetTooltipText (16));
    addChildComponent (manufacturerTab);
    addChildComponent (typeTab);

    // No library is chosen yet, so the tree gets its first root when VsetLibraryType is called
    // with a real type.
    libraryType = noLibrary;
    const auto& settings = VSystemSettings::get();
    VrestoreOpenBranchPaths (brandRoot.get(), settings.systemBorelineBrandTree.isNotEmpty() ? settings.systemBorelineBrandTree
                                                                                          : juce::String (defaultBrandTreeOpenness));
    VrestoreOpenBranchPaths (typeRoot.get(), settings.systemBorelineTypeTree);
    // The sort in vfillStaticRoots left these trees open. An empty stored text leaves them so,
    // while any other text also closes the branches it does not name.
    VrestoreOpenBranchPaths (dspRoot.get(), settings.dspTree);
    VrestoreOpenBranchPaths (panelRoot.get(), settings.controlTree);
    VrestoreOpenBranchPaths (controllerRoot.get(), settings.ctlTree);

    // Registered last, so a finished download can only reach a palette that is completely built.
    downloadThread->VaddListener (this);
}

VComponentSelectionDisplay::~VComponentSelectionDisplay()
{
    // After this the download thread calls nothing here; a result it posted before
    // finds the palette gone.
    downloadThread->VremoveListener (this);
    // Messages already posted hold their own reference to this token, so it outlives the palette;
    // they read the null owner and do nothing.
    alive->owner = nullptr;

    // Takes the palette off the container's listener lists, since the container may live on and
    // would otherwise call a deleted object.
    VsetProjectPresetContainer (nullptr);
    // A juce::TreeView does not own its root item, so it has to let go of it before the members
    // holding the roots are destroyed.
    tree.setRootItem (nullptr);
    // The search root would delete its sub items, and the item lists delete the same leaves.
    // Taking them out first leaves the lists as the only owner.
    vtakeOutSearchResults();
    for (auto& list : itemLists)
        list.clear();
    currentList = nullptr;
    downloadThread.reset();
}

// Tests or hosts can supply their own inputs through the options; the function is called anew for
// each fill, so its answer may change between two builds.
VComponentSelectionDisplay::FilterInputs VComponentSelectionDisplay::vgetFilterInputs() const
{
    return options.filterInputs ? options.filterInputs() : FilterInputs::VfromSettings();
}

//==============================================================================
void VComponentSelectionDisplay::VbuildLibraryTree (bool saveOpennessFirst)
{
    // Must come before the fill, which deletes the branches whose openness is to be kept.
    if (saveOpennessFirst)
        VsaveTreeOpenness();

    if (devicesBranch != nullptr && otherBranch != nullptr && brandRoot != nullptr)
        vfillDeviceTrees();

    // The fill closes the new branches, so the stored paths are applied afterwards. If no brand
    // tree text is stored, the built-in default is used instead; the type tree has no such default
    // and then stays as the fill left it.
    const auto& settings = VSystemSettings::get();
    VrestoreOpenBranchPaths (brandRoot.get(), settings.systemBorelineBrandTree.isNotEmpty() ? settings.systemBorelineBrandTree
                                                                                          : juce::String (defaultBrandTreeOpenness));
    VrestoreOpenBranchPaths (typeRoot.get(), settings.systemBorelineTypeTree);

    // A search over the device list shows the new leaves.
    if (searching && currentList == &itemLists[deviceLibrary])
        VsearchLibrary (searchBox.getText());
}

// Clears before filling, so it can run any number of times. The search list is fed by the brand
// tree passes alone; the type tree holds the same definitions in another arrangement and would put
// each of them into the results twice.
void VComponentSelectionDisplay::vfillDeviceTrees()
{
    // Goes first because a running search may show leaves of this list; it takes them out of the
    // search root before deleting them.
    VclearItemLists();
    devicesBranch->clearSubItems();
    otherBranch->clearSubItems();
    if (typeRoot != nullptr)
        typeRoot->clearSubItems();

    auto* list = &itemLists[deviceLibrary];
    // The first number is the library kind to read, the second the drag kind the leaves carry;
    // both must be changed together when a library is added. Category 1 forms the outer level
    // here.
    VaddDefinitionsByCategory (devicesBranch, deviceKind, 1, true, excludedDeviceKeys, true, list);
    VaddDefinitionsByCategory (devicesBranch, systemComponentKind, 2, true, excludedDeviceKeys, true, list);
    for (auto* key : otherComponentKeys)
        VaddDefinitionsOfCategory (otherBranch, deviceKind, 1, key, list);
    for (auto* key : otherComponentKeys)
        VaddDefinitionsOfCategory (otherBranch, systemComponentKind, 2, key, list);

    VsortLibraryTree (devicesBranch, false);
    VsortLibraryTree (otherBranch, false);
    // This pass orders the two fixed branches, which both have order 0, by caption. It also closes
    // them again, so what is open in the end depends on the restore in VbuildLibraryTree.
    VsortLibraryTree (brandRoot.get(), false);

    if (typeRoot != nullptr && paletteTabsEdition (vgetFilterInputs().edition))
    {
        // False for the third option puts category 2 on the outer level and category 1 below it,
        // which turns the brand arrangement round. No keys are excluded, as this tree has no
        // separate branch for the other components.
        VaddDefinitionsByCategory (typeRoot.get(), deviceKind, 1, false, {}, false, nullptr);
        VaddDefinitionsByCategory (typeRoot.get(), systemComponentKind, 2, false, {}, false, nullptr);
        VsortLibraryTree (typeRoot.get(), false);
    }
}

// Meant to run once: it appends to the item lists without clearing them, so a second run would
// double the search results, and it replaces roots that the tree view might be showing.
void VComponentSelectionDisplay::vfillStaticRoots()
{
    const juce::StringArray nothingExcluded;

    dspRoot = makePaletteBranch (VUtility::VgetCaptionText (61));
    VaddDefinitionsByCategory (dspRoot.get(), dspModuleKind, 4, true, nothingExcluded, true, &itemLists[dspLibrary]);
    // Drawing elements come from the system component library but are offered here too, as a
    // category branch beside the modules and as entries of this tree's own search list.
    VaddDefinitionsOfCategory (dspRoot.get(), systemComponentKind, 2, "DRAWING_ELEMENTS", &itemLists[dspLibrary]);
    VsortLibraryTree (dspRoot.get(), true);

    controllerRoot = makePaletteBranch (VUtility::VgetCaptionText (716));
    VaddDefinitionsByCategory (controllerRoot.get(), controlLogicKind, 5, true, nothingExcluded, true, &itemLists[controllerLibrary]);
    VaddDefinitionsOfCategory (controllerRoot.get(), systemComponentKind, 2, "DRAWING_ELEMENTS", &itemLists[controllerLibrary]);
    VsortLibraryTree (controllerRoot.get(), true);

    panelRoot = makePaletteBranch (VUtility::VgetCaptionText (71));
    VaddDefinitionsByCategory (panelRoot.get(), controlKind, 6, true, nothingExcluded, true, &itemLists[panelControlLibrary]);
    VaddDefinitionsByCategory (panelRoot.get(), thirdPartyControlKind, 11, true, nothingExcluded, true, &itemLists[panelControlLibrary]);
    VsortLibraryTree (panelRoot.get(), true);
    // Added after the sort, so the presets stay below all control categories. Sorted with the
    // others, the branch would move to the place its order 0 gives it.
    auto presets = makePaletteBranch (VUtility::VgetCaptionText (625), 0, 1);
    panelPresetBranch = presets.get();
    panelRoot->addSubItem (presets.release());

    // Stays empty until VprojectPresetChanged fills it, at the latest when a preset container is
    // set.
    presetRoot = makePaletteBranch (VUtility::VgetCaptionText (625));

    luaRoot = makePaletteBranch ("Lua UI Components");
    VaddDefinitionsByCategory (luaRoot.get(), controlKind, 6, true, nothingExcluded, true, &itemLists[luaUILibrary]);
    VaddDefinitionsByCategory (luaRoot.get(), genericControlKind, 13, true, nothingExcluded, true, &itemLists[luaUILibrary]);
    VsortLibraryTree (luaRoot.get(), true);
}

// Covers the same five trees that the constructor restores. The preset and Lua roots have no
// stored text, so their open branches are not remembered.
void VComponentSelectionDisplay::VsaveTreeOpenness()
{
    auto& settings = VSystemSettings::get();
    // The settings string is handed over as the output and is overwritten, not extended.
    VgetOpenBranchPaths (brandRoot.get(), settings.systemBorelineBrandTree);
    VgetOpenBranchPaths (typeRoot.get(), settings.systemBorelineTypeTree);
    VgetOpenBranchPaths (dspRoot.get(), settings.dspTree);
    VgetOpenBranchPaths (panelRoot.get(), settings.controlTree);
    VgetOpenBranchPaths (controllerRoot.get(), settings.ctlTree);
}

void VComponentSelectionDisplay::VsetLibraryType (int type)
{
    // Choosing the current library again changes nothing and keeps a running search. Code that
    // wants the root selected anew has to reset libraryType first, as buttonClicked does.
    if (type == libraryType || type < noLibrary || type >= numLibraryTypes)
        return;

    libraryType = type;
    searching = false;
    // The tree leaves the search root here, before the empty search below removes the results from
    // it.
    vselectLibraryRoot();

    doneButton.setEnabled (false);
    doneButton.setVisible (false);
    searchBox.setText ({}, false);
    searchLabel.setColour (juce::Label::textColourId, searchLabelIdle);
    VsearchLibrary ({});
    VupdateTabButtons();
    resized();
}

// Sets the root and the search list together, so a search always looks through the list that
// belongs to the library on show. It relies on libraryType being in range, which VsetLibraryType
// checks.
void VComponentSelectionDisplay::vselectLibraryRoot()
{
    VTreeBranchItem* root = nullptr;
    bool rootVisible = true;
    switch (libraryType)
    {
        case deviceLibrary:
            if (organiseByManufacturer || typeRoot == nullptr)
            {
                // The root is hidden so that its two fixed branches appear as the top level. It
                // has to be open for that, which VsortLibraryTree sees to.
                root = brandRoot.get();
                rootVisible = false;
            }
            else
            {
                root = typeRoot.get();
            }
            break;
        case dspLibrary:          root = dspRoot.get(); break;
        case controllerLibrary:   root = controllerRoot.get(); break;
        case panelControlLibrary: root = panelRoot.get(); break;
        case presetLibrary:       root = presetRoot.get(); break;
        case luaUILibrary:        root = luaRoot.get(); break;
        default:                  break;
    }

    tree.setRootItem (root);
    if (root != nullptr)
        tree.setRootItemVisible (rootVisible);
    // Null means there is nothing to search; vstartSearch and VsearchLibrary both test for it.
    currentList = root != nullptr ? &itemLists[libraryType] : nullptr;
}

void VComponentSelectionDisplay::VsetProjectPresetContainer (VProjectPresetContainer* container)
{
    // The old container is left completely before a new one is taken, so the palette listens to
    // one container at most, and setting the same one twice does not register it twice.
    if (presetContainer != nullptr)
    {
        presetContainer->VremovePresetListener (this);
        presetContainer->VremoveDestroyedListener (this);
        presetContainer = nullptr;
    }

    if (container == nullptr)
        return;

    presetContainer = container;
    // The listener only hears of later changes, so the presets the container already has are read
    // once here.
    VprojectPresetChanged (container);
    container->VaddPresetListener (this);
    container->VaddDestroyedListener (this);
}

void VComponentSelectionDisplay::VcomponentDestroyed (VComponent* component)
{
    // Only the addresses are compared; the container is already being destroyed, so nothing is
    // called on it, not even to remove the listeners.
    if (presetContainer == nullptr || component != static_cast<VComponent*> (presetContainer))
        return;

    // Its presets go with it: no leaf may keep pointing at one.
    presetContainer = nullptr;
    if (panelPresetBranch != nullptr)
        panelPresetBranch->clearSubItems();
    if (presetRoot != nullptr)
        presetRoot->clearSubItems();
}

// 0 shows the tree and 1 hides it; other values leave it as it is.
void VComponentSelectionDisplay::VsetTreeVisibility (int mode)
{
    if (mode == 0)
        tree.setVisible (true);
    else if (mode == 1)
        tree.setVisible (false);
}

//==============================================================================
void VComponentSelectionDisplay::VupdateTabButtons()
{
    // The tabs belong to the device library alone, and only where there is a type tree to switch
    // to. resized() tests the same condition to make room for them, so the two must stay alike.
    const bool shown = libraryType == deviceLibrary && typeRoot != nullptr;
    manufacturerTab.setVisible (shown);
    typeTab.setVisible (shown);
    // During a search the visibility is still updated above, but the colours wait until the search
    // ends and this method is called again.
    if (! shown || searching)
        return;

    // Both the on and off colours are set, so the button looks the same in either toggle state;
    // which tab is active shows only through organiseByManufacturer.
    auto colour = [] (juce::TextButton& tab, bool active)
    {
        const juce::Colour fill (active ? 0xffbfc6cd : 0xffd3d3d3);
        const juce::Colour text (active ? 0xff000000 : 0xff555555);
        tab.setColour (juce::TextButton::buttonColourId, fill);
        tab.setColour (juce::TextButton::buttonOnColourId, fill);
        tab.setColour (juce::TextButton::textColourOffId, text);
        tab.setColour (juce::TextButton::textColourOnId, text);
    };
    colour (manufacturerTab, organiseByManufacturer);
    colour (typeTab, ! organiseByManufacturer);
}

void VComponentSelectionDisplay::vtakeOutSearchResults()
{
    if (searchRoot == nullptr)
        return;
    // The item lists own these leaves: take them out without deleting them.
    for (int i = searchRoot->getNumSubItems(); --i >= 0;)
        searchRoot->removeSubItem (i, false);
}

// Rebuilds the results from nothing on each call. An empty text only removes the old results,
// which is how the callers that end a search use it.
void VComponentSelectionDisplay::VsearchLibrary (const juce::String& text)
{
    vtakeOutSearchResults();
    if (currentList == nullptr || text.isEmpty())
        return;

    // Matches any part of the caption regardless of case, so "mix" finds "Maker - Automixer". The
    // leaves are lent, not copied: addSubItem makes the search root treat them as its own until
    // vtakeOutSearchResults gets them back.
    for (auto* leaf : *currentList)
        if (leaf->VgetText().containsIgnoreCase (text))
            searchRoot->addSubItem (leaf);

    PaletteLeafOrder order;
    searchRoot->sortSubItems (order);
    searchRoot->setOpen (true);
}

void VComponentSelectionDisplay::vstartSearch()
{
    // Library 0 has nothing to search: the box stays inert.
    if (currentList == nullptr)
        return;

    // Set before the tabs are updated, since VupdateTabButtons reads it. The method runs again for
    // each changed letter, and repeating these steps does no harm.
    searching = true;
    doneButton.setVisible (true);
    doneButton.setEnabled (true);
    searchLabel.setColour (juce::Label::textColourId, searchLabelSearching);
    tree.setRootItem (searchRoot.get());
    tree.setRootItemVisible (true);
    VupdateTabButtons();
    VsearchLibrary (searchBox.getText());
}

void VComponentSelectionDisplay::VclearSearch()
{
    searching = false;
    // Brings back the library's root before the results are removed, so the tree never shows a
    // search root that is being emptied.
    vselectLibraryRoot();
    doneButton.setEnabled (false);
    doneButton.setVisible (false);
    searchBox.setText ({}, false);
    searchLabel.setColour (juce::Label::textColourId, searchLabelIdle);
    VsearchLibrary ({});
    VupdateTabButtons();
    resized();
}

void VComponentSelectionDisplay::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &searchBox)
        return;
    // Deleting the last letter ends the search just as Escape or the Done button does.
    if (searchBox.getText().isEmpty())
        VclearSearch();
    else
        vstartSearch();
}

void VComponentSelectionDisplay::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &searchBox)
        vstartSearch();
}

void VComponentSelectionDisplay::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &searchBox)
        VclearSearch();
}

void VComponentSelectionDisplay::buttonClicked (juce::Button* button)
{
    if (button == &doneButton)
    {
        VclearSearch();
        return;
    }

    // After this test the button is one of the two tabs, and toManufacturer alone tells which. A
    // click on the tab already active is ignored, and so keeps a running search.
    const bool toManufacturer = button == &manufacturerTab;
    if ((! toManufacturer && button != &typeTab) || typeRoot == nullptr || organiseByManufacturer == toManufacturer)
        return;

    organiseByManufacturer = toManufacturer;
    // Without this reset VsetLibraryType would see the same device library and return at once.
    // Going through it also ends a search and lays out the panel again.
    libraryType = noLibrary;
    VsetLibraryType (deviceLibrary);
}

//==============================================================================
void VComponentSelectionDisplay::paint (juce::Graphics& g)
{
    g.fillAll (paletteBackground);
    g.setColour (paletteLineColour);
    g.drawLine (0.0f, 25.0f, (float) (getWidth() - 2), 25.0f);
}

void VComponentSelectionDisplay::resized()
{
    const int w = getWidth(), h = getHeight();
    searchLabel.setBounds (0, 4, 37, 18);
    // "Done" as wide as its caption needs (30 at least), the search box up to it.
    const int doneWidth = VButtonCaption::VwidthToFit (doneButton, doneButton.getButtonText(), 20, 30);
    // Example with a width of 200 and a caption needing 30: the button starts at 167 and the
    // search box runs from 40 for 125 pixels to 165, which leaves a gap of 2.
    doneButton.setBounds (w - 3 - doneWidth, 3, doneWidth, 20);
    // The lower limit of 0 matters in a narrow panel, where the width left over would be negative.
    searchBox.setBounds (40, 3, juce::jmax (0, w - 45 - doneWidth), 18);

    // The tabs take 20 pixels below the search row, so the tree starts at 45 with them and at 25
    // without.
    if (libraryType == deviceLibrary && typeRoot != nullptr)
    {
        manufacturerTab.setBounds (0, 25, w / 2, 20);
        typeTab.setBounds (w / 2, 25, w / 2, 20);
        tree.setBounds (0, 45, w, h - 45);
    }
    else
    {
        tree.setBounds (0, 25, w, h - 25);
    }
}

//==============================================================================
const juce::OwnedArray<VTreeLeafItem>* VComponentSelectionDisplay::VgetItemList (int type) const
{
    // noLibrary and numbers outside the range give null, so a caller may pass any number.
    return type > noLibrary && type < numLibraryTypes ? &itemLists[type] : nullptr;
}

// Clears the device list only, as it is the one that is filled again; the lists of the static
// roots keep their leaves.
void VComponentSelectionDisplay::VclearItemLists()
{
    // A search over the device list borrows its leaves: take them out first.
    vtakeOutSearchResults();
    itemLists[deviceLibrary].clear();
}

VPaletteLeafItem* VComponentSelectionDisplay::vmakeLeaf (VTreeBranchItem* parent, int dragKind,
                                                         const VObjectDefinition* definition, const juce::String& caption)
{
    auto leaf = std::make_unique<VPaletteLeafItem> (dragKind, componentTooltip, definition);
    leaf->VsetText (caption);
    leaf->VsetTextColours (leafActiveColour, leafBuilderInactiveColour);
    auto* raw = leaf.get();
    // With a parent the tree owns the leaf and the returned pointer is borrowed. Without one
    // nobody owns it yet, and the caller must store it in an owner such as the item list or it
    // leaks.
    if (parent != nullptr)
        parent->addSubItem (leaf.release());
    else
        leaf.release();
    // Comes after the caption and colours because, for a definition with a driver, it sets both
    // anew to show the state of the driver.
    VupdateLuaDriverLeaf (raw);
    return raw;
}

// Makes up to two leaves per definition: one in the tree and, if asked, one for the search list,
// because a tree item can have only one parent. The filters run before any branch is made, so a
// category whose definitions are all rejected leaves no empty branch.
void VComponentSelectionDisplay::VaddDefinitionsByCategory (VTreeBranchItem* root, int libraryKind, int dragKind,
                                                            bool firstCategoryFirst, const juce::StringArray& excludedKeys,
                                                            bool addToList, juce::OwnedArray<VTreeLeafItem>* list)
{
    auto* library = paletteLibraryOfKind (libraryKind);
    if (root == nullptr || library == nullptr)
        return;

    const auto filter = vgetFilterInputs();
    PaletteCategoryBranches categoryBranches;
    for (int definitionID : VDefinitionLibraryManager::VgetInstance().VgetDefinitionIDListForType (libraryKind))
    {
        auto* definition = library->VgetDefinitionByID (definitionID);
        if (definition == nullptr || definition->VisHidden() || definition->VisDeleted())
            continue;

        // Copied, not referenced, because the edition rule below may move the second key into the
        // first.
        auto primary = firstCategoryFirst ? definition->VgetCategory1() : definition->VgetCategory2();
        auto secondary = firstCategoryFirst ? definition->VgetCategory2() : definition->VgetCategory1();
        if (primary == "HIDDEN" || secondary == "HIDDEN")
            continue;
        // Either key is enough to reserve a definition for super users, whichever level it stands
        // on.
        if ((primary == "SUPER_USER" || secondary == "SUPER_USER") && ! filter.superUser)
            continue;
        if (libraryKind == dspModuleKind)
            if (auto* module = dynamic_cast<const VDSPModuleDefinition*> (definition); module != nullptr && module->VisObsolete())
                continue;
        // In this edition the brand's own level is dropped: a definition filed under the brand key
        // and then "AMPS" goes straight into a top-level "AMPS" branch. This happens before the
        // exclusion test, which therefore sees "AMPS".
        if (filter.edition == 1 && primary == editionOneBrandKey)
        {
            primary = secondary;
            secondary = {};
        }

        auto* maker = dynamic_cast<const VManufacturerDefinition*> (definition);
        // Region and OEM limits apply only to definitions that name a manufacturer, and super
        // users see past both.
        if (maker != nullptr && ! filter.superUser)
        {
            const auto& region = maker->VgetRegion();
            // The definition is dropped only if all conditions hold: a region other than index 0
            // is set, the definition limits its regions and the text lacks the current name. With
            // the current region "Europe", the text "Europe,Asia" stays, "Asia" goes, and "All" or
            // an empty text stays.
            if (filter.regionIndex != 0 && region.isNotEmpty() && region != "All" && filter.regionName.isNotEmpty()
                && ! region.contains (filter.regionName))
                continue;
            const auto& oem = maker->VgetOEM();
            if (! paletteOEMForEveryEdition (oem) && filter.editionToken.isNotEmpty() && ! oem.contains (filter.editionToken))
                continue;
        }

        if (! excludedKeys.isEmpty() && excludedKeys.contains (primary))
            continue;

        // Empty keys skip their level: with no primary key the secondary branch hangs directly on
        // the root, and with neither the leaf itself does.
        VTreeBranchItem* place = root;
        if (primary.isNotEmpty())
            place = categoryBranches.VfindOrMake (root, primary, 1);
        if (secondary.isNotEmpty())
            place = categoryBranches.VfindOrMake (place, secondary, 2);

        vmakeLeaf (place, dragKind, definition, definition->VgetName());

        if (addToList && list != nullptr)
        {
            // The search list is flat and lacks the branches that tell the maker, so the caption
            // carries it, as in "Maker - Name". Searching for the maker therefore finds its
            // components too.
            const auto manufacturer = maker != nullptr ? maker->VgetManufacturer() : juce::String();
            const auto caption = manufacturer.isNotEmpty() ? manufacturer + " - " + definition->VgetName() : definition->VgetName();
            list->add (vmakeLeaf (nullptr, dragKind, definition, caption));
        }
    }
}

// Takes only definitions whose first category is the given key, and always arranges them by
// category 1 and then 2. It serves the keys that VaddDefinitionsByCategory was told to leave out,
// and adds one chosen category to another library's tree.
void VComponentSelectionDisplay::VaddDefinitionsOfCategory (VTreeBranchItem* root, int libraryKind, int dragKind,
                                                            const juce::String& key, juce::OwnedArray<VTreeLeafItem>* list)
{
    auto* library = paletteLibraryOfKind (libraryKind);
    if (root == nullptr || library == nullptr)
        return;

    const auto filter = vgetFilterInputs();
    PaletteCategoryBranches categoryBranches;
    for (int definitionID : VDefinitionLibraryManager::VgetInstance().VgetDefinitionIDListForType (libraryKind))
    {
        auto* definition = library->VgetDefinitionByID (definitionID);
        if (definition == nullptr || definition->VisHidden() || definition->VisDeleted())
            continue;

        const auto& primary = definition->VgetCategory1();
        const auto& secondary = definition->VgetCategory2();
        // The key is compared with the raw category, not its translated caption, so the choice
        // does not depend on the language.
        if (primary == "HIDDEN" || secondary == "HIDDEN" || primary != key)
            continue;
        if (libraryKind == dspModuleKind)
            if (auto* module = dynamic_cast<const VDSPModuleDefinition*> (definition); module != nullptr && module->VisObsolete())
                continue;

        auto* maker = dynamic_cast<const VManufacturerDefinition*> (definition);
        if (maker != nullptr && ! filter.superUser)
        {
            const auto& region = maker->VgetRegion();
            if (filter.regionIndex != 0 && region.isNotEmpty() && region != "All" && filter.regionName.isNotEmpty()
                && ! region.contains (filter.regionName))
                continue;
            const auto& oem = maker->VgetOEM();
            if (! paletteOEMForEveryEdition (oem) && filter.editionToken.isNotEmpty() && oem != filter.editionToken)
                continue;
        }

        VTreeBranchItem* place = root;
        if (primary.isNotEmpty())
            place = categoryBranches.VfindOrMake (root, primary, 1);
        if (secondary.isNotEmpty())
            place = categoryBranches.VfindOrMake (place, secondary, 2);

        vmakeLeaf (place, dragKind, definition, definition->VgetName());

        // The list is optional here; null fills the tree alone.
        if (list != nullptr)
        {
            const auto manufacturer = maker != nullptr ? maker->VgetManufacturer() : juce::String();
            const auto caption = manufacturer.isNotEmpty() ? manufacturer + " - " + definition->VgetName() : definition->VgetName();
            list->add (vmakeLeaf (nullptr, dragKind, definition, caption));
        }
    }
}

//==============================================================================
void VComponentSelectionDisplay::VsortLibraryTree (VTreeBranchItem* root, bool open)
{
    if (root == nullptr)
        return;

    PaletteLeafOrder leafOrder;
    PaletteMixedOrder mixedOrder;
    // Sorts the root and two levels of branches below it, which is as deep as a fill nests
    // categories.
    for (auto* first : childBranchesOf (root))
    {
        for (auto* second : childBranchesOf (first))
        {
            second->sortSubItems (leafOrder);
            // The flag reaches the two branch levels only; the root itself is opened in any case,
            // since a closed root would hide everything.
            setPaletteOpenness (*second, open);
        }
        first->sortSubItems (mixedOrder);
        setPaletteOpenness (*first, open);
    }
    root->sortSubItems (mixedOrder);
    root->setOpen (true);
}

void VComponentSelectionDisplay::VgetOpenBranchPaths (VTreeBranchItem* root, juce::String& text)
{
    // Cleared first, so a null root or one with nothing open gives an empty text.
    text.clear();
    for (auto* first : childBranchesOf (root))
    {
        const auto firstPath = first->VgetText();
        for (auto* second : childBranchesOf (first))
        {
            // An open "Amps" inside an open "Audio" is written as "(Audio->Amps)(Audio)". The
            // paths are made of captions, so a branch whose caption changes, for example with the
            // language, is not recognised later.
            const auto secondPath = firstPath + "->" + second->VgetText();
            for (auto* third : childBranchesOf (second))
                if (isExplicitlyOpen (*third))
                    text << "(" << secondPath << "->" << third->VgetText() << ")";
            // Each branch is recorded by itself, so an open branch inside a closed one is
            // remembered too.
            if (isExplicitlyOpen (*second))
                text << "(" << secondPath << ")";
        }
        if (isExplicitlyOpen (*first))
            text << "(" << firstPath << ")";
    }
}

void VComponentSelectionDisplay::VrestoreOpenBranchPaths (VTreeBranchItem* root, const juce::String& text)
{
    // An empty text means nothing is stored and keeps the present state, instead of closing every
    // branch.
    if (root == nullptr || text.isEmpty())
        return;

    auto apply = [&text] (VTreeBranchItem& branch, const juce::String& path)
    {
        // The parentheses make the match a whole path: "(Audio)" is not found in "(Audio->Amps)",
        // nor "(Amp)" in "(Amps)". Branches that the text does not name are closed.
        setPaletteOpenness (branch, text.contains ("(" + path + ")"));
    };
    for (auto* first : childBranchesOf (root))
    {
        const auto firstPath = first->VgetText();
        for (auto* second : childBranchesOf (first))
        {
            const auto secondPath = firstPath + "->" + second->VgetText();
            for (auto* third : childBranchesOf (second))
                apply (*third, secondPath + "->" + third->VgetText());
            apply (*second, secondPath);
        }
        apply (*first, firstPath);
    }
}

//==============================================================================
void VComponentSelectionDisplay::VprojectPresetChanged (VProjectPresetContainer* container)
{
    if (panelPresetBranch == nullptr || presetRoot == nullptr)
        return;

    // Both places are rebuilt completely, because the old leaves carry addresses of presets that
    // may have changed.
    panelPresetBranch->clearSubItems();
    presetRoot->clearSubItems();

    auto addLeaf = [] (VTreeBranchItem& branch, int dragKind, int tooltip, const juce::String& text, intptr_t id)
    {
        // The branch takes ownership in addSubItem below, so the plain new needs no delete.
        auto* leaf = new VTreeLeafItem (dragKind, tooltip);
        leaf->VsetText (text);
        leaf->VsetItemID (id);
        leaf->VsetTextColours (leafActiveColour, leafDriverInactiveColour);
        branch.addSubItem (leaf);
    };

    bool anyNamed = false;
    if (container != nullptr)
    {
        for (int number = 0; number <= lastPresetNumber; ++number)
        {
            auto* preset = container->VgetProjectPreset (number);
            // Unnamed presets are treated as unused and get no leaf.
            if (preset == nullptr || preset->VgetPresetName().isEmpty())
                continue;
            anyNamed = true;
            // The item ID is the preset's address, so these leaves are valid only while the
            // container keeps the preset.
            const auto id = reinterpret_cast<intptr_t> (preset);
            addLeaf (*panelPresetBranch, 14, 14, VUtility::VgetCaptionText (626) + preset->VgetPresetName(), id);
            addLeaf (*presetRoot, 14, 33, preset->VgetPresetName(), id);
        }
    }

    // A single placeholder says that there are no presets; its drag kind and ID are 0, so it
    // stands for no preset.
    if (! anyNamed)
    {
        addLeaf (*panelPresetBranch, 0, 13, VUtility::VgetCaptionText (316), 0);
        addLeaf (*presetRoot, 0, 13, VUtility::VgetCaptionText (316), 0);
    }

    panelPresetBranch->setOpen (true);
    presetRoot->setOpen (true);
}

//==============================================================================
void VComponentSelectionDisplay::VupdateLuaDriverLeaf (VTreeLeafItem* leaf)
{
    // Leaves of other kinds, and definitions without a known driver, return early and keep the
    // look vmakeLeaf gave them.
    auto* paletteLeaf = dynamic_cast<VPaletteLeafItem*> (leaf);
    if (paletteLeaf == nullptr)
        return;
    auto* driver = driverOfDefinition (paletteLeaf->VgetDefinition());
    if (driver == nullptr)
        return;

    // Built from the definition's name and not from the leaf's present text; otherwise each change
    // of state would append another suffix.
    const auto name = paletteLeaf->VgetDefinition()->VgetName();
    if (! driver->VisInstalled())
    {
        leaf->VsetText (name + VUtility::VgetCaptionText (925));
        leaf->VsetTooltipNumber (driverNotInstalledTooltip);
        leaf->VsetActive (false);
        // Double clicks are enabled only while the driver is not installed, as
        // VtreeItemDoubleClicked answers them with a download.
        leaf->VsetDoubleClickEnabled (true);
    }
    else if (driver->VisDownloadQueued())
    {
        leaf->VsetText (name + " - " + VUtility::VgetCaptionText (744));
        leaf->VsetTooltipNumber (driverLoadingTooltip);
        leaf->VsetActive (false);
        leaf->VsetDoubleClickEnabled (false);
    }
    else
    {
        leaf->VsetText (name);
        leaf->VsetTooltipNumber (componentTooltip);
        leaf->VsetActive (true);
        leaf->VsetDoubleClickEnabled (false);
    }
    leaf->VsetTextColours (leafActiveColour, leafDriverInactiveColour);
    // Lets the double click reach VtreeItemDoubleClicked; leaves without a driver never get this
    // far.
    leaf->VaddListener (this);
    leaf->repaintItem();
}

// One folder per driver, so two downloads cannot mix their files: ID 42 gives LuaDriverDownload/42
// in the data folder. Download and installation both ask here and so agree on the place.
juce::File VComponentSelectionDisplay::VgetDriverStagingFolder (int driverID)
{
    return VAppDataFolder::VgetDataFolder().getChildFile ("LuaDriverDownload").getChildFile (juce::String (driverID));
}

void VComponentSelectionDisplay::VtreeItemDoubleClicked (VTreeLeafItem* item, int, intptr_t)
{
    auto* leaf = dynamic_cast<VPaletteLeafItem*> (item);
    if (leaf == nullptr)
        return;
    auto* definition = leaf->VgetDefinition();
    auto* driver = driverOfDefinition (definition);
    // The state is tested again, whatever the leaf shows, since several leaves can stand for the
    // same driver.
    if (driver == nullptr || driver->VisDownloadQueued() || driver->VisInstalled())
        return;

    int driverID = 0;
    // The result needs no test: driverOfDefinition found a driver above only because this same
    // call succeeded.
    definition->VgetLuaDriverID (driverID);
    const auto url = driver->VgetDownloadURL();
    if (VDefinitionLibraryManager::VgetLuaDriverCacheFileName (driverID).isEmpty() || url.isEmpty())
        return;

    // The cache path names the request from here on: it is the entry in pendingDownloads and what
    // the download thread reports back.
    const auto path = VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID);
    if (pendingDownloads.contains (path))
        return;

    // The archive is unpacked apart from the cache and checked before anything of it
    // takes a driver's place.
    const auto staging = VgetDriverStagingFolder (driverID);
    // Removes what an earlier attempt may have left, so that old files are not installed together
    // with the new ones.
    staging.deleteRecursively();
    if (! staging.createDirectory()
        || ! downloadThread->VaddDownloadRequest (path, staging.getFullPathName(), url, true))
    {
        VUtility::VlogMessageString (1, "VComponentSelectionDisplay::VtreeItemDoubleClicked: Cannot queue the driver download for ID "
                                            + juce::String (driverID));
        return;
    }

    // Even if the thread is already running and finishes at once, its result is posted to the
    // message thread, which is busy here. So the path is noted before vfinishDriverDownload looks
    // for it.
    pendingDownloads.add (path);
    driver->VsetDownloadQueued (true);
    vrestyleDriverLeaves (driverID);
    downloadThread->Vstart();
}

// The flag is not used: every result takes the same way, and what the installation leaves behind
// decides whether the driver counts as installed.
void VComponentSelectionDisplay::VurlFileLoadedHandler (juce::String localFilePath, bool)
{
    // The download thread touches nothing of the palette: the message thread finishes.
    auto token = alive;
    // The lambda holds copies of the token and the path, never this. The owner is tested and
    // cleared on the message thread alone, so it cannot vanish between the test and the call.
    juce::MessageManager::callAsync ([token, localFilePath]
                                     {
                                         if (token->owner != nullptr)
                                             token->owner->vfinishDriverDownload (localFilePath);
                                     });
}

void VComponentSelectionDisplay::vfinishDriverDownload (const juce::String& localFilePath)
{
    // Finishes each requested path once; a path that was not requested here, or is reported a
    // second time, is ignored.
    if (! pendingDownloads.contains (localFilePath))
        return;
    pendingDownloads.removeString (localFilePath);

    // The ID is read back from the file name and then turned into a path again. Only if that gives
    // the reported path does it belong to this driver; 0 means the name is not that of a driver
    // file.
    const int driverID = VDefinitionLibraryManager::VgetDriverIDFromCacheFileName (juce::File (localFilePath).getFileName());
    if (driverID == 0 || VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID) != localFilePath)
        return;

    auto& manager = VDefinitionLibraryManager::VgetInstance();
    // Cleared whatever the outcome, so a failed download can be started again by another double
    // click.
    if (auto* driver = manager.VgetLuaDriverLibrary().VgetDriver (driverID))
        driver->VsetDownloadQueued (false);

    // The result is not needed, because the installed state is read afresh below. The driver is
    // also looked up again there instead of keeping the earlier pointer across the installation.
    vinstallDownloadedDriver (driverID);

    if (auto* driver = manager.VgetLuaDriverLibrary().VgetDriver (driverID))
    {
        driver->VupdateInstalledState();
        if (driver->VisInstalled())
        {
            juce::String errorText;
            // A driver that does not load is only logged; the leaves are still restyled
            // afterwards.
            if (! manager.VloadLuaDriverFromCache (driverID, errorText))
                VUtility::VlogMessageString (1, "VComponentSelectionDisplay::vfinishDriverDownload: " + errorText.trimEnd());
        }
    }

    // Comes last, so the leaves show the new state and pick up definitions exchanged by the load.
    vrestyleDriverLeaves (driverID);
}

bool VComponentSelectionDisplay::vinstallDownloadedDriver (int driverID)
{
    return VLuaDriverStaging::VinstallStagedDriver (VgetDriverStagingFolder (driverID), driverID,
                                                    "VComponentSelectionDisplay::vinstallDownloadedDriver");
}

bool VComponentSelectionDisplay::VisDriverFileOf (const juce::File& file, int driverID)
{
    return VLuaDriverStaging::VisDriverFileOf (file, driverID);
}
// Reaches the brand tree, the type tree and the device list. Search results need no visit of their
// own, as they are leaves borrowed from a list. The visitor must not add or remove items, since
// the walk goes by index.
void VComponentSelectionDisplay::vforEachPaletteLeaf (const std::function<void (VPaletteLeafItem&)>& visit)
{
    // A std::function, because the walk has to call itself by name, which a plain lambda cannot
    // do.
    std::function<void (juce::TreeViewItem*)> walk = [&] (juce::TreeViewItem* item)
    {
        if (item == nullptr)
            return;
        if (auto* leaf = dynamic_cast<VPaletteLeafItem*> (item))
            visit (*leaf);
        for (int i = 0; i < item->getNumSubItems(); ++i)
            walk (item->getSubItem (i));
    };
    walk (brandRoot.get());
    walk (typeRoot.get());
    for (auto* leaf : itemLists[deviceLibrary])
        if (auto* paletteLeaf = dynamic_cast<VPaletteLeafItem*> (leaf))
            visit (*paletteLeaf);
}

void VComponentSelectionDisplay::vrestyleDriverLeaves (int driverID)
{
    // A reload exchanges the definitions: every leaf takes the one the library now holds.
    auto* devices = paletteLibraryOfKind (deviceKind);
    vforEachPaletteLeaf ([&] (VPaletteLeafItem& leaf)
                         {
                             // The number held by the leaf is compared, so nothing is read through
                             // the old pointer before the new one is set. The match works where
                             // the device definition has the same number as its driver.
                             if (devices != nullptr && leaf.VgetDefinitionID() == driverID)
                                 if (auto* current = devices->VgetDefinitionByID (driverID))
                                     leaf.VsetDefinition (current);

                             // Read after the exchange above, so the test and the restyling use
                             // the current definition. Leaves of other definitions that name the
                             // same driver are restyled as well.
                             auto* definition = leaf.VgetDefinition();
                             int leafDriverID = 0;
                             if (definition != nullptr && definition->VgetLuaDriverID (leafDriverID) && leafDriverID == driverID)
                                 VupdateLuaDriverLeaf (&leaf);
                         });
    tree.repaint();
}
