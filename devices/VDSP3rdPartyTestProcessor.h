#pragma once

#include <juce_core/juce_core.h>

class VDSP3rdPartyParameterID;

/**
    Runs one test of a third-party parameter for the protocol test screens, on its own
    thread ("3rdPartyTest_Processor"), through the raw-command service
    (`V3rdPartyServiceInterface`, installed in `VDSPServices`):

    - `testRead`: sends the read command (checksum filled in), keeps it as the
      parameter's sent bytes and the reply as its received bytes;
    - `testWrite`: sends the write command as written (no value inserted, checksum
      filled in); the service keeps what it sent and got back;
    - `connectionCheck`: a temporary TCP connection to the parameter's address and
      port; the parameter's test status becomes 2 on success, 3 otherwise.

    The screen creates one per test, starts it and reads the results from the
    parameter once the thread has ended; it must leave the parameter alone while
    the thread runs, and deletes the processor afterwards.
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

    VDSP3rdPartyTestProcessor (int32_t action, VDSP3rdPartyParameterID* parameter);
    ~VDSP3rdPartyTestProcessor() override;

    void run() override;

    /** The test's steps on the calling thread (what `run` does). */
    void VrunTest();

private:
    void vtestRead();
    void vtestWrite();
    void vcheckConnection();

    const int32_t action;
    VDSP3rdPartyParameterID* const parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSP3rdPartyTestProcessor)
};
