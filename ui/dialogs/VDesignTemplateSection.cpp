/*
 * Keeps the template entries, the tree items and the two buttons of a device model in step.
 * Vpopulate builds them, and a tree selection sets the path that VapplySelectedTemplate later
 * imports. Downloads run on the loader; each end is posted to the message thread, where it updates
 * the entry and its item and starts a short timer that refreshes the preview and the buttons.
 * Clearing the cache finishes through the same timer.
 */
#include "ui/dialogs/VDesignTemplateSection.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "core/VDSPDesignInfo.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VRealPath.h"
#include "core/VSystemSettings.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "texts/VTextTables.h"

const juce::String VDesignTemplateSection::blankDesignText { "Blank Design" };
const juce::String VDesignTemplateSection::blankDesignDescription { "Blank Design - User can design from scratch." };
// Appended to the entry's name. The item text is built from the name each time, so the mark does
// not pile up.
const juce::String VDesignTemplateSection::notDownloadedMark { " (Design Not Downloaded Yet)" };

namespace
{
constexpr int templateSectionTooltipSelect = 199;
constexpr int templateSectionTooltipNotLoaded = 200;

/** A cache file the section may delete: a file (not a folder) inside the template folder,
    judged by real paths, since a link inside the folder can lead out of it. */
bool templateSectionMayDelete (const juce::File& file)
{
    return file.existsAsFile() && VUtility::VisInsideRealFolder (file, VSystemSettings::get().VgetDesignTemplateFolder());
}
} // namespace

VDesignTemplateSection::VDesignTemplateSection (const juce::String& loaderBaseUrl, std::shared_ptr<VNetworkClock> loaderClock)
    : loader (std::make_unique<VURLFileLoader> (loaderBaseUrl, std::move (loaderClock)))
{
    root.VsetText ({});
    tree.setRootItem (&root);
    tree.setRootItemVisible (false);
    // The root is not drawn, so it has to be open for its children to show.
    tree.setDefaultOpenness (true);
    preview.setImagePlacement (juce::RectanglePlacement::centred);
    description.setFont (juce::Font (12.0f));
    description.setColour (juce::Label::textColourId, juce::Colours::black);
    description.setJustificationType (juce::Justification::topLeft);
    updateButton.setButtonText (VUtility::VgetCaptionText (855));
    updateButton.setTooltip (VUtility::VgetTooltipText (198));
    clearButton.setButtonText (VUtility::VgetCaptionText (864));
    clearButton.setTooltip (VUtility::VgetTooltipText (205));
    updateButton.addListener (this);
    clearButton.addListener (this);
    loader->VaddListener (this);
    // The first weak reference sets up shared state inside the object, so it is made here, before
    // any download can call back from the loader thread.
    selfReference = this;
    vsetVisible (false);
}

VDesignTemplateSection::~VDesignTemplateSection()
{
    stopTimer();
    Vclear();
    loader->VremoveListener (this);
    loader.reset();   // waits for the queued downloads
    // The root is declared after the tree and so is destroyed before it; detaching keeps the tree
    // from touching a destroyed root.
    tree.setRootItem (nullptr);
    updateButton.removeListener (this);
    clearButton.removeListener (this);
}

void VDesignTemplateSection::VaddTo (juce::Component& host)
{
    // addChildComponent leaves visibility alone, so what the constructor hid stays hidden until
    // Vpopulate shows it.
    for (auto* c : std::initializer_list<juce::Component*> { &tree, &preview, &description, &updateButton, &clearButton })
        host.addChildComponent (c);
}

void VDesignTemplateSection::vsetVisible (bool shouldBeVisible)
{
    for (auto* c : std::initializer_list<juce::Component*> { &tree, &preview, &description, &updateButton, &clearButton })
        c->setVisible (shouldBeVisible);
}

VTreeLeafItem* VDesignTemplateSection::VgetItem (int index) const
{
    return index >= 0 && index < (int) items.size() ? items[(size_t) index] : nullptr;
}

void VDesignTemplateSection::Vclear()
{
    vsetVisible (false);
    // Listeners and plain pointers go before clearSubItems deletes the items, so the list never
    // holds a deleted item.
    for (auto* item : items)
        item->VremoveListener (this);
    items.clear();
    root.clearSubItems();
    entries.clear();
    selectedPath.clear();
    description.setText ({}, juce::dontSendNotification);
    preview.setImage ({});
}

