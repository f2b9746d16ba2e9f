#pragma once

class VDSPBaseDevice;

/**
    A device block that shows the preset marks of its device: a display asks it for
    the device and marks the block when the device holds a preset, or when a module
    of one of its schematics has a third-party control configuration. The blocks of
    DSP devices derive from it besides their view class; other views are not asked.
    Message thread only.
*/
class VGUIPresetDeviceFace
{
public:
    virtual ~VGUIPresetDeviceFace() = default;

    /** The DSP device the block shows, or null (no model, or a model of another
        kind): a block without one gets no mark. */
    virtual VDSPBaseDevice* VgetPresetMarkDevice() const = 0;

    /** The display's preset requests for a selected block: the block's DSP device
        stores (or removes) the preset; a block whose model is no DSP device logs it
        and answers false. */
    virtual bool VcopyValueToPreset (int presetNumber) = 0;
    virtual bool VremovePreset (int presetNumber) = 0;
};
