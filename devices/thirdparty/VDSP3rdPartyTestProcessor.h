#pragma once

#include "model/params/VDSP3rdPartyParameterID.h"

#include <juce_core/juce_core.h>

/**
    Runs one test of a third-party parameter for the protocol test screens, on its own
    thread ("3rdPartyTest_Processor"), through the raw-command service
    (`V3rdPartyServiceInterface`, installed in `VDSPServices`):

    - `testRead`: sends the read command (checksum filled in), hands it back as the
      parameter's last sent block and the reply as its last reply;
    - `testWrite`: sends the write command as written (no value inserted, checksum
      filled in); what the service sent and got back is handed back the same way;
    - `connectionCheck`: a temporary TCP connection to the parameter's address and
      port; the parameter's test status becomes 2 on success, 3 otherwise.

    The test works on a snapshot of the parameter taken when the processor is made
    (address, port, transport, framing, command and expected-reply bytes), so the
    caller may go on editing the parameter meanwhile. The thread writes only the
    parameter's test state, through its guarded setters (`VsetTestStatus`,
    `VsetTestCommand`, `VsetTestReply`).

    Ownership: the caller owns the processor and the parameter, and keeps the
    parameter until the processor is deleted. To end a test early it calls
    `signalThreadShouldExit`: a wait for a reply ends within one polling step (the
    TCP connection watches the exit flag) and the blocks of a stopped test are not
    handed back. Made on the message thread; the destructor waits for the thread.
*/
class VDSP3rdPartyTestProcessor : public juce::Thread
{
public:
    enum Action
    {
        testRead = 0,
        testWrite = 1,
        connectionCheck = 2
    };

    /** Test status values the connection check leaves. */
    static constexpr int32_t statusConnected = 2;
    static constexpr int32_t statusNotConnected = 3;

    /** Takes the snapshot of `parameter` (may be null: the test then only logs). */
    VDSP3rdPartyTestProcessor (int32_t action, VDSP3rdPartyParameterID* parameter);
    ~VDSP3rdPartyTestProcessor() override;

    void run() override;

    /** The test's steps on the calling thread (what `run` does). */
    void VrunTest();

    /** The parameter the results go to. */
    VDSP3rdPartyParameterID* VgetParameter() const noexcept { return target; }
    int32_t VgetAction() const noexcept { return action; }

private:
    void vtestRead();
    void vtestWrite();
    void vcheckConnection();
    /** False once a stop was asked for: nothing more is handed back. */
    bool vmayHandBack() const;

    const int32_t action;
    VDSP3rdPartyParameterID* const target;
    VDSP3rdPartyParameterID snapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSP3rdPartyTestProcessor)
};
