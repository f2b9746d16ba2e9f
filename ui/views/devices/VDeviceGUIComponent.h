#pragma once

#include "ui/views/core/VGUICardConnectivityComponent.h"

#include <functional>
#include <vector>

class VBaseDevice;
class VPhysicalDevice;

/**
    The block of a project device (`VBaseDevice`, type 400000 for a device without a
    block of its own): icon and name, IO points and option-card slots, one or two
    status lines at the bottom edge, and the menu through which the device is edited
    and bound to a physical device ("Map Physical Device ...").

    Sizes 100 to 300 wide and 70 to 800 high; a device that shows both status lines
    (`CONF_MAP` and `CTL_MAP`) is 10 pixels taller. The body is light grey with a
    black border; an unmapped device with `CONF_MAP` is drawn in translucent grey
    once the block is initialised. The status lines, centred and 15 high, start 15
    (MAC line) and 25 (control line, below a MAC line) pixels above the bottom edge:
    "Mac : " + the bound physical device's MAC or "Not Mapped", "Control IP : " +
    the control address or "Not Defined", grey when set and brown when not.

    The menu. Every block kind adds its entries first and ends with the common ones
    (`vaddCommonMenuItems`: Copy, Delete, Move to Top, Move to Back, only while
    editing in super-user mode). Kinds that map their device build the mapping
    sub-menu with `vaddMappingMenu` and carry out its entries with
    `vperformMappingAction`: candidates come from `VPhysicalDeviceDirectory` by model
    name; entry 1000001 + n maps to candidate n, the ticked entry unmaps, 1000 is the
    disabled "No Device Available.". Between menu and action the block keeps only
    IDs (the candidate arrays describe the last menu), never physical device pointers.

    Message thread only.
*/
class VDeviceGUIComponent : public VGUICardConnectivityComponent
{
public:
    enum PopupItem
    {
        deleteItem = 40,
        copyItem = 41,
        moveToTopItem = 42,
        moveToBackItem = 43,
        noDeviceItem = 1000,
        firstMappingItem = 1000001
    };

    static constexpr juce::uint32 bodyColour = 0xffc0c0c0u;
    static constexpr juce::uint32 unmappedBodyColour = 0xffa0a0a0u;
    static constexpr juce::uint32 statusSetColour = 0xff808080u;
    static constexpr juce::uint32 statusMissingColour = 0xffa52a2au;

    explicit VDeviceGUIComponent (VComponent* model);
    ~VDeviceGUIComponent() override;

    /** Extra minimum height, the connectivity initialisation, black labels, the
        device's icon, colours; then the block counts as initialised. */
    void VobjectInitialize() override;
    /** The common entries; always true. */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    /** 40 to 43; other IDs go to the base (logged as invalid). */
    void VperformPopupAction (int actionID) override;
    /** The extra minimum height, then the connectivity behaviour. */
    void VobtainDataFromModel() override;

    /** The card view's paint (with the unmapped body when due), then the status lines. */
    void paint (juce::Graphics& g) override;

    /** One status line as the paint draws it: text, colour and box. */
    struct StatusLine
    {
        juce::String text;
        juce::Colour colour;
        juce::Rectangle<int> box;
    };
    /** The MAC line (with `CONF_MAP`) and then the control line (with `CTL_MAP`);
        none without a device model. */
    std::vector<StatusLine> VgetStatusLines() const;
    /** The body colour the paint uses now (translucent grey while unmapped). */
    juce::Colour VgetPaintBodyColour() const;

    //==============================================================================
    bool VisInitialised() const noexcept                                { return initialised; }
    const juce::Array<uint64_t>& VgetCandidateIDs() const noexcept      { return candidateIDs; }
    const juce::Array<bool>& VgetCandidateUsable() const noexcept       { return candidateUsable; }
    const juce::Array<uint64_t>& VgetImportSourceIDs() const noexcept   { return importSourceIDs; }
    const juce::Array<VBaseDevice*>& VgetProjectDSPDevices() const noexcept { return projectDSPDevices; }

    /** The text of a physical device in the menus: name, (with `withModel`) " (" +
        model + ")", " <" + MAC + ">" and " [OFF]" when offline. */
    static juce::String VdescribePhysicalDevice (VPhysicalDevice& device, bool withModel);
    /** The MAC as "-"-joined upper-case hex pairs; empty for 0. */
    static juce::String VformatMac (uint64_t mac);

protected:
    /** The model as a device, or null. */
    VBaseDevice* vgetDevice() const;

    /** Copy, Delete, a separator, Move to Top, Move to Back; only while editing in
        super-user mode. */
    void vaddCommonMenuItems (juce::PopupMenu& menu);
    /** 40 to 43 to the listeners; false for any other ID. */
    bool vperformCommonAction (int actionID);

    /** How a kind lists and ticks its mapping candidates. */
    struct MappingRule
    {
        /** The model names to look up; empty: the device's physical model. */
        juce::StringArray modelNames;
        /** Entries show the model name between name and MAC. */
        bool showModelName = false;
        /** The tick (and the unmapping) also needs the device to be bound. */
        bool tickNeedsBinding = true;
        /** When set, fills the candidate IDs instead of the look-up by model name. */
        std::function<void (juce::Array<uint64_t>& ids)> collect;
    };

    /** Fills the candidate arrays from the directory and adds the sub-menu "Map
        Physical Device ..." and a separator. Each present candidate is described by
        `vdescribeCandidate`; a vanished one gets no entry and a false flag. */
    void vaddMappingMenu (juce::PopupMenu& menu, VBaseDevice& device, const MappingRule& rule);
    /** The same candidates and entries as a sub-menu of its own, for the kinds that
        place it under another entry. */
    juce::PopupMenu vbuildMappingSubMenu (VBaseDevice& device, const MappingRule& rule);
    /** The entry text of a present candidate; answers its usable flag. The base gives
        the plain text (see `VdescribePhysicalDevice`) and true. */
    virtual bool vdescribeCandidate (VBaseDevice& device, VPhysicalDevice& candidate, bool showModelName,
                                     juce::String& text);
    /** Carries out a mapping entry: a bad index logs `unableText` at level 4 and does
        nothing; the candidate the device is mapped to is unmapped; any other is
        mapped. The block repaints. Answers the candidate index acted on, or -1. */
    int vperformMappingAction (int actionID, const juce::String& unableText, bool tickNeedsBinding);

    /** Kinds that are never shown mapped (the Dante connection view's items) clear it. */
    void vsetInitialised (bool on) noexcept                             { initialised = on; }

    /** The block kinds with buttons raise it (see `VobtainDataFromModel`). */
    int baseExtraHeight = 0;
    juce::Array<VBaseDevice*> projectDSPDevices;   // not owned: the processors that may link a control device
    juce::Array<uint64_t> candidateIDs;
    juce::Array<bool> candidateUsable;
    juce::Array<uint64_t> importSourceIDs;

private:
    void vapplyExtraHeight();
    void vloadIcon (VBaseDevice& device);

    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceGUIComponent)
};

VBaseObject* VcreateDeviceGUIComponentObject (void* context);
