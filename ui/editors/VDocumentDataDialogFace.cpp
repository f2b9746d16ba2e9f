#include "ui/editors/VDocumentDataDialogFace.h"

namespace
{
VDocumentDataDialogFace* installedDocumentDataDialog = nullptr;
} // namespace

VDocumentDataDialogFace* VDocumentDataDialogFace::Vinstall (VDocumentDataDialogFace* dialog)
{
    auto* previous = installedDocumentDataDialog;
    installedDocumentDataDialog = dialog;
    return previous;
}

VDocumentDataDialogFace* VgetDocumentDataDialog()
{
    return installedDocumentDataDialog;
}
