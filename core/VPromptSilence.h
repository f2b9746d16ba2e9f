#pragma once

/**
    The system's quit (a session's end, a service manager) waits on nobody: from
    `Vsilence` on, every prompt answers as closed (-1, false) without showing
    anything, and the log keeps what it would have asked; a prompt that was up when
    the quit began answers as closed too, whatever the user chose. Every prompt that
    waits in a loop of its own (alerts, text boxes, file and folder choosers, menus
    that wait for their choice) is counted while it is up, so that the quit goes on
    only once their loops have returned. `Vsilence` on the message thread; the rest
    any thread (a prompt asked from another thread is counted while it waits there).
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

/** One prompt that waits for its answer (`ask`): not shown during the system's quit,
    counted as an open box while it is up, and answered as `closed` when the quit began
    meanwhile (nobody answered for the quit, and the code that asked must leave its
    project, which the quit is about to close, as it is). */
template <typename Answer, typename Ask>
Answer VaskUnlessQuitting (Answer closed, Ask&& ask)
{
    if (VisSilenced())
        return closed;
    Answer answer = closed;
    {
        const OpenBox open;
        answer = ask();
    }
    return VisSilenced() ? closed : answer;
}
} // namespace VPromptSilence
