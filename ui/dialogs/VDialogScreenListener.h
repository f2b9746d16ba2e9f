#pragma once

/**
    Told by a dialog screen about an event; the meaning of the code belongs to the
    screen. Message thread only.
*/
class VDialogScreenListener
{
public:
    virtual ~VDialogScreenListener() = default;

    /** The screen reports event `code` to the dialog that hosts it. */
    virtual void VdialogScreenCallback (int code) = 0;
};
