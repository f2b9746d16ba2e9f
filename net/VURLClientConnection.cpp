/*
 * Fetches http and https URLs, either on the caller's thread or one after another on a background
 * thread, and keeps the latest parsed JSON of each kind for later queries. Both ways go through
 * vperform, which checks the URL, reads a body of known length and parses it. Background requests
 * wait in a map that vqueue fills and run empties; run stores the reply before it tells the
 * listeners. One lock guards the map, the flags, the stored replies and the pointer to the
 * background stream, and it is not held during a transfer.
 */
#include "net/VURLClientConnection.h"

#include "core/VUTF8.h"
#include "net/VListenerCalls.h"

VURLClientConnection::VURLClientConnection() : juce::Thread ("URL Connection Thread")
{
}

VURLClientConnection::~VURLClientConnection()
{
    {
        // Cancelling under the lock keeps the stream alive meanwhile, because vperform must take
        // the same lock to clear the pointer before its stream goes.
        const juce::ScopedLock sl (lock);
        stopRequested = true;
        deleting = true;
        if (currentBackground != nullptr)
            currentBackground->cancel();
    }
    // Outside the lock, since run needs it to finish.
    stopThread (10000);
}

bool VURLClientConnection::VisFetchableUrl (const juce::String& url)
{
    const auto lower = url.trim().toLowerCase();
    juce::String rest;
    if (lower.startsWith ("http://"))
        rest = lower.substring (7);
    else if (lower.startsWith ("https://"))
        rest = lower.substring (8);
    else
        return false;
    return rest.upToFirstOccurrenceOf ("/", false, false).isNotEmpty() && ! url.containsAnyOf ("\r\n");
}

namespace
{
/** Whether the JSON parser may be given the text: its arrays and objects nest no
    deeper than the limit (the parser recurses once per level), and no number has
    more than 18 digits before its fraction or 9 in its exponent (the parser adds
    them up in a 64-bit and a 32-bit integer, which would overflow), and a minus
    sign is followed by a digit (the parser adds up what follows it unchecked). Characters
    inside strings (in double or, as the parser also takes them, single quotes) do
    not count. */
bool urlConnectionIsParsable (const juce::String& text, int depthLimit)
{
    enum class Part { whole, fraction, exponent };
    int depth = 0, digits = 0;
    Part part = Part::whole;
    juce::juce_wchar previous = 0, quote = 0;
    bool escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            previous = c;
            continue;
        }
        if (c >= '0' && c <= '9')
        {
            // Digits of a fraction are not counted. The limits fit the integers: 18 nines stay
            // below 2^63, and 999999999 stays below 2^31.
            if (part != Part::fraction && ++digits > (part == Part::exponent ? 9 : 18))
                return false;
            previous = c;
            continue;
        }
        digits = 0;
        // After a minus sign the parser takes whatever comes next (past white space)
        // as the number's first digit, a bracket adding 43 to it: only a digit may.
        if (c == '-' && previous != 'e' && previous != 'E')
        {
            // A minus at the very end of the text is refused as well, because the terminating zero
            // is not a digit.
            auto next = p + 1;
            while (! next.isEmpty() && juce::CharacterFunctions::isWhitespace (*next))
                ++next;
            if (*next < '0' || *next > '9')
                return false;
        }
        // The sign in "1e-5" leaves the part at exponent, so the 5 counts against the limit of 9;
        // other characters, such as a comma, start again at whole.
        if (c == '.')
            part = Part::fraction;
        else if (c == 'e' || c == 'E')
            part = Part::exponent;
        else if (! ((c == '-' || c == '+') && (previous == 'e' || previous == 'E')))
            part = Part::whole;
        previous = c;

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            // With a limit of 2, "[[" passes and the third bracket of "[[[" is refused.
            if (++depth > depthLimit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // Unmatched closing brackets do not take the depth below zero, which would let later
            // text nest deeper than the limit.
            --depth;
        }
    }
    return true;
}
} // namespace

bool VURLClientConnection::VparseJsonReply (const juce::String& body, juce::var& result)
{
    // Cleared first, so a caller's old value does not survive a failed parse. Text that parses
    // without error but yields a void value also counts as a failure.
    result = juce::var();
    if (! urlConnectionIsParsable (body, maximumJsonDepth))
        return false;
    juce::var parsed;
    if (! juce::JSON::parse (body, parsed).wasOk() || parsed.isVoid())
        return false;
    result = std::move (parsed);
    return true;
}

