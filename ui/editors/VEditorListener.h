#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

class VAWDSPModuleComponent;
class VBaseDevice;
class VCTLModuleComponent;
class VComponent;
class VDSPModuleComponent;

/**
    What an editor asks of the editor panel that hosts it: open or close the editors
    of the objects its views show, and what changed in the editor's size or drag
    state. The component ID is the 16-bit object ID (`COMP_ID`) of the object
    concerned. Declaration order is the slot order (1 to 15).

    Called on the message thread, the last registered listener first; a listener may
    remove itself during the call.
*/
class VEditorListener
{
public:
    virtual ~VEditorListener() = default;

    /** 1: open the editor of a container object, or of one part (variant) of a device;
        the flag is not used by the panels. */
    virtual void VeditContainerRequest (uint16_t componentID, uint16_t variant, VComponent* container, int flag) = 0;
    /** 2: close the editor of a container object. */
    virtual void VcloseContainerEditorRequest (uint16_t componentID, VComponent* container) = 0;
    /** 3: open the parameter editor of a DSP module. */
    virtual void VeditDSPParameterRequest (uint16_t componentID, VDSPModuleComponent* module) = 0;
    /** 4: open the parameter editor of an AW DSP module. */
    virtual void VeditAWDSPParameterRequest (uint16_t componentID, VAWDSPModuleComponent* module) = 0;
    /** 5: open the parameter editor of a wall-panel I/O or processor-platform device. */
    virtual void VeditSimpleDSPDeviceParameterRequest (uint16_t componentID, VBaseDevice* device,
                                                       const juce::String& title, VComponent* module) = 0;
    /** 6: open the mic/line pre-amplifier panel of an IO card. */
    virtual void VeditDSPMicPreParameterRequest (uint16_t componentID, const juce::String& panelName,
                                                 VComponent* first, VComponent* second, VComponent* third) = 0;
    /** 7: open a device's resource panel, kept under the component ID of the
        schematic's IO configuration object that it shows with the resource object
        (which may be null). */
    virtual void VeditDeviceResourceRequest (uint16_t componentID, VComponent* configuration, VComponent* resource) = 0;
    /** 8: close the parameter editor of a module. */
    virtual void VcloseParameterEditorRequest (uint16_t componentID) = 0;
    /** 9: whether the parameter editor of a module is open; set `open` when it is. */
    virtual void VisParameterEditorOpen (uint16_t componentID, bool& open) = 0;
    /** 10: open the parameter editor of a control-logic module. */
    virtual void VeditCTLParameterRequest (uint16_t componentID, VCTLModuleComponent* module) = 0;
    /** 11: open the control editor of a Dante or generic device. */
    virtual void VeditDeviceControlContainerRequest (uint16_t componentID, VBaseDevice* device) = 0;
    /** 12: close it. */
    virtual void VcloseDeviceControlContainerRequest (uint16_t componentID, VBaseDevice* device) = 0;
    /** 13: a component was deleted; the editors open on it are to close. */
    virtual void VeditComponentRemoveRequest (uint16_t componentID) = 0;
    /** 14: the container, and with it the editor, changed size. */
    virtual void VeditorResized (int width, int height) = 0;
    /** 15: a drag moves over the editor (editor coordinates). */
    virtual void VdragMoved (int x, int y) = 0;
};

/** Told by the list editors (scheduler, third-party controls) when their list changes size. */
class VEditorListResizedListener
{
public:
    virtual ~VEditorListResizedListener() = default;
    virtual void VlistResized (int width, int height) = 0;

    int VgetMinimumHeight() const noexcept          { return minimumHeight; }
    void VsetMinimumHeight (int height) noexcept    { minimumHeight = height; }

protected:
    /** The least height the container is given, however short the list. */
    int minimumHeight = 0;
};
