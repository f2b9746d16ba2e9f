/*
 * Carries one protocol test from a parameter to the device and back: the constructor copies the
 * parameter into `snapshot`, `run` picks the step for the action, and commands are built and sent
 * from that copy alone. Results travel the other way, into `target`. A step that cannot go on logs
 * and returns early, so the order of the checks decides how much the target gets to show.
 */
#include "devices/thirdparty/VDSP3rdPartyTestProcessor.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/values/V3rdPartyDSPServiceListener.h"
#include "devices/values/VDSPServices.h"

VDSP3rdPartyTestProcessor::VDSP3rdPartyTestProcessor (int32_t actionIn, VDSP3rdPartyParameterID* parameterIn)
    : juce::Thread ("3rdPartyTest_Processor"), action (actionIn), target (parameterIn)
{
    if (target != nullptr)
        snapshot.VcopyFrom (target);
}

VDSP3rdPartyTestProcessor::~VDSP3rdPartyTestProcessor()
{
    // Gives the thread up to 10 seconds to end before the members it reads, `snapshot` among them,
    // are destroyed.
    stopThread (10000);
}

void VDSP3rdPartyTestProcessor::run()
{
    VrunTest();
}

void VDSP3rdPartyTestProcessor::VrunTest()
{
    switch (action)
    {
        case testWrite:       vtestWrite(); break;
        case testRead:        vtestRead(); break;
        case connectionCheck: vcheckConnection(); break;
        default:              break;
    }
}

bool VDSP3rdPartyTestProcessor::vmayHandBack() const
{
    return target != nullptr && ! threadShouldExit();
}

void VDSP3rdPartyTestProcessor::vtestWrite()
{
    auto* service = VDSPServices::VgetThirdPartyService();
    if (target == nullptr || service == nullptr)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestWriteCommand: Error sending DSP Test write command. Send Aborted!");
        return;
    }
    // Emptied first, so a test aborted further down does not leave the command of an earlier test
    // showing.
    target->VsetTestCommand ({});
    juce::MemoryBlock command;
    // A command whose checksum cannot be filled in is not what the parameter sends.
    if (! snapshot.VbuildWriteCommandWithoutValue (command))
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestWriteCommand: Error building DSP Test write command. Send Aborted!");
        return;
    }
    // The service leaves what it sent and received in the snapshot, from where the two setters
    // below copy it to the target.
    service->VsendDSPTestWriteCommand (snapshot, command);
    if (vmayHandBack())
    {
        target->VsetTestCommand (snapshot.VgetTestCommand());
        target->VsetTestReply (snapshot.VgetTestReply());
    }
}

void VDSP3rdPartyTestProcessor::vtestRead()
{
    if (target == nullptr)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Null param ID Send Aborted!");
        return;
    }
    target->VsetTestCommand ({});
    if (snapshot.VgetTransport() != 0)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Does not support NON-TCP Read. Send Aborted!");
        return;
    }
    juce::MemoryBlock command;
    if (! snapshot.VbuildReadCommand (command)) // unlike the proxy's read, with the checksum
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error building DSP Test read command. Send Aborted!");
        return;
    }
    auto* service = VDSPServices::VgetThirdPartyService();
    juce::MemoryBlock reply;
    int expectedLength = 0;
    bool terminated = false;
    uint8_t terminator = 0;
    if (service == nullptr || ! service->VhasTCPClient()
        || ! snapshot.VgetReadResultInfo (reply, expectedLength, terminated, terminator))
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP read command. Null value. Send Aborted!");
        return;
    }
    // Shown while the reply is awaited.
    target->VsetTestCommand (command);
    // Sized to the length the parameter expects, with new space zeroed; a negative length counts
    // as 0, so -1 gives an empty block.
    reply.setSize ((size_t) juce::jmax (0, expectedLength), true);
    if (! service->vtcpSendCommandAndGetReply (snapshot.VgetIPAddress(), snapshot.VgetPort(), false, command, reply,
                                               terminated, terminator))
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Send Aborted!");
        return;
    }
    if (! vmayHandBack())
        return;
    // The reply is kept even when it does not match, so the screen shows what came.
    target->VsetTestReply (reply);
    int32_t value = 0;
    // The value itself is dropped: the call only tells whether the reply matches, for the log.
    if (! snapshot.VinterpretReadResult (reply, value))
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Send Aborted!");
}

void VDSP3rdPartyTestProcessor::vcheckConnection()
{
    if (target == nullptr)
        return;
    uint32_t address = 0;
    // The conditions stop at the first that fails, with the connection last: port 0 or 70000, for
    // example, gives status 3 without a connection being tried.
    const bool validAddress = VUtility::VparseIPAddress (snapshot.VgetIPAddress(), address) && address != 0;
    const auto port = snapshot.VgetPort();
    auto* service = VDSPServices::VgetThirdPartyService();
    const bool connected = validAddress && port >= 1 && port <= 65535 && service != nullptr && service->VhasTCPClient()
                           && service->VcheckTCPConnection (snapshot.VgetIPAddress(), port);
    // One of the two statuses is left whatever failed above, so a caller waiting for a change gets
    // one.
    target->VsetTestStatus (connected ? statusConnected : statusNotConnected);
}
