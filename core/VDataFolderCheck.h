#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Tells the user, once per run, that the application data folder cannot be written.

    What a run learns (the settings, the log, the units it confirmed and their ranks,
    the device caches) goes to the data folder; a folder that is read-only, full or
    gone would lose all of it without a word. The start probes the folder
    (`VprobeWritable`), and every failed write through a temporary file in it
    (`VUtility::VwriteFileThroughTemp`) reports here: the first failure of a run is
    logged and handed to the installed reporter with the folder and the error number;
    later ones are not told again. Failures outside the data folder (a project saved
    elsewhere) are not this check's: their own caller tells them.

    Safe from any thread; the reporter is called on the failing thread, with no lock
    held, and must return at once (the application's posts a box to the message
    thread).
*/
namespace VDataFolderCheck
{
/** Called with the data folder and the error number of the first failure of a run. */
using Reporter = std::function<void (const juce::File& folder, int error)>;

/** Installs the reporter (empty: failures are only logged). */
void VsetReporter (Reporter reporter);

/** 0 when a file can be created, written (one block) and synced in the folder, else
    the error number of the step that failed. The probe file is removed. */
int VprobeWritable (const juce::File& folder);

/** Probes the settings' data folder and reports it when it cannot be written. True
    when it can. */
bool VcheckDataFolder();

/** A write of `target` failed with `error`: reported when the target lies in the
    settings' data folder (or below), the error is known and the run has not told it
    yet. */
void VnoteWriteFailure (const juce::File& target, int error);

/** True once this run has told the user (tests). */
bool VwasTold();

/** Forgets that the run has told it (tests). */
void VresetForTests();
} // namespace VDataFolderCheck
