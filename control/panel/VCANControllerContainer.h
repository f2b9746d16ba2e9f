#pragma once

#include "model/containers/VNamedContainer.h"

#include <memory>

class VControlPanelCANContainer;

/**
    The CAN controller of a first-line DSP device whose definition has a CAN bus
    (`CAN_CONTROLLER`, object type 130025): one CAN panel page per control panel on
    the bus, each with its bus ID (0 to 15) and the template it was made from. A new
    controller is empty; pages come only from `VcreateSpecificChild`, after the
    editor asked for a free bus ID and the user chose a template and a name.

    Owns its pages. Not undoable. Message thread only; failures are logged at the
    error level.
*/
class VCANControllerContainer : public VNamedContainer
{
public:
    static constexpr int32_t objectTypeID = 130025;
    static constexpr int32_t pageTypeID = 130024;
    /** The mini panel editor that shows one page. */
    static constexpr int32_t pageEditorTypeID = 220019;
    /** The bus carries IDs 0 to 15. */
    static constexpr int maxBusID = 15;
    static constexpr int busIDCount = 16;
    /** What `VgetFreeCANBusID` answers when every bus ID is taken. */
    static constexpr int noFreeBusID = 99;

    VCANControllerContainer();
    ~VCANControllerContainer() override;

    /** The multi-page flag 1 and one mini panel editor per CAN page, in child order
        (those the factory builds); always true. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    /** A mini panel editor for a CAN page of this controller; else logged and none. */
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** Refused (logged): a controller starts empty. */
    bool VcreateDefaultChild() override;

    /** "\n<CAN_CONTROLLER", the attributes, ">", the pages, "\n</CAN_CONTROLLER>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    /** The lowest bus ID no page uses; 99 when all sixteen are used. */
    int VgetFreeCANBusID() const;

    /** Makes a page from the embedded template, names it, gives it the bus ID (which
        adds " (ID:n)" to the name) and the template name, and adds it. None (logged,
        the controller unchanged) for a bus ID outside 0 to 15, a page the factory
        does not build or a template that does not load. */
    VControlPanelCANContainer* VcreateSpecificChild (const juce::String& templateResource, const juce::String& pageName,
                                                     int busID);

protected:
    /** Builds an editor through the object factory with the page as its context. */
    virtual VBaseObject* vcreateEditor (VBaseObject* editorParent, VControlPanelCANContainer* page);

private:
    VControlPanelCANContainer* vfindPage (const VComponent* child) const;
    std::unique_ptr<VControlPanelCANContainer> vmakePage (const juce::String& templateResource, const juce::String& pageName,
                                                          int busID);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCANControllerContainer)
};
