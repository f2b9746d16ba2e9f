#pragma once

/**
    Told the result of a modal dialog launched with `VlaunchModalDialog`.

    Every registered listener sees the results of every dialog, so an opener
    registers itself only while its own dialog is open, removes itself first thing in
    the callback and ignores dialog IDs it did not choose. Message thread only.
*/
class VModalDialogResultListener
{
public:
    virtual ~VModalDialogResultListener() = default;

    /** A dialog launched under `dialogID` has ended with `result` (0 when it was
        closed with its close button or Escape). */
    virtual void VmodalDialogResultCallback (int dialogID, int result) = 0;
};
