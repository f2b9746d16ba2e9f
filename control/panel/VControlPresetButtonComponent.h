#pragma once

#include "control/panel/VControlBaseComponent.h"
#include "model/containers/VProjectPresetContainer.h"

/**
    A button that stands for one project preset (`presetID`, 1000 while none is
    chosen) and shows the preset's name as last known. Bound to parameters like any
    control; its web entry needs at least one, through which the page recalls the
    preset.

    Created inside a project, it joins the listeners of the project's preset list and
    takes the name of its preset at every change of that list. It leaves the list
    when it is deleted, and forgets the list when the list is deleted first (it
    watches the list's destruction, not its own parents), so neither a deleted button
    nor a deleted list is ever reached.

    Owns its name; the preset list belongs to the project. Message thread only.
*/
class VControlPresetButtonComponent : public VControlBaseComponent,
                                      public VProjectPresetContainerListener
{
public:
    /** The preset number of a button that stands for none. */
    static constexpr uint16_t noPreset = 1000;

    VControlPresetButtonComponent() = default;
    /** Leaves the preset list, when it still has one. */
    ~VControlPresetButtonComponent() override;

    //==============================================================================
    // Model object

    /** No name, preset 1000, the base initialisation, values always sent, proxies
        not ready, 80 x 40; then joins the preset list of the project above it. */
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base attributes, then `PRESET_NAME` and `PRESET_ID` (1000 when absent,
        kept in 16 bits). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, `PRESET_NAME` (escaped) when not empty, `PRESET_ID` always. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties

    /** The base rows without the range rows (23 to 25): a preset button has no range. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;

    //==============================================================================
    // Web panel export

    /** The entry (type and name, the common block, the device list of a
        to-all-devices button, the preset number and name) and the HTML block. False
        (logged) for a missing stream or context; false when the common block fails
        or the button has no parameter. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    //==============================================================================
    // Preset list

    /** From its own preset list the name of `presetID`; from anything else an empty
        name. The views are told by a change message. */
    void VprojectPresetChanged (VProjectPresetContainer* container) override;
    /** The base's, and forgets the preset list when it is the one destroyed. */
    void VcomponentDestroyed (VComponent* component) override;

    //==============================================================================
    // Accessors

    const juce::String& VgetPresetName() const noexcept     { return presetName; }
    void VsetPresetName (const juce::String& name)          { presetName = name; }
    uint16_t VgetPresetID() const noexcept                  { return presetID; }
    void VsetPresetID (uint16_t number) noexcept            { presetID = number; }
    /** The preset list the button follows, or null. */
    VProjectPresetContainer* VgetFollowedPresetContainer() const noexcept { return presetContainer; }

protected:
    /** The own-processor rows show the parameter's whole address. */
    bool vfillsParameterAddressRows() const override { return true; }

private:
    void vfollowPresetContainer (VProjectPresetContainer* container);
    void vleavePresetContainer();

    juce::String presetName;
    uint16_t presetID = noPreset;
    VProjectPresetContainer* presetContainer = nullptr;
    /** The same list as a component, compared while it is being destroyed (when
        only its component part is left). */
    VComponent* presetContainerComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPresetButtonComponent)
};

//==============================================================================
/**
    The update-preset button of built-in panel templates: bound (in the old attribute
    form) to a parameter of the processor's CPU module; its view gives it its look and
    action. It has no settings of its own. Message thread only.
*/
class VControlPresetUpdateComponent : public VControlBaseComponent
{
public:
    VControlPresetUpdateComponent() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPresetUpdateComponent)
};
