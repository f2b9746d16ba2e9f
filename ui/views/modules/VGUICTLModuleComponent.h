#pragma once

#include "ui/views/core/VGUIModuleConnectivityComponent.h"

class VCTLModuleComponent;

/**
    The views of the control-logic schematic's blocks: `VGUICTLModuleComponent`
    (type 500004) for the ordinary modules, `VGUICTLIOModuleComponent` (500005) for
    the IO modules that bind a control-logic signal to a device parameter, and
    `VGUICTLFeedbackModuleComponent` (500006) for the feedback modules.

    Each is a module connectivity view with the DSP module view's sizes (100 to 300
    wide, 50 to 400 high), white labels and a black border. Its body colour follows
    the model's class at every paint: translucent green for an IO module, light
    blue for a feedback module, grey for any other control-logic module; a view of
    another model keeps its colour. The IO module view writes its kind ("Logic",
    "Numeric", "Binary") and the bound parameter's description under the name bar,
    the feedback view a grey bar down its middle.

    The popup menu offers only "Copy" (not for IO modules) and "Delete", and only in
    super-user mode; the online mode is not consulted. A changed input, output or
    band count (properties 10 to 12) asks the display whether the module's editor
    may open and, when it may, asks for it as a double click does.
    Virtual slots after the connectivity view's 40: 41 `VisDeleteAllowed`, 42
    `VisCopyAllowed`. Message thread only.
*/
class VGUICTLModuleComponent : public VGUIModuleConnectivityComponent
{
public:
    enum PopupItem
    {
        deleteItem = 40,
        copyItem = 41
    };

    static constexpr juce::uint32 moduleBodyColour = 0xff8a8a8au;
    static constexpr juce::uint32 feedbackBodyColour = 0xffa0a0ffu;
    static constexpr juce::uint32 ioBodyColour = 0xff008000u;
    static constexpr float ioBodyAlpha = 0.7f;

    explicit VGUICTLModuleComponent (VComponent* model);

    //==============================================================================
    // VGUIComponent slots

    /** The connectivity initialisation, then white labels, black border, grey body. */
    void VobjectInitialize() override;
    /** The model's answer; a true answer for 10, 11 or 12 asks to reopen the editor. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** Super-user mode: a separator, "Copy" (enabled as `VisCopyAllowed`) and
        "Delete". Nothing otherwise. Always true. */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    /** 40 deletes the selection, 41 copies it; others go to the base. */
    void VperformPopupAction (int actionID) override;

    /** 41, 42: whether "Delete" and "Copy" are enabled; true here. */
    virtual bool VisDeleteAllowed();
    virtual bool VisCopyAllowed();

    /** The body colour for a model (see the class comment); `current` for a model
        that is no control-logic module. */
    static juce::Colour VgetBodyColourFor (const VComponent* model, juce::Colour current);

    void paint (juce::Graphics& g) override;

protected:
    /** Body colour from the model, then the connectivity view's painting. */
    void vpaintModule (juce::Graphics& g);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLModuleComponent)
};

/**
    An IO module: under the name bar its kind's caption (white, 15-point) and the
    description of the parameter it is bound to (light grey, 12-point, at most
    three lines, shortened to fit; nothing when unbound). Never copied by the user.
*/
class VGUICTLIOModuleComponent : public VGUICTLModuleComponent
{
public:
    explicit VGUICTLIOModuleComponent (VComponent* model) : VGUICTLModuleComponent (model) {}

    bool VisCopyAllowed() override                      { return false; }

    /** The caption of the model's kind; empty for any other model. */
    juce::String VgetKindCaption() const;
    /** The bound parameter's description; empty when unbound or without a model. */
    juce::String VgetParameterDescription() const;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLIOModuleComponent)
};

/** A feedback module: a grey bar 10 pixels wide down the middle of the block. */
class VGUICTLFeedbackModuleComponent : public VGUICTLModuleComponent
{
public:
    explicit VGUICTLFeedbackModuleComponent (VComponent* model) : VGUICTLModuleComponent (model) {}

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLFeedbackModuleComponent)
};
