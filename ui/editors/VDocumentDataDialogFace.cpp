/*
 * Holds the one shared dialog pointer and the function that makes the dialog on first demand;
 * nothing here deletes either.
 */
#include "ui/editors/VDocumentDataDialogFace.h"

namespace
{
VDocumentDataDialogFace* installedDocumentDataDialog = nullptr;
VDocumentDataDialogFace* (*documentDataDialogMaker)() = nullptr;
} // namespace

void VDocumentDataDialogFace::VinstallMaker (VDocumentDataDialogFace* (*maker)())
{
    documentDataDialogMaker = maker;
}

VDocumentDataDialogFace* VDocumentDataDialogFace::Vinstall (VDocumentDataDialogFace* dialog)
{
    auto* previous = installedDocumentDataDialog;
    installedDocumentDataDialog = dialog;
    return previous;
}

VDocumentDataDialogFace* VgetDocumentDataDialog()
{
    // Once a dialog is installed the maker is left alone; after Vinstall (nullptr), or when the
    // maker returned null, the next call asks it again.
    if (installedDocumentDataDialog == nullptr && documentDataDialogMaker != nullptr)
        installedDocumentDataDialog = documentDataDialogMaker();
    return installedDocumentDataDialog;
}
