#pragma once

#include <juce_core/juce_core.h>

/**
    What a panel device of the project asks of the physical device it is bound to:
    which kind of panel unit it is, and the hand-over of a compiled panel.

    The panel physical devices (above the model) implement it beside
    `VPhysicalDeviceFace`; the model finds it with a `dynamic_cast` from that face,
    so a panel device compiles only for a unit of its own kind. Message thread only;
    the load itself runs on a proxy processor thread.
*/
class VPanelPhysicalFace
{
public:
    /** The panel units, by the remote command that loads them. */
    enum class PanelKind
    {
        secondLineTouch,    ///< command 17: panel configuration, picture list, name
        secondLinePC,       ///< command 17: panel configuration, picture list, name
        secondLineMini,     ///< command 18: mini configuration, panel schematic, name, force on
        siteManager,        ///< command 20: web file list, picture list, name
        firstLineTouch,     ///< command 19: panel configuration, name (the attachment is not sent)
        firstLineController,///< command 19: panel configuration, installed-driver text, name
        wallController      ///< command 19: panel configuration, installed-driver text, name
    };

    virtual ~VPanelPhysicalFace() = default;

    virtual PanelKind VgetPanelKind() const = 0;

    /** Hands the compiled panel (reference-counted objects in generic values, or the
        installed-driver text for the first line's controllers) and the device name
        to the unit's proxy with the command of its kind, in mode 0;
        on acceptance the device's data is marked changed. False when the proxy is
        not of the kind's proxy class or refuses the command. */
    virtual bool VloadPanelToDevice (const juce::var& configuration, const juce::var& attachment,
                                     const juce::String& name) = 0;
};
