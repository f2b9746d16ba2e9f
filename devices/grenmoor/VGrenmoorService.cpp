/*
 * Sends HTTP requests to platform devices and turns their JSON answers into values. Reads and
 * writes pass through vsendDeviceRequest, which builds the URL, fetches the client and waits for
 * the reply on the caller's thread. Address checks go another way: VrequestDeviceCheck files the
 * device ID and text under the address and sends in the background, then VurlReplyHandler takes
 * the entry out and tells the listeners. The client and the pending tables have separate locks,
 * and neither is held while a request is sent.
 */
#include "devices/grenmoor/VGrenmoorService.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "devices/grenmoor/VGrenmoorDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "net/VListenerCalls.h"
#include "net/VURLClientConnection.h"

#include <vector>

VGrenmoorService::VGrenmoorService() : VIdleServiceThread ("Grenmoor Network Service", 1000)
{
}

VGrenmoorService::~VGrenmoorService()
{
    // The client holds this object as its listener, so it is detached and its thread stopped
    // before the members go.
    VstopService();
}

//==============================================================================
std::shared_ptr<VURLClientConnection> VGrenmoorService::vclient()
{
    std::shared_ptr<VURLClientConnection> result;
    {
        const juce::ScopedLock sl (clientLock);
        // Tested and created under one lock, so two threads making the first request get the same
        // client.
        if (client == nullptr)
        {
            client = std::make_shared<VURLClientConnection>();
            client->VaddURLConnectionListener (this);
        }
        result = client;
    }
    // The platform proxy manager hears of the devices this service finds from its
    // first use on (a manager made since, after a deletion, joins on the next use).
    auto* manager = VGrenmoorDeviceProxyManager::VgetInstance();
    // Only a manager that works with this very service joins; a second service object would
    // otherwise report its devices to a manager bound to another one. This runs on each use,
    // outside clientLock.
    if (&manager->VgetService() == this)
        VaddDeviceServiceListener (manager);
    return result;
}

bool VGrenmoorService::VhasClient() const
{
    const juce::ScopedLock sl (clientLock);
    return client != nullptr;
}

void VGrenmoorService::VstartService()
{
    vstartIdling();
}

void VGrenmoorService::VstopService()
{
    vstopIdling();
    std::shared_ptr<VURLClientConnection> stopped;
    {
        const juce::ScopedLock sl (clientLock);
        // Moving the pointer out lets the slow shutdown below, up to ten seconds for the thread,
        // run without the lock. It also empties the member, so a second stop does nothing here and
        // the next vclient() creates a new client.
        stopped = std::move (client);
    }
    if (stopped != nullptr)
    {
        stopped->VremoveURLConnectionListener (this);
        stopped->VstopConnection();
        stopped->stopThread (10000);
    }
    // A request still running on another thread keeps the client until it returns.
}

