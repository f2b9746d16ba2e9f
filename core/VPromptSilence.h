#pragma once

/**
    The system's quit (a session's end, a service manager) waits on nobody: from
    `Vsilence` on, every prompt answers as closed (-1, false) without showing
    anything, and the log keeps what it would have asked. The boxes on the screen
    are counted, so that the quit goes on only once their loops have returned.
    Message thread.
*/
namespace VPromptSilence
{
/** Silences every prompt from now on (`false`: prompts show again). */
void Vsilence (bool silenced);
bool VisSilenced();

/** Boxes whose loop runs now. */
int VgetOpenCount();

/** Counts one box while its loop runs. */
struct OpenBox
{
    OpenBox();
    ~OpenBox();
    OpenBox (const OpenBox&) = delete;
    OpenBox& operator= (const OpenBox&) = delete;
};
} // namespace VPromptSilence
