#include "ui/views/devices/VPopupMenuChoice.h"

#include "core/VPromptSilence.h"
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
    // A menu that waits is a box the system's quit waits for, and a choice made
    // after the quit began is no choice: the block that asked leaves its device as it is.
    return VPromptSilence::VaskUnlessQuitting (0, [&menu]
    {
        if (auto& chooser = installedChooser())
            return chooser (menu);
#if JUCE_MODAL_LOOPS_PERMITTED
        return juce::PopupMenu (menu).showMenu (VPopupMenuPlacement::VoptionsAtPointer());
#else
        return 0;
#endif
    });
}

Chooser Vinstall (Chooser chooser)
{
    auto previous = std::move (installedChooser());
    installedChooser() = std::move (chooser);
    return previous;
}
} // namespace VPopupMenuChoice