//==============================================================================
juce::String VGrenmoorService::VencodePath (const juce::String& path)
{
    // The path must come in unencoded, since "%" itself becomes "%25". For example "/a b.c" is
    // sent as "/a%20b.c", and "/../x" as "/%2E%2E/x".
    juce::String encoded;
    const char* utf8 = path.toRawUTF8();
    for (size_t i = 0; utf8[i] != 0; ++i)
    {
        const auto c = (unsigned char) utf8[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '_' || c == '~' || c == '/';
        // A dot stays inside a name, but a whole "." or ".." segment would move the
        // request elsewhere on the device.
        const bool dot = c == '.';
        if (plain)
        {
            encoded << (char) c;
        }
        else if (dot)
        {
            const bool segmentStart = i == 0 || utf8[i - 1] == '/';
            // Catches "." and the first dot of ".." as a whole segment. The byte at i + 2 is read
            // only when the one at i + 1 is a dot, so the look-ahead never passes the terminating
            // zero.
            const bool dotSegment = segmentStart
                                    && (utf8[i + 1] == 0 || utf8[i + 1] == '/'
                                        || (utf8[i + 1] == '.' && (utf8[i + 2] == 0 || utf8[i + 2] == '/')));
            // The second dot of ".." follows a dot and not a slash, so it needs its own test. A
            // name such as "..." meets neither test and stays as it is.
            const bool secondOfPair = i > 0 && utf8[i - 1] == '.' && (i == 1 || utf8[i - 2] == '/')
                                      && (utf8[i + 1] == 0 || utf8[i + 1] == '/');
            if (dotSegment || secondOfPair)
                encoded << "%2E";
            else
                encoded << '.';
        }
        else
        {
            // Works byte by byte, so a character of two UTF-8 bytes gives two groups: "ü" becomes
            // "%C3%BC". The padding keeps two digits for small values, as in "%0A".
            encoded << '%' << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        }
    }
    return encoded;
}

juce::String VGrenmoorService::vurlFor (const juce::String& ipText, const juce::String& path) const
{
    return "http://" + ipText + ":" + juce::String (devicePort.load()) + VencodePath (path);
}

juce::String VGrenmoorService::vdeviceUrl (VDeviceID* device, const juce::String& path) const
{
    // Only platform identities are served; the address is taken from its four bytes,
    // so the host part is always a plain dotted address.
    auto* platform = device != nullptr ? device->VasPlatformIdentity() : nullptr;
    if (platform == nullptr)
        return {};
    const auto address = VUtility::VgetIPAddressValue (platform->VgetIPAddress());
    if (address == 0)
        return {};
    return vurlFor (VUtility::VgetIPAddressString (address), path);
}

//==============================================================================
bool VGrenmoorService::VparseValueReply (const juce::String& body, juce::String& value)
{
    juce::var json;
    if (! VURLClientConnection::VparseJsonReply (body, json))
        return false;
    const auto* array = json.getArray();
    if (array == nullptr || array->isEmpty())
        return false;
    const auto& first = array->getReference (0);
    // A JUCE boolean is neither an int nor a double, so it is handled before the number test would
    // reject it. "[true, 5]" gives "1", while "[]" and a leading string fail.
    if (first.isBool())
    {
        value = (bool) first ? "1" : "0";
        return true;
    }
    if (! first.isInt() && ! first.isInt64() && ! first.isDouble())
        return false;
    // Whole numbers and fractions take one path as a double, which holds every 32-bit integer
    // exactly.
    value = VUtility::VconvertVarToString (2, juce::var ((double) first));
    return true;
}

bool VGrenmoorService::vsendDeviceRequest (VDeviceID* device, const juce::String& path, const char* method,
                                           const juce::String& content, const char* notADeviceText, int& status,
                                           bool& jsonValid, juce::String& reply)
{
    // The URL is checked before vclient() is called, so an unusable identity neither creates a
    // client nor sends anything. A true result only says that a request was made; the caller has
    // to judge the status.
    const auto url = vdeviceUrl (device, path);
    if (url.isEmpty())
    {
        VUtility::VlogMessageString (1, "VGrenmoorService->" + juce::String (notADeviceText));
        return false;
    }
    reply = vclient()->VsendRequest (url, method, jsonHeader, content, status, jsonValid, requestTimeoutMs.load());
    return true;
}

bool VGrenmoorService::VreadDSPValue (VDeviceID* device, const juce::String& controlPath, juce::String& value)
{
    int status = 0;
    return VreadDSPValue (device, controlPath, value, status);
}

bool VGrenmoorService::VreadDSPValue (VDeviceID* device, const juce::String& controlPath, juce::String& value,
                                      int& httpStatus)
{
    // Cleared first, so a device without a usable address reports 0 and not a status left over
    // from an earlier call.
    httpStatus = 0;
    bool jsonValid = false;
    juce::String body;
    if (! vsendDeviceRequest (device, controlPath, "GET", {}, "VreadDSPValue: Not a Grenmoor device. Read aborted!",
                              httpStatus, jsonValid, body)
        || httpStatus != 200 || ! jsonValid)
        return false;
    juce::String text;
    if (! VparseValueReply (body, text))
        return false;
    // Written only after every test has passed, so a failed read leaves the caller's value as it
    // was.
    value = text;
    return true;
}

bool VGrenmoorService::VwriteDSPValue (VDeviceID* device, const juce::String& controlPath, int32_t value)
{
    // The value travels as a JSON array of one element: -12 is sent as "[-12]". The reply body is
    // ignored, so an empty 204 counts as success.
    int status = 0;
    bool jsonValid = false;
    juce::String reply;
    // A write the device refused or never saw is a failed write.
    return vsendDeviceRequest (device, controlPath, "PUT", "[" + juce::String (value) + "]",
                               "VwriteDSPValue: Not a Grenmoor device. Write aborted!", status, jsonValid, reply)
           && status >= 200 && status < 300;
}

bool VGrenmoorService::VreadModuleControlList (VDeviceID* device, juce::String& body, juce::var& json)
{
    int status = 0;
    bool jsonValid = false;
    juce::String text;
    if (! vsendDeviceRequest (device, controlListPath, "GET", {},
                              "VreadModuleControlList: Not a Grenmoor device. Read aborted!", status, jsonValid, text)
        || status != 200)
        return false;
    juce::var parsed;
    if (! VURLClientConnection::VparseJsonReply (text, parsed))
        return false;
    // Both results are set together after the parse, so on failure the caller keeps its old text
    // and its old JSON.
    body = text;
    json = std::move (parsed);
    return true;
}

VDeviceID* VGrenmoorService::VgetDeviceIdentity (uint64_t deviceKey)
{
    return VGrenmoorDeviceProxyManager::VgetInstance()->VgetDeviceIdentity (deviceKey);
}

bool VGrenmoorService::VfindDeviceOnline (uint64_t deviceKey, bool& online)
{
    auto* manager = VGrenmoorDeviceProxyManager::VgetInstance();
    // Without a proxy for the key the manager returns before writing, so the online argument keeps
    // the caller's value.
    return manager->VfindDeviceOnline (deviceKey, online);
}

//==============================================================================
bool VGrenmoorService::VrequestDeviceCheck (uint64_t deviceID, const juce::String& ipAddress, const juce::String& text)
{
    uint32_t address = 0;
    if (! VUtility::VparseIPAddress (ipAddress, address) || address == 0)
    {
        // The text is cut to 64 characters, as the caller may pass something of any length.
        VUtility::VlogMessageString (1, "VGrenmoorService->VrequestDeviceCheck: Invalid IP address : " + ipAddress.substring (0, 64));
        return false;
    }
    {
        const juce::ScopedLock sl (pendingLock);
        pendingDevices[address] = deviceID;
        pendingTexts[address] = text;
    }
    if (vclient()->VsendBackgroundRequest (vurlFor (VUtility::VgetIPAddressString (address), controlListPath), "GET",
                                           jsonHeader, {}))
        return true;
    // The same address is being checked already; its answer serves this request too.
    return false;
}

int VGrenmoorService::VgetPendingCheckCount() const
{
    const juce::ScopedLock sl (pendingLock);
    return (int) pendingDevices.size();
}

void VGrenmoorService::VaddDeviceServiceListener (VGrenmoorDeviceServiceListener* listener)
{
    // Held as a plain pointer, so a listener has to be removed before it is deleted.
    VUtility::VaddListenerOnce (deviceListeners, listener);
}

void VGrenmoorService::VremoveDeviceServiceListener (VGrenmoorDeviceServiceListener* listener)
{
    VUtility::VremoveListener (deviceListeners, listener);
}

bool VGrenmoorService::VhasDeviceServiceListener (VGrenmoorDeviceServiceListener* listener) const
{
    return deviceListeners.contains (listener);
}

void VGrenmoorService::VurlReplyHandler (int, const juce::String& url, bool, int statusCode, bool,
                                         const juce::String&)
{
    // The address is the host part between "http://" and the port.
    const auto ipText = url.fromFirstOccurrenceOf ("http://", false, false).upToFirstOccurrenceOf (":", false, false);
    // The start value 0 is never a key in the table, as VrequestDeviceCheck turns that address
    // away.
    uint32_t address = 0;
    VUtility::VparseIPAddress (ipText, address);

    bool pending = false;
    uint64_t deviceID = 0;
    juce::String text;
    {
        // The entry is copied out and erased in one step, so one answer uses it up. The listeners
        // are called after the lock is released and may start a new check.
        const juce::ScopedLock sl (pendingLock);
        auto it = pendingDevices.find (address);
        pending = it != pendingDevices.end();
        if (pending)
        {
            deviceID = it->second;
            text = pendingTexts[address];
            // A failed check is over too: the table only holds checks in flight.
            pendingDevices.erase (it);
            pendingTexts.erase (address);
        }
    }

    // Tested after the entry is gone; listeners are not told of a failed check.
    if (statusCode != 200)
        return;
    if (! pending)
    {
        VUtility::VlogMessageString (1, "VGrenmoorService::VURLCompleted Detected unexpected IP address : " + ipText);
        return;
    }

    const auto id = (juce::int64) deviceID;
    // This first pass makes the device known, so that the status in the second pass finds a proxy.
    // The proxy manager ignores an empty text, and then no proxy is created. Gateway, mask and
    // DHCP flag are passed empty, since the reply is not read for them.
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VGrenmoorDeviceServiceListener& listener)
    {
        bool unknown = false;
        listener.VisDeviceUnknown (id, unknown);
        if (unknown)
            listener.VDeviceFound (id, text, ipText, {}, {}, false);
    });
    // The body is not evaluated here, so the state word is a constant 0.
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VGrenmoorDeviceServiceListener& listener)
                                         { listener.VDeviceStatusReceived (id, 0); });
}
