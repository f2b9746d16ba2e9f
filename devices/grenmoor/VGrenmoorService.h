#pragma once

#include "devices/values/VGrenmoorDSPServiceInterface.h"
#include "devices/grenmoor/VGrenmoorDeviceServiceListener.h"
#include "devices/frame/VIdleServiceThread.h"
#include "devices/frame/VServiceInstance.h"
#include "net/VURLConnectionListener.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <map>
#include <memory>

class VURLClientConnection;

/**
    The service that reaches the devices of the processor platform over HTTP
    ("Grenmoor Network Service"): value reads (GET of a control path, the first
    element of the JSON array that comes back), value writes (PUT of "[" + value +
    "]") and the control list ("/dspmodctrllist/0"), every request with
    "Content-Type: application/json" on port 8000 of the device's IPv4 address.

    Together with the platform proxy manager it is what the platform value proxies
    use (`VGrenmoorDSPServiceInterface`): reads and writes here, the device look-ups
    handed on to `VGrenmoorDeviceProxyManager`. The application installs it in
    `VDSPServices`; its thread (an idle loop) is never started.

    Owns its URL client, created when the service is first used; the platform proxy
    manager joins the device listeners at that moment. `VrequestDeviceCheck` asks a
    device at a known address for its control list in the background; its answer
    (status 200) tells the device listeners that the device is there. Answers are
    matched by the device's address in a table of pending checks.

    Requests run on the caller's thread (proxy workers) and never take the service's
    lock across the network; a device that does not answer fails the request after
    the request time-out. Paths are sent with every character outside the unreserved
    set and "/" percent-encoded, so names read from a device or a project file cannot
    change what is asked for. Safe from any thread; the port and time-out are set
    before use (tests move them to a loopback peer).
*/
class VGrenmoorService : public VIdleServiceThread,
                         public VURLConnectionListener,
                         public VGrenmoorDSPServiceInterface,
                         public VServiceInstance<VGrenmoorService>
{
public:
    static constexpr int defaultPort = 8000;
    static constexpr int defaultRequestTimeoutMs = 5000;
    static constexpr const char* controlListPath = "/dspmodctrllist/0";
    static constexpr const char* jsonHeader = "Content-Type: application/json";

    VGrenmoorService();
    ~VGrenmoorService() override;

    /** The device port (8000; tests use a loopback peer's). */
    void VsetPort (int port) noexcept                   { devicePort = port; }
    int VgetPort() const noexcept                       { return devicePort.load(); }
    /** Bounds the connect and a stalled transfer of every request. */
    void VsetRequestTimeout (int milliseconds) noexcept { requestTimeoutMs = milliseconds; }

    //==============================================================================
    /** GET of the control path: the first element of the JSON array as text (a
        number in its shortest exact form, a boolean as 1 or 0). False for another
        identity than a platform one, no answer, a status other than 200 or a body
        that is no such array. */
    bool VreadDSPValue (VDeviceID* device, const juce::String& controlPath, juce::String& value) override;
    /** The same; `httpStatus` is the device's answer (0: none). */
    bool VreadDSPValue (VDeviceID* device, const juce::String& controlPath, juce::String& value, int& httpStatus);
    /** PUT of "[" + value + "]" to the control path; true when the device answered
        with a 2xx status. */
    bool VwriteDSPValue (VDeviceID* device, const juce::String& controlPath, int32_t value) override;
    /** GET of "/dspmodctrllist/0": true for status 200 with a JSON body, which is
        returned as text and parsed. */
    bool VreadModuleControlList (VDeviceID* device, juce::String& body, juce::var& json);

    /** The platform proxy manager's identity of the device, or null. */
    VDeviceID* VgetDeviceIdentity (uint64_t deviceKey) override;
    /** The platform proxy manager's online flag of the device; false without proxy. */
    bool VfindDeviceOnline (uint64_t deviceKey, bool& online) override;

    //==============================================================================
    /** Asks the device at the address (dotted IPv4 text) for its control list in the
        background, remembering the device ID and the text under the address; the
        device listeners hear of the answer. False for an address that is not one, or
        when the URL client refuses the request. */
    bool VrequestDeviceCheck (uint64_t deviceID, const juce::String& ipAddress, const juce::String& text);
    /** Checks still waiting for their answer. */
    int VgetPendingCheckCount() const;

    void VaddDeviceServiceListener (VGrenmoorDeviceServiceListener* listener);
    void VremoveDeviceServiceListener (VGrenmoorDeviceServiceListener* listener);
    bool VhasDeviceServiceListener (VGrenmoorDeviceServiceListener* listener) const;

    /** Clears the stop flag and starts the idle loop. */
    void VstartService();
    /** Ends the idle loop and the URL client (a request in hand is cancelled); the
        next use creates a new client. */
    void VstopService();
    /** Whether the URL client exists (the service was used). */
    bool VhasClient() const;

    //==============================================================================
    /** A background check finished (logged as "VGrenmoorService::VURLCompleted"). */
    void VurlReplyHandler (int handle, const juce::String& url, bool isGetRequest, int statusCode, bool jsonValid,
                           const juce::String& body) override;
    void VcurlReplyHandler (int, int, const juce::String&) override {}

    //==============================================================================
    /** The value text of a read reply; false when the body is not a JSON array whose
        first element is a number or a boolean. */
    static bool VparseValueReply (const juce::String& body, juce::String& value);
    /** The path as sent: unreserved characters and "/" stay, every other byte of its
        UTF-8 form is percent-encoded. */
    static juce::String VencodePath (const juce::String& path);

private:
    /** The client, created (and the platform proxy manager registered) on first use;
        shared, so that a stop while a request runs leaves that request its client. */
    std::shared_ptr<VURLClientConnection> vclient();
    /** "http://<address>:<port>" + encoded path; empty for another identity than a
        platform one or an address 0.0.0.0. */
    juce::String vdeviceUrl (VDeviceID* device, const juce::String& path) const;
    /** One request to a device's path; false (with `notADeviceText` logged) when the
        device has no address to send to, else true with the reply and its status. */
    bool vsendDeviceRequest (VDeviceID* device, const juce::String& path, const char* method,
                             const juce::String& content, const char* notADeviceText, int& status, bool& jsonValid,
                             juce::String& reply);
    juce::String vurlFor (const juce::String& ipText, const juce::String& path) const;

    std::atomic<int> devicePort { defaultPort };
    std::atomic<int> requestTimeoutMs { defaultRequestTimeoutMs };

    mutable juce::CriticalSection clientLock;
    std::shared_ptr<VURLClientConnection> client;

    juce::Array<VGrenmoorDeviceServiceListener*, juce::CriticalSection> deviceListeners;

    mutable juce::CriticalSection pendingLock;
    std::map<uint32_t, uint64_t> pendingDevices; ///< address (first octet highest) -> device ID
    std::map<uint32_t, juce::String> pendingTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorService)
};