//==============================================================================
juce::String VURLClientConnection::vperform (const Request& request, int timeoutMs, bool background, int& statusCode,
                                             bool& jsonValid, juce::var& json, bool& bodyRead)
{
    // A failure returns an empty string, and statusCode stays 0 if no connection was tried.
    // bodyRead separates "nothing was read" from "the body is not JSON": callers replace their
    // stored reply only when it is true.
    statusCode = 0;
    jsonValid = false;
    bodyRead = false;
    if (! VisFetchableUrl (request.url))
        return {};

    try
    {
        juce::URL url (request.url);
        if (! request.isGet)
            url = url.withPOSTData (request.postData);

        juce::WebInputStream stream (url, ! request.isGet);
        if (! request.isGet && request.method.isNotEmpty())
            stream.withCustomRequestCommand (request.method);
        if (request.headers.isNotEmpty())
            stream.withExtraHeaders (request.headers);
        // With 0, as the background thread passes, the stream keeps its own default time-out.
        if (timeoutMs > 0)
            stream.withConnectionTimeout (timeoutMs);

        // Either the destructor finds the stream here and cancels it, or this block finds deleting
        // set and gives up before connecting.
        if (background)
        {
            const juce::ScopedLock sl (lock);
            if (deleting)
                return {};
            currentBackground = &stream;
        }
        // Declared after the stream, so it is destroyed before it on every return or exception,
        // and the pointer does not outlive the stream. A synchronous call leaves the pointer
        // alone, as it may belong to a background transfer.
        struct Forget
        {
            VURLClientConnection& owner;
            bool active;
            ~Forget()
            {
                if (! active)
                    return;
                const juce::ScopedLock sl (owner.lock);
                owner.currentBackground = nullptr;
            }
        } forget { *this, background };

        const bool connected = stream.connect (nullptr);
        statusCode = stream.getStatusCode();
        if (! connected || stream.isError())
            return {};

        // A reply that does not announce its length is given up here, as is an empty or too long
        // one; the status code is still reported.
        const auto announced = stream.getTotalLength();
        if (announced <= 0 || announced > maximumBodyBytes)
            return {};

        juce::MemoryBlock bytes ((size_t) announced);
        const int count = stream.read (bytes.getData(), (int) announced);
        if (count <= 0)
            return {};

        const auto body = VUtility::VstringFromUTF8 (bytes.getData(), (size_t) count);
        bodyRead = true;
        jsonValid = VparseJsonReply (body, json);
        return body;
    }
    catch (...)
    {
        return {};
    }
}

// Blocks the caller until the transfer ends. A failed transfer keeps the previous synchronous
// reply, while a body that is not JSON replaces it with void.
juce::String VURLClientConnection::VsendGetRequest (const juce::String& url, int& statusCode, bool& jsonValid,
                                                    int timeoutMs)
{
    Request request;
    request.url = url;
    juce::var json;
    bool bodyRead = false;
    auto body = vperform (request, timeoutMs, false, statusCode, jsonValid, json, bodyRead);
    if (bodyRead)
    {
        const juce::ScopedLock sl (lock);
        synchronousReply = json;
    }
    return body;
}

juce::String VURLClientConnection::VsendRequest (const juce::String& url, const juce::String& method,
                                                 const juce::String& extraHeaders, const juce::String& postData,
                                                 int& statusCode, bool& jsonValid, int timeoutMs)
{
    // With an empty method the request goes out as the stream's default for posted data, POST.
    Request request { url, false, method, extraHeaders, postData };
    juce::var json;
    bool bodyRead = false;
    auto body = vperform (request, timeoutMs, false, statusCode, jsonValid, json, bodyRead);
    if (bodyRead)
    {
        const juce::ScopedLock sl (lock);
        synchronousReply = json;
    }
    return body;
}

//==============================================================================
bool VURLClientConnection::VsendBackgroundGetRequest (const juce::String& url)
{
    Request request;
    request.url = url;
    return vqueue (std::move (request));
}

bool VURLClientConnection::VsendBackgroundRequest (const juce::String& url, const juce::String& method,
                                                   const juce::String& extraHeaders, const juce::String& postData)
{
    return vqueue ({ url, false, method, extraHeaders, postData });
}

bool VURLClientConnection::vqueue (Request request)
{
    bool start = false;
    {
        const juce::ScopedLock sl (lock);
        if (deleting)
            return false;
        const auto key = request.url.hashCode64();
        // Only the URL makes the key: a waiting PUT makes a GET to the same URL return false,
        // whatever its headers or data.
        if (pending.count (key) != 0)
            return false;
        pending.emplace (key, std::move (request));
        // A new request also revokes an earlier VstopConnection, so requests left waiting then are
        // carried out too.
        stopRequested = false;
        // Set under the lock, so of two callers queueing at once only one starts the thread.
        if (! running)
        {
            running = true;
            start = true;
        }
    }

    // startThread does nothing while the old thread is still winding down, which would leave
    // `running` true with no thread to serve the queue.
    if (start)
    {
        // A thread that found nothing to do has cleared `running` as its last step;
        // it is gone at once.
        waitForThreadToExit (10000);
        startThread();
    }
    return true;
}

