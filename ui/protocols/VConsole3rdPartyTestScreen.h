#pragma once

#include "ui/protocols/VRawCommandCells.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>
#include <vector>

class VDSP3rdPartyParameterID;
class VDSP3rdPartyTestProcessor;

/**
    Shows one test of a raw-command parameter: the bytes sent, the bytes that came
    back (TCP only) and the outcome, repainted once a second while the test thread
    fills them in.

    `VstartTest` starts a write or read test of a parameter (the editor's working
    copy) on a `VDSP3rdPartyTestProcessor`; one test at a time: a request while the
    previous test runs shows message 158 and changes nothing. The parameter is
    borrowed: its owner calls `VendTestOf` before the parameter changes owner or
    goes, which stops a test still running on it and forgets it. The screen keeps a
    copy of the parameter's framing taken at the start, so what it marks and decodes
    belongs to the bytes that were sent.

    Owns the test thread; its destructor stops a running test (waiting up to
    120000 ms, a wait for a reply ends at once). Message thread only; the test
    thread's results are read through the parameter's guarded getters.
*/
class VConsole3rdPartyTestScreen : public juce::Component,
                                   private juce::Timer
{
public:
    static constexpr int sectionTop = 10;
    static constexpr int repaintIntervalMs = 1000;
    static constexpr int bytesPerRow = 15;
    /** A reply of this many bytes or more is not drawn and counts as none. */
    static constexpr int replyLimit = 100;
    static constexpr int stopWaitMs = 120000;

    /** The six labels, top to bottom. */
    enum LabelIndex
    {
        sentTitleLabel = 0,
        sentTextLabel,
        sentHexLabel,
        replyTitleLabel,
        replyTextLabel,
        replyHexLabel,
        numLabels
    };

    VConsole3rdPartyTestScreen();
    ~VConsole3rdPartyTestScreen() override;

    //==============================================================================
    /** Starts a write test (`readTest` false) or a read test of the parameter: its
        last messages are emptied, the thread starts and the screen repaints once a
        second. While the previous test runs: message 158 and nothing changes. A null
        parameter only clears the screen. */
    void VstartTest (VDSP3rdPartyParameterID* parameter, bool readTest);

    /** When the running test or the shown parameter is `parameter`: stops the test
        (waiting for its thread) and forgets the parameter. Nothing for another. */
    void VendTestOf (const VDSP3rdPartyParameterID* parameter);

    /** Whether a test thread is running. */
    bool VisTestRunning() const;

    //==============================================================================
    /** The sent bytes as painted: a character label for bytes 33 to 126. */
    std::vector<VRawCommandCells::Cell> VgetSentCells() const;
    /** The reply as painted; empty unless the transport is TCP and the reply holds
        1 to 99 bytes. */
    std::vector<VRawCommandCells::Cell> VgetReplyCells() const;
    /** The status line; false when none is shown (no parameter, or not TCP). */
    bool VgetStatusLine (juce::String& text, juce::Colour& colour) const;

    VDSP3rdPartyParameterID* VgetParameter() const noexcept     { return parameter; }
    bool VisReadTest() const noexcept                          { return readTest; }
    juce::Label& VgetLabel (LabelIndex which) noexcept         { return labels[(size_t) which]; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    /** Stops and deletes the test thread (waiting for it); nothing when none. */
    void vstopTestThread();
    std::vector<VRawCommandCells::Cell> vcellsOf (const juce::MemoryBlock& bytes, int firstRowY,
                                                  const VRawCommandCells::Layout& layout) const;

    VDSP3rdPartyParameterID* parameter = nullptr;
    /** The parameter's settings when the test started. */
    std::unique_ptr<VDSP3rdPartyParameterID> shown;
    std::unique_ptr<VDSP3rdPartyTestProcessor> testThread;
    bool readTest = false;
    std::array<juce::Label, numLabels> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyTestScreen)
};
