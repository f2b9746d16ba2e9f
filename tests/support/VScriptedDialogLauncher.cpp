/*
 * Keeps launched dialogs as records in launch order and ends them by changing their state. Both
 * closing helpers search from the newest record backwards and hand its content to `VendDialog`,
 * the one place that stores a result and broadcasts it.
 */
#include "support/VScriptedDialogLauncher.h"

void VScriptedDialogLauncher::VlaunchDialog (const Launch& launch)
{
    Record record;
    // Assigns only the `Launch` part, so `open` and `result` keep their defaults.
    static_cast<Launch&> (record) = launch;
    launches.push_back (record);
}

bool VScriptedDialogLauncher::VendDialog (juce::Component& content, int result)
{
    for (auto it = launches.rbegin(); it != launches.rend(); ++it)
    {
        if (it->open && it->content == &content)
        {
            it->open = false;
            it->result = result;
            // Copied out, with the record already closed, because a listener may launch another
            // dialog during the broadcast; growing `launches` would invalidate `it`.
            const int dialogID = it->dialogID;
            if (dialogID > 0)
                VbroadcastModalDialogResult (dialogID, result);
            return true;
        }
    }
    return false;
}

std::vector<VScriptedDialogLauncher::Record*> VScriptedDialogLauncher::VgetOpenDialogs()
{
    // The pointers lead into `launches`, so they hold only until the next launch.
    std::vector<Record*> open;
    for (auto& record : launches)
        if (record.open)
            open.push_back (&record);
    return open;
}

bool VScriptedDialogLauncher::VcloseDialog (int result)
{
    for (auto it = launches.rbegin(); it != launches.rend(); ++it)
        if (it->open && it->content != nullptr)
            return VendDialog (*it->content, result);
    return false;
}

bool VScriptedDialogLauncher::VpressCloseButton()
{
    for (auto it = launches.rbegin(); it != launches.rend(); ++it)
        if (it->open && it->content != nullptr)
            return VendDialog (*it->content, VcloseButtonResultOf (it->content));
    return false;
}

static VScriptedDialogLauncher* installScriptedLauncher (std::unique_ptr<VModalDialogLauncher>& previous)
{
    auto launcher = std::make_unique<VScriptedDialogLauncher>();
    auto* raw = launcher.get();
    previous = VModalDialogLauncher::Vinstall (std::move (launcher));
    return raw;
}

VScriptedDialogLauncher::Guard::Guard()
    : previous(), launcher (*installScriptedLauncher (previous))
{
}

VScriptedDialogLauncher::Guard::~Guard()
{
    VModalDialogLauncher::Vinstall (std::move (previous));
}
