/*
 * Keeps the delete functions of the dialogs by slot, added as instances are created and run in
 * slot order by VdeleteAllDialogs.
 */
#include "ui/dialogs/VDialogRegistry.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{
using Deleters = std::array<std::vector<void (*)()>, (size_t) VDialogSlot::numSlots>;

Deleters& deleters()
{
    static Deleters table;
    return table;
}
} // namespace

void VregisterDialogDeleter (VDialogSlot slot, void (*deleter)())
{
    if (deleter == nullptr || slot >= VDialogSlot::numSlots)
        return;

    auto& list = deleters()[(size_t) slot];
    // A dialog deleted and made again registers the same function, which is listed once.
    if (std::find (list.begin(), list.end(), deleter) == list.end())
        list.push_back (deleter);
}

void VdeleteAllDialogs()
{
    for (auto& list : deleters())
        for (auto* deleter : list)
            deleter();
}
