/*
 * Keeps one unowned pointer to the installed side panels; Vinstall returns the former one so that
 * a caller can restore it.
 */
#include "ui/editors/VEditorSidePanels.h"

namespace
{
VEditorSidePanels* installedSidePanels = nullptr;
} // namespace

VEditorSidePanels* VEditorSidePanels::VgetInstalled()
{
    return installedSidePanels;
}

VEditorSidePanels* VEditorSidePanels::Vinstall (VEditorSidePanels* panels)
{
    auto* previous = installedSidePanels;
    installedSidePanels = panels;
    return previous;
}
