#pragma once

#include "ui/views/modules/VGUIDSPModuleComponent.h"

/**
    The views of the DSP modules that stand for the device's own IO (type 500001),
    for a physical option card (500002, 500003) and for a feedback module (500007).
    They share the module view's menu and actions; what differs is painted here.
    Message thread only.
*/

/**
    An audio, logic or control IO module. It keeps the module's physical counts, IO
    kind and signal-source flag (1 or 0 from the definition, 99 without one) and,
    in a DSP type 0 schematic, writes "No Physical IO" (grey) or "Active Physical IO"
    (green) under the name bar while its labels are drawn. Neither copied nor
    deleted by the user.
*/
class VGUIDSPIOModuleComponent : public VGUIDSPModuleComponent
{
public:
    explicit VGUIDSPIOModuleComponent (VComponent* model) : VGUIDSPModuleComponent (model) {}

    /** IO kind 4 and signal-source flag 99 first, then the module initialisation. */
    void VobjectInitialize() override;
    /** The IO fields, then the module version. */
    void VobtainDataFromModel() override;
    bool VisDeleteAllowed() override                    { return false; }
    bool VisCopyAllowed() override                      { return false; }

    int VgetPhysicalInputCount() const noexcept         { return physicalInputs; }
    int VgetPhysicalOutputCount() const noexcept        { return physicalOutputs; }
    int VgetIOKind() const noexcept                     { return ioKind; }
    int VgetSignalSourceFlag() const noexcept           { return signalSource; }
    /** The status text painted, empty when none is (DSP type other than 0). */
    juce::String VgetStatusText() const;

    void paint (juce::Graphics& g) override;

private:
    int physicalInputs = 0, physicalOutputs = 0;
    int ioKind = 4;
    int signalSource = 99;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPIOModuleComponent)
};

/**
    A physical option card of a first-line frame device. Its body has the colour of
    its card kind (kept even while the module is invalid), a slot label (the name
    override in font 30, else the slot's name, or "S" and the slot number in font
    50) and a tooltip of its kind. Neither copied nor deleted by the user.
*/
class VGUIDSPPhysicalIOCardComponent : public VGUIDSPModuleComponent
{
public:
    /** Builds the card label and tooltip from a card model. */
    explicit VGUIDSPPhysicalIOCardComponent (VComponent* model);

    /** The module initialisation, then the card's own body colour is kept. */
    void VobjectInitialize() override;
    bool VisDeleteAllowed() override                    { return false; }
    bool VisCopyAllowed() override                      { return false; }

    juce::Label& VgetCardLabel() noexcept               { return cardLabel; }
    /** The body colour of a card model (see the class file for the rules). */
    static juce::Colour VgetCardColour (VComponent* model);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool vinputCard() const;

    juce::Label cardLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPPhysicalIOCardComponent)
};

/** A feedback module: the module view with a grey bar down its middle. */
class VGUIDSPFeedbackModuleComponent : public VGUIDSPModuleComponent
{
public:
    explicit VGUIDSPFeedbackModuleComponent (VComponent* model) : VGUIDSPModuleComponent (model) {}

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPFeedbackModuleComponent)
};

/** The factory's creators of these views (registered by `VregisterUIKinds`); the
    context is the module or card they show. */
VBaseObject* VcreateGUIDSPIOModuleComponentObject (void* context);
VBaseObject* VcreateGUIDSPPhysicalIOCardComponentObject (void* context);
VBaseObject* VcreateGUIDSPFeedbackModuleComponentObject (void* context);
