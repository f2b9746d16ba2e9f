#pragma once

#include <juce_core/juce_core.h>

/**
    The log file one running instance owns in a data folder.

    Several instances of the application may run at once, and each deletes its log at
    its first line: sharing one file, a second instance would empty the first's. Each
    instance therefore takes a run lock, an flock(2) on a lock file beside the log of
    its own: the first instance takes "MarwenSystem.log.lock" and writes
    "MarwenSystem.log", a second one that finds that lock held takes
    "MarwenSystem-2.log.lock" and writes "MarwenSystem-2.log", and so on up to
    `maxInstances`. The lock goes with the process (or with `Vrelease`), so a slot a
    crashed instance held is free again; the lock files stay, empty.

    The lock belongs to this object's open file: two objects in one process take two
    slots, as two processes do. Not thread-safe: the log calls it under its lock.
*/
class VLogRunSlot
{
public:
    VLogRunSlot() = default;
    ~VLogRunSlot() { Vrelease(); }

    /** The most instances that log at once in one folder; a further one logs nothing. */
    static constexpr int maxInstances = 64;

    /** Takes the first free slot of the folder, releasing one held before. Returns the
        slot number (1 to `maxInstances`); 0 when every slot is held. A folder in which
        no lock file can be made (missing, read-only) gives slot 1 without a lock:
        nothing can be written there anyway. A file system without locks gives slot 1 too. */
    int Vacquire (const juce::File& folder);

    /** Gives the slot up (the lock file stays). */
    void Vrelease();

    /** The slot taken, 0 when none. */
    int VgetSlot() const noexcept { return slot; }

    /** The folder of the slot taken. */
    const juce::File& VgetFolder() const noexcept { return folder; }

    /** "MarwenSystem.log" for slot 1 (and for 0), "MarwenSystem-" + n + ".log" for slot n. */
    static juce::String VlogFileName (int slot);

private:
    int lockFd = -1;
    int slot = 0;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (VLogRunSlot)
};
