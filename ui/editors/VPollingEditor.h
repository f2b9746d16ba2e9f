#pragma once

/**
    An editor or display whose controls read live values from their devices while it
    can be seen and is online (the control panel editor and the control display).

    The hosting panel calls `VsetPollingActive` whenever its visibility or its online
    state may have changed; the editor itself only acts on a change of the result
    (online and wanted), so the panels may repeat the call freely: a repeated call
    with the same result reaches no control. The flag starts off. Message thread only.
*/
class VPollingEditor
{
public:
    virtual ~VPollingEditor() = default;

    /** Polling becomes `online && wanted`; a changed result is stored and handed to
        `vpollingActiveChanged`, an unchanged one does nothing. */
    void VsetPollingActive (bool online, bool wanted)
    {
        const bool active = online && wanted;
        if (active == pollingActive)
            return;
        pollingActive = active;
        vpollingActiveChanged (active);
    }

    bool VisPollingActive() const noexcept                  { return pollingActive; }

protected:
    /** Turns the live reading of every control on or off. */
    virtual void vpollingActiveChanged (bool active) = 0;

private:
    bool pollingActive = false;
};
