#pragma once

#include "core/VDSPDesignTemplate.h"
#include "ui/widgets/VTreeBranchItem.h"
#include "ui/widgets/VTreeItemListener.h"
#include "ui/widgets/VTreeLeafItem.h"
#include "updates/VURLFileLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class VBaseDevice;

/**
    The design-template part shared by the template selection screen and the device
    option configuration screen: a tree with "Blank Design" and one item per design
    template of the device's model, a preview, a description, the buttons "Update All
    Design Templates" and "Clear All Design Template Cache", the screen's own download
    thread and the template chosen for the device.

    The host screen adds the section's components to itself (`VaddTo`) and places
    them; the section shows or hides them. The entries are shared with the design
    list, so they stay valid when the version checker reloads it. A download's end is
    reported on the loader's thread; the section only posts it to the message thread,
    where the entry, its item and the buttons change. Message thread otherwise.
*/
class VDesignTemplateSection : public VURLFileLoaderListener,
                               public VTreeItemListener,
                               public juce::Timer,
                               public juce::Button::Listener
{
public:
    static constexpr int timerIntervalMs = 10;
    static const juce::String blankDesignText;
    static const juce::String blankDesignDescription;
    static const juce::String notDownloadedMark;

    /** `loaderBaseUrl` and `loaderClock` are handed to the download thread (empty: the
        edition's server and the real clock). */
    explicit VDesignTemplateSection (const juce::String& loaderBaseUrl = {}, std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VDesignTemplateSection() override;

    /** Adds the tree, preview, description and buttons to the host, hidden. */
    void VaddTo (juce::Component& host);

    /** Rebuilds the section for the device's model; true (components shown, "Blank
        Design" selected) when the model has templates, false (hidden, empty) otherwise. */
    bool Vpopulate (VBaseDevice* device);
    /** Hides the components, deletes the items and forgets the entries and the choice. */
    void Vclear();
    /** Imports the chosen template into the device (a first-line DSP device only);
        warnings for a fixed-architecture device with an unsigned file and for a failed
        import. Nothing for "Blank Design". True only when a design was imported. */
    bool VapplySelectedTemplate (VBaseDevice* device);

    /** Queues every template neither downloaded nor queued and starts the loader. */
    void VupdateAllTemplates();
    /** Asks, then deletes the cached files of the downloaded templates. */
    void VclearTemplateCache();

    //==============================================================================
    juce::TreeView& VgetTree() noexcept                       { return tree; }
    juce::ImageComponent& VgetPreview() noexcept              { return preview; }
    juce::Label& VgetDescription() noexcept                   { return description; }
    juce::TextButton& VgetUpdateButton() noexcept             { return updateButton; }
    juce::TextButton& VgetClearButton() noexcept              { return clearButton; }
    VURLFileLoader& VgetLoader() noexcept                     { return *loader; }
    const juce::String& VgetSelectedPath() const noexcept     { return selectedPath; }
    const std::vector<std::shared_ptr<VDSPDesignTemplate>>& VgetEntries() const noexcept { return entries; }
    /** Item 0 is "Blank Design", item i + 1 stands for entry i; null beyond. */
    VTreeLeafItem* VgetItem (int index) const;
    int VgetNumItems() const noexcept                         { return (int) items.size(); }
    /** Selects an item as a click would. */
    void VselectItem (int index);

    //==============================================================================
    void VurlFileLoadedHandler (juce::String localFilePath, bool success) override;
    void VtreeItemDoubleClicked (VTreeLeafItem*, int, intptr_t) override {}
    void VtreeItemSelected (int row, intptr_t itemID) override;
    void VtreeItemDropped (int, intptr_t) override {}
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

private:
    void vsetVisible (bool shouldBeVisible);
    void vdownloadEnded (const juce::String& localFilePath);
    void vshowEntryState (VTreeLeafItem& item, const VDSPDesignTemplate& entry);
    void vupdateButtons();
    void vshowBlankDesign();

    std::unique_ptr<VURLFileLoader> loader;
    juce::TreeView tree;
    VTreeBranchItem root;
    std::vector<VTreeLeafItem*> items;   // owned by the root
    juce::ImageComponent preview;
    juce::Label description;
    juce::TextButton updateButton, clearButton;
    std::vector<std::shared_ptr<VDSPDesignTemplate>> entries;
    juce::String selectedPath;
    juce::WeakReference<VDesignTemplateSection> selfReference;   // made once, copied by the loader thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (VDesignTemplateSection)
    JUCE_DECLARE_NON_COPYABLE (VDesignTemplateSection)
};
