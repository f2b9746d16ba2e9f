#pragma once

#include <cstdint>

class VCompilableComponent;

/**
    Told when a module's values or resources change: panel controls bound to the
    module, module views and the DSP schematic. A module calls its listeners on the
    message thread, the last registered first; a listener may remove itself (or
    another) during the call. Listeners are not owned by the module.
*/
class VModuleComponentListener
{
public:
    virtual ~VModuleComponentListener() = default;

    /** A current value changed; key 0 with `bulk` true means many values changed at once. */
    virtual void VcurrentValueUpdatedHandler (uint32_t key, bool bulk) = 0;

    /** The module's number of frequency bands changed (DSP modules). */
    virtual void VbandCountChangedHandler (int32_t bandCount)                   { (void) bandCount; }

    /** The module's points were rebuilt or its band count changed, so its resources
        may have changed (DSP modules, to their resource listeners). */
    virtual void VmoduleResourceChangedHandler (VCompilableComponent* module)    { (void) module; }
};
