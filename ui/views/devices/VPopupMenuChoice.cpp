#include "ui/views/devices/VPopupMenuChoice.h"

#include "ui/widgets/VPopupMenuPlacement.h"

namespace VPopupMenuChoice
{
namespace
{
Chooser& installedChooser()
{
    static Chooser chooser;
    return chooser;
}
} // namespace

int Vchoose (const juce::PopupMenu& menu)
{
    if (auto& chooser = installedChooser())
        return chooser (menu);
#if JUCE_MODAL_LOOPS_PERMITTED
    return juce::PopupMenu (menu).showMenu (VPopupMenuPlacement::VoptionsAtPointer());
#else
    return 0;
#endif
}

Chooser Vinstall (Chooser chooser)
{
    auto previous = std::move (installedChooser());
    installedChooser() = std::move (chooser);
    return previous;
}
} // namespace VPopupMenuChoice
