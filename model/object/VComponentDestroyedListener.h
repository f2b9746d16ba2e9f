#pragma once

class VComponent;

/**
    Told when a component is destroyed. Views of model objects register with the
    component they show and clear their reference when it goes; a listener may
    remove itself during the call.
*/
class VComponentDestroyedListener
{
public:
    virtual ~VComponentDestroyedListener() = default;

    /** The component is being destroyed; it must not be used after the call. */
    virtual void VcomponentDestroyed (VComponent* component) = 0;
};
