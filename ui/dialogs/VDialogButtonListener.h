#pragma once

/**
    Told that a dialog shown outside a dialog window ended with a result (a dialog
    inside a window reports through the modal dialog result listeners instead).
*/
class VDialogButtonListener
{
public:
    virtual ~VDialogButtonListener() = default;

    virtual void VdialogButtonCallback (int dialogID, int result) = 0;
};
