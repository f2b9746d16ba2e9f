#pragma once

class VControlBaseComponent;

/**
    Told by a panel control when it changes: its views (one per control) register
    with `VControlBaseComponent::VaddListener`. A control calls its listeners on the
    message thread, the last registered first; listeners are not owned.
*/
class VControlComponentListener
{
public:
    virtual ~VControlComponentListener() = default;

    /** The control became usable (true) or unusable online; the view shows or removes
        its cover. */
    virtual void VcontrolOnlineStateChanged (VControlBaseComponent* control, bool usable) = 0;

    /** The control's value changed; the view repaints. */
    virtual void VcontrolValueChanged (VControlBaseComponent* control) = 0;
};
