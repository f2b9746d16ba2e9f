#pragma once

#include "model/containers/VNamedContainer.h"

class VProjectPresetContainer;

/** Told whenever the project's preset list changes. */
class VProjectPresetContainerListener
{
public:
    virtual ~VProjectPresetContainerListener() = default;
    virtual void VprojectPresetChanged (VProjectPresetContainer* container) = 0;
};

/**
    One project preset (`PROJECT_PRESET`, object type 78101): a number from 0 to 199
    and a unique name that stand for preset n of every DSP module of every device,
    and the no-mute flag the preset screens set. 1000 marks a preset not yet
    numbered, 200 one read without `ID` (kept and written back without its values).
    Message thread only.
*/
class VProjectPreset : public VComponent
{
public:
    static constexpr int32_t objectTypeID = 78101;

    VProjectPreset();
    ~VProjectPreset() override;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The attributes only. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The component's, then `ID` (200 when absent), `NAME`, `NOMUTE` (exactly "TRUE"). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<PROJECT_PRESET", the attributes, ">\n</PROJECT_PRESET>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The component's, then (unless the number is 200) `ID`, `NAME` and `NOMUTE`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    uint16_t VgetPresetNumber() const noexcept          { return number; }
    void VsetPresetNumber (uint16_t value) noexcept     { number = value; }
    const juce::String& VgetPresetName() const noexcept { return name; }
    void VsetPresetName (const juce::String& text)      { name = text; }
    bool VisNoMute() const noexcept                     { return noMute; }
    void VsetNoMute (bool flag) noexcept                { noMute = flag; }

private:
    juce::String name;
    uint16_t number = 1000;
    bool noMute = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectPreset)
};

/**
    The project's preset list (`PROJECT_PRESET_LIST`, object type 78100): the presets
    in child order (a preset counts for its number while it has a name), the preset
    last recalled online and the one last applied offline (1000: none), and the
    choice list offered for the power-on preset: caption 696 with item ID 201 first,
    then each preset's name with its number + 1. Listeners (not owned) are told of
    every change, the last added first. Message thread only.
*/
class VProjectPresetContainer : public VNamedContainer
{
public:
    static constexpr int32_t objectTypeID = 78100;
    static constexpr int presetCount = 200;
    static constexpr uint16_t noPreset = 1000;
    static constexpr int firstChoiceItemID = 201;
    static constexpr uint32_t kindMask = 0x4;

    VProjectPresetContainer();
    ~VProjectPresetContainer() override;

    bool VisContainerKindInMask (uint32_t mask) const override;
    /** The named container's addition; a preset numbered 200 or above or without a
        name is kept but counts for no number (logged). */
    void VaddChild (VBaseObject* child) override;
    /** A preset numbered above 199 stays (logged); otherwise it is removed as the
        named container does. */
    void VremoveChild (VBaseObject* child) override;

    /** The attributes and children, then the choices are rebuilt. The invalid
        presets of the element are told in one line (`VbeginPresetLoad`). */
    bool VloadXML (const juce::XmlElement& element) override;

    /** From here to `VendPresetLoad`, the presets a file brings: an invalid one is
        kept and counted, and `VendPresetLoad` logs the line of `VaddChild` once for
        all of them, with their count when there are more than one. A file may hold
        thousands; a line each would rotate the log away. Calls may nest. */
    void VbeginPresetLoad() noexcept                            { ++presetLoads; }
    void VendPresetLoad();
    /** The named component's, then `LAST_ONLINE` and `LAST_OFFLINE` (200 when absent). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    /** Refuses a number above 199, an empty name and a number or (case-sensitive)
        name already used; otherwise adds the preset and tells the listeners. */
    bool VaddProjectPresetData (int number, const juce::String& name, bool noMute);
    bool VmodifyProjectPresetName (int number, const juce::String& name);
    bool VremoveProjectPresetData (int number);
    VProjectPreset* VgetProjectPreset (int number) const;
    /** Caption 696 for 200 and 1000; the preset's name; caption 652 for an unknown number. */
    juce::String VgetPresetName (int number) const;
    /** The same, with the two captions in English: the name a panel's preset button
        stores in the project and in the unit's web files. */
    juce::String VgetStoredPresetName (int number) const;
    /** The text shown for a stored name: a stored caption in the current language,
        any other name as it stands. */
    static juce::String VgetShownPresetName (const juce::String& storedName);
    /** 1000 for the first choice's text or an unknown name. */
    int VgetPresetNumberFromName (const juce::String& name) const;
    void VrebuildPresetChoices();
    void VnotifyPresetListeners();
    void VaddPresetListener (VProjectPresetContainerListener* listener);
    void VremovePresetListener (VProjectPresetContainerListener* listener);

    uint16_t VgetLastOnlinePreset() const noexcept              { return lastOnline; }
    void VsetLastOnlinePreset (uint16_t number) noexcept        { lastOnline = number; }
    uint16_t VgetLastOfflinePreset() const noexcept             { return lastOffline; }
    /** Stores a changed number and marks the list modified. */
    void VsetLastOfflinePreset (uint16_t number);

    const juce::StringArray& VgetChoiceNames() const noexcept   { return choiceNames; }
    const juce::Array<int32_t>& VgetChoiceItemIDs() const noexcept { return choiceItemIDs; }
    /** The presets among the children, in child order. */
    juce::Array<VProjectPreset*> VgetPresets() const;
    /** True when a preset numbered `number` (0 to 199) has a non-empty name: the
        presets a compile writes. */
    bool VisPresetDefined (int number) const;

private:
    int presetLoads = 0;
    int invalidInLoad = 0;
    uint16_t lastOnline = noPreset;
    uint16_t lastOffline = noPreset;
    juce::StringArray choiceNames;
    juce::Array<int32_t> choiceItemIDs;
    juce::Array<VProjectPresetContainerListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectPresetContainer)
};
