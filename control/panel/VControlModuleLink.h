#pragma once

class VComponent;
class VComponentDestroyedListener;
class VDSPModuleComponent;
class VModuleComponentListener;

/**
    The DSP module of the design a control edits offline, and the one it binds again
    when asked to bind without a module.

    While a module is bound the control listens to its current values; while it is
    bound or remembered the control listens for its destruction, so that binding
    again never reaches a module deleted in the meantime. The link registers and
    unregisters the control's two listener roles (not owned) and owns nothing.
    Message thread only.
*/
class VControlModuleLink
{
public:
    VControlModuleLink (VComponentDestroyedListener& destroyed, VModuleComponentListener& values) noexcept
        : destroyed (destroyed), values (values)
    {
    }
    /** Leaves the bound and the remembered module. */
    ~VControlModuleLink();

    VDSPModuleComponent* VgetBound() const noexcept      { return bound; }
    VDSPModuleComponent* VgetRemembered() const noexcept { return remembered; }

    /** Binds a module (null: the remembered one), leaving the one bound before;
        nothing when it is bound already. */
    void Vbind (VDSPModuleComponent* module);
    /** Leaves the bound module; it stays remembered. */
    void Vunbind();
    /** Forgets the remembered module (the bound one stays). */
    void Vforget();
    /** A component went: the link forgets it wherever it holds it. */
    void Vdestroyed (VComponent* component) noexcept;

private:
    VComponentDestroyedListener& destroyed;
    VModuleComponentListener& values;
    VDSPModuleComponent* bound = nullptr;
    VDSPModuleComponent* remembered = nullptr;
};