bool VDesignTemplateSection::Vpopulate (VBaseDevice* device)
{
    Vclear();
    if (device == nullptr)
        return false;
    const auto model = device->VgetModelName();
    if (! VDSPDesignInfo::VhasDesignForModel (model))
        return false;
    VDSPDesignInfo::VgetDesignsForModel (model, entries);
    if (entries.empty())
        return false;

    vsetVisible (true);
    auto addItem = [this] (const juce::String& text, intptr_t id)
    {
        auto* item = new VTreeLeafItem (0, templateSectionTooltipSelect);
        item->VsetText (text);
        item->VsetItemID (id);
        item->VsetTextColours (tree.findColour (juce::Label::textColourId), juce::Colours::red);
        item->VaddListener (this);
        root.addSubItem (item);
        items.push_back (item);
        return item;
    };
    // Added first to get index 0 and ID 0; entry 0 then gets index 1 and ID 1, and so on. Lookups
    // by index and by ID both rely on this offset.
    addItem (blankDesignText, 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto* item = addItem ({}, (intptr_t) i + 1);
        const auto& entry = *entries[i];
        item->VsetActive (entry.downloaded);
        item->VsetText (entry.downloaded ? entry.name : entry.name + notDownloadedMark);
        item->VsetTooltipNumber (entry.downloaded ? templateSectionTooltipSelect : templateSectionTooltipNotLoaded);
    }
    VselectItem (0);
    // Sets the text and preview directly, without relying on the callback of the selection above.
    vshowBlankDesign();
    vupdateButtons();
    return true;
}

void VDesignTemplateSection::VselectItem (int index)
{
    if (auto* item = VgetItem (index))
    {
        // Selecting an already selected item changes nothing and sends no message, so the handler
        // is called directly to refresh the panel.
        if (item->isSelected())
            VtreeItemSelected (item->getRowNumberInTree(), item->VgetItemID());
        else
            item->setSelected (true, true);
    }
}

void VDesignTemplateSection::vshowBlankDesign()
{
    selectedPath.clear();
    description.setText (blankDesignDescription, juce::dontSendNotification);
    preview.setImage ({});
}

void VDesignTemplateSection::VtreeItemSelected (int, intptr_t itemID)
{
    // ID 0 wraps to a huge index here, which is why the ID itself is tested too. With 3 entries,
    // ID 1 gives entry 0, while ID 4 gives index 3, out of range, and shows the blank design.
    const auto index = (size_t) itemID - 1;
    if (itemID <= 0 || index >= entries.size())
    {
        vshowBlankDesign();
        return;
    }
    const auto& entry = *entries[index];
    if (! entry.downloaded)
    {
        // The user cannot choose a template that is not in the cache.
        vshowBlankDesign();
        // Moves the highlight back without a message, since the blank state is already shown.
        if (! items.empty())
            items.front()->setSelected (true, true, juce::dontSendNotification);
        return;
    }
    // Besides being the file to import, this path is the key by which timerCallback finds the
    // selected entry.
    selectedPath = entry.designCacheFile.getFullPathName();
    description.setText (entry.description, juce::dontSendNotification);
    preview.setImage (entry.previewImage);
}

void VDesignTemplateSection::VupdateAllTemplates()
{
    const auto folder = VSystemSettings::get().VgetDesignTemplateFolder().getFullPathName() + "/";
    for (auto& entry : entries)
    {
        if (entry->downloaded || entry->queued)
            continue;
        // Stays set until the loader refuses the request or vdownloadEnded runs. Meanwhile another
        // update and the cache clearing both skip this entry.
        entry->queued = true;
        if (! loader->VaddDownloadRequest (entry->designCacheFile.getFullPathName(), folder, entry->designDownloadURL, true))
            entry->queued = false;   // refused (logged by the loader): nothing will end it
    }
    loader->Vstart();
    // Stays off until vupdateButtons next works out both buttons from the entries, for instance
    // after a download ends.
    updateButton.setEnabled (false);
    clearButton.setEnabled (true);
}

