#pragma once

#include "compiler/modules/VDSPCompilableComponent.h"

/**
    A processor's IO module in its DSP schematic: the signals that enter or leave the
    processor (audio 4, network 2, logic 5, control 8: the same numbers as the card
    kinds it serves). On the first product line its physical points link to card
    points; on the second line the netlist takes hardware IDs from the allocators.

    The schematic tells it how many physical channels are active (a change message
    follows each change); the drawing marks them. IO modules can be neither deleted
    nor copied. Dante inputs of a network module need a non-empty unique label; a
    module without physical points passes its label changes up to the device.
    Message thread only.
*/
class VDSPIOModuleComponent : public VDSPCompilableComponent
{
public:
    static constexpr uint32_t activePointColour = 0xFF00EE33;

    ~VDSPIOModuleComponent() override;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The compilable rows; a second-line module hides NUM_IN and NUM_OUT (rows 10, 11). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    bool VisDeletable() override                            { return false; }
    bool VisCopyable() override                             { return false; }
    bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point, const juce::String& newLabel,
                                 juce::String& refusal) override;
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point, const juce::String& newLabel) override;
    int32_t VgetActivePhysicalInputCount() override         { return activeInputs; }
    int32_t VgetActivePhysicalOutputCount() override        { return activeOutputs; }

    int32_t VgetIOModuleKind() const noexcept               { return moduleKind; }
    void VsetActivePhysicalInputCount (int32_t count);
    void VsetActivePhysicalOutputCount (int32_t count);
    /** Whether any point is a physical point (kinds 14 to 16). */
    bool VhasPhysicalPoints() const;

protected:
    explicit VDSPIOModuleComponent (int32_t kind);

private:
    const int32_t moduleKind;
    int32_t activeInputs = 0, activeOutputs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPIOModuleComponent)
};

class VDSPAudioIOModuleComponent : public VDSPIOModuleComponent { public: VDSPAudioIOModuleComponent() : VDSPIOModuleComponent (4) {} };
class VDSPNetworkIOModuleComponent : public VDSPIOModuleComponent { public: VDSPNetworkIOModuleComponent() : VDSPIOModuleComponent (2) {} };
class VDSPLogicIOModuleComponent : public VDSPIOModuleComponent { public: VDSPLogicIOModuleComponent() : VDSPIOModuleComponent (5) {} };
class VDSPControlIOModuleComponent : public VDSPIOModuleComponent { public: VDSPControlIOModuleComponent() : VDSPIOModuleComponent (8) {} };