void VURLClientConnection::run()
{
    while (! threadShouldExit())
    {
        Request request;
        {
            const juce::ScopedLock sl (lock);
            // Checking the map and clearing `running` under one lock means a request added just
            // before is found here, and one added just after starts a new thread.
            if (stopRequested || pending.empty())
            {
                running = false;
                return;
            }
            // Taken in the order of the URL's hash, not of arrival.
            request = pending.begin()->second;
            // Removed before the transfer, so the same URL can be queued again while it is being
            // fetched.
            pending.erase (pending.begin());
        }

        int statusCode = 0;
        bool jsonValid = false;
        bool bodyRead = false;
        juce::var json;
        const auto body = vperform (request, 0, true, statusCode, jsonValid, json, bodyRead);
        if (bodyRead)
        {
            const juce::ScopedLock sl (lock);
            backgroundReply = json;
        }

        // Listeners are called on this thread, for failed requests too, with an empty body. The
        // lock is released and the reply stored by now, so a listener may query the background
        // JSON at once.
        const int ownHandle = handle.load();
        VUtility::VcallListenersNewestFirst (listeners, [&] (VURLConnectionListener& listener)
                                             { listener.VurlReplyHandler (ownHandle, request.url, request.isGet,
                                                                          statusCode, jsonValid, body); });
        // A pause between requests, which stopThread cuts short.
        wait (50);
    }

    const juce::ScopedLock sl (lock);
    running = false;
}

void VURLClientConnection::VstopConnection()
{
    // The request under way still finishes and is reported; waiting ones stay in the map until a
    // later vqueue starts the thread again.
    const juce::ScopedLock sl (lock);
    stopRequested = true;
}

int VURLClientConnection::VgetPendingCount() const
{
    const juce::ScopedLock sl (lock);
    // The request being carried out is no longer counted.
    return (int) pending.size();
}

bool VURLClientConnection::VisRunning() const
{
    const juce::ScopedLock sl (lock);
    // Stays true through the pause between requests, so it does not mean that a transfer is under
    // way.
    return running;
}

void VURLClientConnection::VaddURLConnectionListener (VURLConnectionListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VURLClientConnection::VremoveURLConnectionListener (VURLConnectionListener* listener, bool waitForCalls)
{
    VUtility::VremoveListener (listeners, listener, waitForCalls);
}

//==============================================================================
juce::var VURLClientConnection::vchooseReply (bool background) const
{
    // The copy shares its objects with the stored reply by reference count, so it stays valid when
    // a newer reply takes that place.
    const juce::ScopedLock sl (lock);
    return background ? backgroundReply : synchronousReply;
}

namespace
{
/** The first element of the array held by the named property, or void. */
juce::var urlConnectionFirstElement (const juce::var& reply, const juce::String& propertyName)
{
    // For {"name":["a","b"]} the property "name" gives "a"; for {"name":"a"} it gives void, as the
    // value is not an array.
    auto* object = reply.getDynamicObject();
    if (object == nullptr || ! object->hasProperty (propertyName))
        return {};
    const auto& value = object->getProperty (propertyName);
    const auto* array = value.getArray();
    if (array == nullptr || array->isEmpty())
        return {};
    return array->getReference (0);
}
} // namespace

bool VURLClientConnection::VjsonGetString (const juce::String& propertyName, bool useBackground,
                                           juce::String& value) const
{
    // True selects the background reply here, but the synchronous one in VjsonGetInteger and
    // VjsonGetDouble.
    const auto first = urlConnectionFirstElement (vchooseReply (useBackground), propertyName);
    if (! first.isString())
    {
        value.clear();
        return false;
    }
    value = first.toString();
    return true;
}

bool VURLClientConnection::VjsonGetInteger (const juce::String& propertyName, bool useSynchronous,
                                            juce::int64& value) const
{
    const auto first = urlConnectionFirstElement (vchooseReply (! useSynchronous), propertyName);
    // No conversion takes place: 5 is accepted, while 5.5, "5" and true set the value to 0 and
    // return false.
    if (! first.isInt() && ! first.isInt64())
    {
        value = 0;
        return false;
    }
    value = (juce::int64) first;
    return true;
}

bool VURLClientConnection::VjsonGetDouble (const juce::String& propertyName, bool useSynchronous, double& value) const
{
    const auto first = urlConnectionFirstElement (vchooseReply (! useSynchronous), propertyName);
    // A number written without fraction or exponent is parsed as an integer, so 3 fails here and
    // 3.5 passes.
    if (! first.isDouble())
    {
        value = 0;
        return false;
    }
    value = (double) first;
    return true;
}

bool VURLClientConnection::VgetJsonReply (bool background, juce::var& value) const
{
    // The result is true whatever is stored, so a caller has to test the value itself for void.
    value = vchooseReply (background);
    return true;
}
