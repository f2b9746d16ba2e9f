#pragma once

#include "control/panel/VControlPanelContainer.h"

/**
    A page of a second-line mini panel (the small wall panels with knobs and
    switches). It loads templates (`MINI_PANEL`) and compiles itself into the mini
    panel's 15,360-byte configuration: each mini control, its parameters first
    pointed at the project's devices, appends its records. Message thread only.
*/
class VControlPanelMiniContainer : public VControlPanelContainer
{
public:
    /** Internal error code of a compile without a configuration. */
    static constexpr const char* missingBufferCode = "MINI0001";

    VControlPanelMiniContainer();

    /** Resets the configuration (area 0xFF, counts 0) and lets every
        `VMiniPanelControl` child, in child order and while the fill count is below
        the area size, take the maps and write its records for the project's DSP
        devices (the distinct addresses of the maps' DSP map). Without a
        configuration: error code 2 and message 71 + "MINI0001" + line feed; a
        control that cannot write: error code 2 and message 76 + line feed. What was
        written before a failure stays. True also for a page without controls. */
    bool VcompilePanelConfiguration (VDeviceMaps& maps, VBorelineMiniPanelConfig* buffer, int32_t& errorCode,
                                     juce::String& errorText) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPanelMiniContainer)
};
