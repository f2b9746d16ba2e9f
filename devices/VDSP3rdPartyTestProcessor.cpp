/*
 * Carries out one test, picked by the action given at construction, and leaves the outcome in the
 * parameter object instead of returning it. The write and read tests empty the stored command,
 * build a new one from the parameter and hand it to the third-party service. The connection check
 * builds no command and only sets a status. The thread entry and a direct call of the test method
 * follow the same path, so a test takes the same steps on either thread.
 */
#include "devices/VDSP3rdPartyTestProcessor.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/V3rdPartyDSPServiceListener.h"
#include "devices/VDSPServices.h"
#include "model/params/VDSP3rdPartyParameterID.h"

VDSP3rdPartyTestProcessor::VDSP3rdPartyTestProcessor (int32_t actionIn, VDSP3rdPartyParameterID* parameterIn)
    : juce::Thread ("3rdPartyTest_Processor"), action (actionIn), parameter (parameterIn)
{
}

VDSP3rdPartyTestProcessor::~VDSP3rdPartyTestProcessor()
{
    // The wait belongs here, while the members that run() uses still exist. The steps do not look
    // at the thread's exit flag, so this waits up to 10 seconds for a running test to return by
    // itself.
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

void VDSP3rdPartyTestProcessor::vtestWrite()
{
    auto* service = VDSPServices::VgetThirdPartyService();
    if (parameter == nullptr || service == nullptr)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestWriteCommand: Error sending DSP Test write command. Send Aborted!");
        return;
    }
    parameter->VsetTestCommand ({});
    juce::MemoryBlock command;
    parameter->VbuildWriteCommandWithoutValue (command);
    service->VsendDSPTestWriteCommand (*parameter, command);
}

void VDSP3rdPartyTestProcessor::vtestRead()
{
    if (parameter == nullptr)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Null param ID Send Aborted!");
        return;
    }
    // Emptied before the checks below, so a read refused for its transport or for lack of a
    // service does not leave an earlier test's command behind.
    parameter->VsetTestCommand ({});
    juce::MemoryBlock command;
    parameter->VbuildReadCommand (command); // unlike the proxy's read, with the checksum
    if (parameter->VgetTransport() != 0)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Does not support NON-TCP Read. Send Aborted!");
        return;
    }
    auto* service = VDSPServices::VgetThirdPartyService();
    juce::MemoryBlock reply;
    int expectedLength = 0;
    bool terminated = false;
    uint8_t terminator = 0;
    if (service == nullptr || ! service->VhasTCPClient()
        || ! parameter->VgetReadResultInfo (reply, expectedLength, terminated, terminator))
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP read command. Null value. Send Aborted!");
        return;
    }
    // Stored before sending, so the command can still be inspected when the exchange fails.
    parameter->VsetTestCommand (command);
    // A negative length, such as -1, would turn into a huge size_t, so it is raised to 0. The
    // buffer is zeroed before the service receives it.
    reply.setSize ((size_t) juce::jmax (0, expectedLength), true);
    int32_t value = 0;
    if (! service->vtcpSendCommandAndGetReply (parameter->VgetIPAddress(), parameter->VgetPort(), false, command, reply,
                                               terminated, terminator))
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Send Aborted!");
        return;
    }
    // The reply is kept even when it does not match, so the screen shows what came.
    parameter->VsetTestReply (reply);
    // Only the success of the decoding matters here; the decoded value is not used further.
    if (! parameter->VinterpretReadResult (reply, value))
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Send Aborted!");
}

void VDSP3rdPartyTestProcessor::vcheckConnection()
{
    if (parameter == nullptr)
        return;
    uint32_t address = 0;
    const bool validAddress = VUtility::VparseIPAddress (parameter->VgetIPAddress(), address) && address != 0;
    const auto port = parameter->VgetPort();
    auto* service = VDSPServices::VgetThirdPartyService();
    // The tests run left to right, so a port such as 0 or 65536 gives "not connected" without a
    // connection attempt.
    const bool connected = validAddress && port >= 1 && port <= 65535 && service != nullptr && service->VhasTCPClient()
                           && service->VcheckTCPConnection (parameter->VgetIPAddress(), port);
    parameter->VsetTestStatus (connected ? statusConnected : statusNotConnected);
}
