#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VDocumentContainer;
class VProjectContainer;

/**
    What the document editor needs of the document data dialog: bind it to a project
    and one of its documents, and the component to launch.

    The console installs the dialog at start-up; without one the editor opens
    nothing. Message thread only; the installed object is not owned.
*/
class VDocumentDataDialogFace
{
public:
    virtual ~VDocumentDataDialogFace() = default;

    /** Binds the dialog; either may be null. The dialog must not keep the pointers
        past its own modal run. */
    virtual void VsetDocument (VProjectContainer* project, VDocumentContainer* document) = 0;
    /** The dialog's content component, launched by the caller. */
    virtual juce::Component* VgetDialogComponent() = 0;

    /** Installs the dialog (null removes it); returns the one replaced. */
    static VDocumentDataDialogFace* Vinstall (VDocumentDataDialogFace* dialog);

    /** Installs what makes the dialog the first time it is asked for while none is
        installed; the dialog made is installed then (null removes the maker). Building
        the dialog at start-up cost a round trip to the display server per text field. */
    static void VinstallMaker (VDocumentDataDialogFace* (*maker)());
};

/** The installed dialog, or null when none is installed. */
VDocumentDataDialogFace* VgetDocumentDataDialog();
