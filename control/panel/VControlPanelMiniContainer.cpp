/*
 * Defines the mini panel page by its kind settings and turns its children into the binary
 * configuration of the panel. The compile gathers the project's device addresses, resets the
 * buffer, then has each control remap its parameters and append its records.
 */
#include "control/panel/VControlPanelMiniContainer.h"

#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VMiniPanelControl.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int miniInternalErrorMessage = 71;
constexpr int miniControlWriteMessage = 76;
// Both failures share this code; the message text tells them apart.
constexpr int32_t miniCompileErrorCode = 2;

// The base class keeps a reference to this object, not a copy, so it must outlive the pages.
const VControlPanelContainer::Kind miniPageKind {
    "VControlPanelMiniContainer", "MINI_PANEL", 0x20, 800, 600, &VControlPanelContainer::VgetStandardSizes,
    VControlPanelContainer::panelControlPalette, true, false, VControlPanelContainer::hidePassword
};
} // namespace

VControlPanelMiniContainer::VControlPanelMiniContainer()
    : VControlPanelContainer (miniPageKind)
{
}

bool VControlPanelMiniContainer::VcompilePanelConfiguration (VDeviceMaps& maps, VBorelineMiniPanelConfig* buffer,
                                                             int32_t& errorCode, juce::String& errorText)
{
    if (buffer == nullptr)
    {
        errorCode = miniCompileErrorCode;
        errorText << VUtility::VgetMessageText (miniInternalErrorMessage) << missingBufferCode << "\n";
        return false;
    }

    juce::Array<uint64_t> deviceIDs;
    // Two map entries with one address give a single ID.
    for (const auto& entry : maps.dspDeviceAddresses)
        deviceIDs.addIfNotAlreadyThere (entry.second);

    buffer->VresetData();
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* mini = dynamic_cast<VMiniPanelControl*> (VgetChild (i));
        if (mini == nullptr)
            continue;
        if (buffer->VgetFillCount() >= VBorelineMiniPanelConfig::dataAreaSize)
            break;
        // Remapping comes before writing, so the records are made from the project's devices.
        // Error text is appended, so earlier messages stay.
        if (auto* control = dynamic_cast<VControlBaseComponent*> (VgetChild (i)))
            control->VremapParameterDevices (maps);
        if (! mini->VwriteMiniPanelRecord (deviceIDs, *buffer))
        {
            errorCode = miniCompileErrorCode;
            errorText << VUtility::VgetMessageText (miniControlWriteMessage) << "\n";
            return false;
        }
    }
    return true;
}
