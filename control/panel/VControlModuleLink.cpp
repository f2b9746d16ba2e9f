/*
 * Keeps two pointers to DSP modules, bound and remembered, in step with the listeners registered
 * for them. Vbind sets both to the same module; they differ only after Vunbind, Vforget or
 * Vdestroyed clears one. The destroyed-listener is dropped only when the module leaves both roles.
 */
#include "control/panel/VControlModuleLink.h"

#include "compiler/modules/VDSPModuleComponent.h"

VControlModuleLink::~VControlModuleLink()
{
    if (bound != nullptr)
        bound->VremoveModuleComponentListener (&values);
    if (remembered != nullptr)
        remembered->VremoveDestroyedListener (&destroyed);
    // When both pointers name the same module, the lines above have already removed the
    // destroyed-listener.
    if (bound != nullptr && bound != remembered)
        bound->VremoveDestroyedListener (&destroyed);
}

void VControlModuleLink::Vbind (VDSPModuleComponent* module)
{
    if (module == nullptr)
        module = remembered;
    if (module == bound)
        return;
    if (bound != nullptr)
        Vunbind();
    if (module == nullptr)
        return;

    // Must come before remembered is overwritten, or the old module would keep its
    // destroyed-listener.
    if (remembered != module)
        Vforget();
    bound = module;
    remembered = module;
    module->VaddDestroyedListener (&destroyed);
    module->VaddModuleComponentListener (&values);
}

void VControlModuleLink::Vunbind()
{
    if (bound == nullptr)
        return;
    // The destroyed-listener stays registered while the module is remembered.
    bound->VremoveModuleComponentListener (&values);
    if (bound != remembered)
        bound->VremoveDestroyedListener (&destroyed);
    bound = nullptr;
}

void VControlModuleLink::Vforget()
{
    if (remembered != nullptr && remembered != bound)
        remembered->VremoveDestroyedListener (&destroyed);
    remembered = nullptr;
}

void VControlModuleLink::Vdestroyed (VComponent* component) noexcept
{
    if (component == nullptr)
        return;
    if (component == bound)
        bound = nullptr;
    if (component == remembered)
        remembered = nullptr;
}