void VDesignTemplateSection::VclearTemplateCache()
{
    if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (426)))
        return;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& entry = *entries[i];
        auto* item = VgetItem ((int) i + 1);
        // The loader may still be working on a queued entry, so its files and state are left
        // alone.
        if (! entry.downloaded || entry.queued || item == nullptr)
            continue;
        if (templateSectionMayDelete (entry.designCacheFile))
            entry.designCacheFile.deleteFile();
        entry.downloaded = false;
        if (templateSectionMayDelete (entry.imageCacheFile))
            entry.imageCacheFile.deleteFile();
        entry.previewImage = {};
        item->VsetText (entry.name + notDownloadedMark);
        item->VsetTooltipNumber (templateSectionTooltipNotLoaded);
        item->VsetActive (false);
    }
    // The timer repaints the items, empties the preview if the selected template was cleared, and
    // sets the buttons.
    startTimer (timerIntervalMs);
}

// The success flag is not used: vdownloadEnded judges the outcome by the files on disk.
void VDesignTemplateSection::VurlFileLoadedHandler (juce::String localFilePath, bool)
{
    // Loader thread: entries and items belong to the message thread.
    juce::MessageManager::callAsync ([weak = selfReference, localFilePath]
    {
        if (auto* self = weak.get())
            self->vdownloadEnded (localFilePath);
    });
}

void VDesignTemplateSection::vdownloadEnded (const juce::String& localFilePath)
{
    // If the section was cleared or filled for another model in the meantime, no path may match;
    // then only the timer starts.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& entry = *entries[i];
        if (entry.designCacheFile.getFullPathName() != localFilePath)
            continue;
        entry.queued = false;
        // Both files must be there. With the image missing the entry still counts as not
        // downloaded, so the update button offers it again.
        entry.downloaded = entry.designCacheFile.existsAsFile() && entry.imageCacheFile.existsAsFile();
        entry.VloadImage();
        if (auto* item = VgetItem ((int) i + 1))
        {
            item->VsetActive (entry.downloaded);
            item->VsetText (entry.name);
            item->VsetTooltipNumber (templateSectionTooltipSelect);
        }
        break;
    }
    // Each end restarts the 10 ms interval, so ends that arrive close together share one refresh.
    startTimer (timerIntervalMs);
}

void VDesignTemplateSection::timerCallback()
{
    // Makes the timer fire once per start.
    stopTimer();
    for (auto& entry : entries)
    {
        // Only the selected template's panel is refreshed. For the blank design the path is empty
        // and the panel stays as it is.
        if (selectedPath.isNotEmpty() && entry->designCacheFile.getFullPathName() == selectedPath && ! entry->queued)
        {
            description.setText (entry->description, juce::dontSendNotification);
            preview.setImage (entry->previewImage);
        }
    }
    for (auto* item : items)
        item->repaintItem();
    vupdateButtons();
}

void VDesignTemplateSection::vupdateButtons()
{
    bool someMissing = false, someCached = false;
    // Two downloaded entries out of three set both flags, so both buttons are on; with no entries
    // both are off. A queued entry that is not downloaded counts as missing.
    for (auto& entry : entries)
        (entry->downloaded ? someCached : someMissing) = true;
    updateButton.setEnabled (someMissing);
    clearButton.setEnabled (someCached);
}

void VDesignTemplateSection::buttonClicked (juce::Button* button)
{
    if (button == &updateButton)
        VupdateAllTemplates();
    else if (button == &clearButton)
        VclearTemplateCache();
}

bool VDesignTemplateSection::VapplySelectedTemplate (VBaseDevice* device)
{
    // The templates are first-line processor designs.
    auto* dsp = device != nullptr && device->VhasCapability (VDeviceCapability::firstLineDSP) ? dynamic_cast<VDSPBaseDevice*> (device)
                                                                                            : nullptr;
    if (dsp == nullptr || selectedPath.isEmpty())
        return false;
    const juce::File file (selectedPath);
    // The cached file may have been deleted since it was selected, so its presence is checked at
    // the moment of use.
    if (! file.existsAsFile())
        return false;
    // Only a fixed-architecture device needs the file's hash to verify. The check comes before the
    // import, so a refused file does not reach the device.
    if (device->VisFixedArchitecture() && ! VUtility::VverifyFileHash (file))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (142));
        return false;
    }
    juce::String message;
    // On failure the text that the import left in the message is what the user sees.
    if (! dsp->VimportSchematic (file, message))
    {
        VshowWarningOkCancelBox (message);
        return false;
    }
    return true;
}
