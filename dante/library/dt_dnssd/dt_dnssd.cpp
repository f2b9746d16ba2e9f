/*
 * Keeps the book on DNS-SD operations and turns their replies into typed values. A handler ties a
 * service reference and its socket to the callbacks that want to hear of it: an unshared handler
 * holds one callback in itself, a shared one has its callbacks in chunked chains owned by the
 * context. Handlers point back to their context, so they have to be ended before it is deleted.
 * TXT records take two paths: the arc and cmc parsers visit each distinct key and flag the fields
 * they could read, while the ziz parser looks up its required keys by name and fails as a whole
 * when one is missing or malformed.
 */
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include "dante/library/aud/aud_diag_log.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_id.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // ------------------------------------------------------------------------------
    // Completion chains

    /** The chain a handler's entries live in: one per kind of shared operation. */
    dt_dnssd_chunk** dtDnssdChain (dt_dnssd_handler* handler)
    {
        // Only registration picks a chain this way. Look-up, removal and running walk both chains,
        // so an entry is still found when the handler gained or lost its reference after
        // registering.
        return &handler->context->chains[handler->ref != nullptr ? 0 : 1];
    }

    // Finds an entry by handler, callback and data together, so one callback may be registered
    // several times with different data. A null callback marks a free slot and therefore never
    // matches.
    dt_dnssd_node* dtDnssdFindNode (dt_dnssd_context* context, const dt_dnssd_handler* handler,
                                    dt_dnssd_completion callback, void* data)
    {
        for (dt_dnssd_chunk* chain : context->chains)
            for (dt_dnssd_chunk* chunk = chain; chunk != nullptr; chunk = chunk->next)
                for (dt_dnssd_node& node : chunk->nodes)
                    if (node.handler == handler && node.callback == callback && node.context == data && callback != nullptr)
                        return &node;
        return nullptr;
    }

    // ------------------------------------------------------------------------------
    // TXT values

    bool dtDnssdVersion (const char* value, aud_version* out)
    {
        // An empty value is a valid answer meaning version zero; the parsers then count the key as
        // present.
        if (value[0] == 0)
        {
            *out = aud_version {};
            return true;
        }
        // Parsed into a local first, so a text that does not convert leaves the caller's field as
        // it was.
        aud_version version {};
        if (! aud_version_from_text (value, &version))
            return false;
        *out = version;
        return true;
    }

    /** strtoul with the checks the keys need: RANGE, NODATA or success. */
    aud_error dtDnssdNumber (const char* value, int base, unsigned long limit, uint32_t* out)
    {
        // strtoul sets errno on failure but never clears it, so a stale ERANGE from an earlier
        // call would otherwise be taken for this one.
        errno = 0;
        char* end = nullptr;
        const unsigned long number = std::strtoul (value, &end, base);
        const bool converted = end != value;
        // With the limit 0xFFFF, "65535" passes and "70000" is a range error.
        if (errno == ERANGE || number > limit)
            return AUD_ERR_RANGE;
        // Zero is ambiguous: "0" converts and succeeds, while "abc" leaves `end` at the start of
        // the value and gives NODATA. Text after the digits is ignored, so "12ab" is 12.
        if (number == 0 && (errno != 0 || ! converted))
            return AUD_ERR_NODATA;
        *out = (uint32_t) number;
        return AUD_SUCCESS;
    }

    // `out` must have room for DT_DNSSD_TXT_TEXT_SIZE bytes, since that size is assumed here and
    // not passed in.
    void dtDnssdText (char* out, const char* value)
    {
        aud_strlcpy (out, value, DT_DNSSD_TXT_TEXT_SIZE);
    }

    // Reads an eight-byte identifier written as text. An empty value gives eight zero bytes and
    // counts as success. The converter reports success as 1, unlike the hexadecimal one below,
    // which answers AUD_SUCCESS; the two tests are not interchangeable.
    bool dtDnssdId64 (uint8_t* out, const char* value)
    {
        if (value[0] == 0)
        {
            std::memset (out, 0, 8);
            return true;
        }
        return aud_id64_from_text (out, value) == 1;
    }

    // The same contract as dtDnssdId64 for an identifier written in hexadecimal digits: empty
    // means all zero, and false means the key is not flagged.
    bool dtDnssdHexId (uint8_t* out, const char* value)
    {
        if (value[0] == 0)
        {
            std::memset (out, 0, 8);
            return true;
        }
        return aud_id64_from_hex (out, value) == AUD_SUCCESS;
    }

    /** A dotted IPv4 address whose every part is at most 255. */
    bool dtDnssdDotted (const char* value, uint32_t* out)
    {
        unsigned parts[4] = {};
        char tail = 0;
        if (std::sscanf (value, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
            return false;
        for (unsigned p : parts)
            if (p > 255)
                return false;
        const uint8_t bytes[4] = { (uint8_t) parts[0], (uint8_t) parts[1], (uint8_t) parts[2], (uint8_t) parts[3] };
        std::memcpy (out, bytes, 4);
        return true;
    }

    /** Runs `take (key, value)` for every entry up to the first empty or malformed one. */
    template <typename Take>
    void dtDnssdEachEntry (const uint8_t* txt, size_t length, Take take)
    {
        // Keys are compared without regard to case and only the first entry of a key
        // counts (RFC 6763 section 6.4): each key reaches `take` once, in lower case.
        std::vector<std::string> seen;
        dt_dnssd_txt_iterator it;
        dt_dnssd_txt_begin (&it, txt, length);
        dt_dnssd_txt_entry entry;
        while (dt_dnssd_txt_next (&it, &entry) > 0)
        {
            const char* value = dt_dnssd_txt_value (&entry, nullptr);
            // Overwrites the '=' with a terminator, splitting the entry in place into key and
            // value; for an entry without '=' this is the terminator already there. Lowering the
            // case below stops at key_length, so the value keeps its own.
            entry.text[entry.key_length] = 0;
            for (size_t i = 0; i < entry.key_length; ++i)
                if (entry.text[i] >= 'A' && entry.text[i] <= 'Z')
                    entry.text[i] = (char) (entry.text[i] - 'A' + 'a');
            std::string key (entry.text, entry.key_length);
            if (std::find (seen.begin(), seen.end(), key) != seen.end())
                continue;
            // Remembered before `take` runs and whatever it makes of the value: after "id=" with
            // an unusable value, a later good "id=" entry is still skipped.
            seen.push_back (std::move (key));
            // A key without '=' arrives with an empty value, so `take` cannot tell "model" from
            // "model=".
            take (entry.text, value != nullptr ? value : "");
        }
    }

    /** The value of a key of a TXT record as a terminated text within `out`; false when
        missing. */
    bool dtDnssdZizValue (const uint8_t* txt, size_t length, const char* key, char* out, size_t size, size_t* valueLength)
    {
        uint8_t n = 0;
        // The look-up takes a 16-bit length. Without the clamp a length of 65536 would wrap to 0
        // and no key would be found.
        const uint8_t* value = dt_dns_txt_get_value_ptr ((uint16_t) (length > 0xFFFF ? 0xFFFF : length), txt, key, &n);
        if (value == nullptr)
            return false;
        // The value in the record has no terminator, so it is copied and ended here. `valueLength`
        // reports the full length even when the copy is cut: a 100-byte value in a 64-byte buffer
        // leaves 63 characters and a length of 100.
        const size_t copy = n < size - 1 ? n : size - 1;
        std::memcpy (out, value, copy);
        out[copy] = 0;
        *valueLength = n;
        return true;
    }
}

// ----------------------------------------------------------------------------------
// Context and handlers

dt_dnssd_context* dt_dnssd_context_new (aud_event_loop* loop, aud_log_t* log)
{
    // Zeroed memory is the valid empty state: no hosts and two empty chains.
    auto* context = static_cast<dt_dnssd_context*> (std::calloc (1, sizeof (dt_dnssd_context)));
    if (context != nullptr)
    {
        context->loop = loop;
        context->log = log;
    }
    return context;
}

// Releases the hosts and the chains, then the context itself. Null is accepted.
void dt_dnssd_context_delete (dt_dnssd_context* context)
{
    if (context == nullptr)
        return;
    while (context->hosts != nullptr)
    {
        dt_dnssd_host* host = context->hosts;
        // Forces the count to one so that this single release is the last, whoever else held the
        // host. The loop ends only because the release takes the host off context->hosts.
        host->references = 1;
        host->flags = 0;
        dt_dnssd_host_release (host);
    }
    // Iterates by reference so that the head in the context moves along and ends as null instead
    // of pointing to freed chunks.
    for (dt_dnssd_chunk*& chain : context->chains)
        while (chain != nullptr)
        {
            dt_dnssd_chunk* next = chain->next;
            std::free (chain);
            chain = next;
        }
    std::free (context);
}

// The reference goes to the service in use at this moment, so it must have been started by that
// same service. The operation's reply callback runs inside this call.
dt_dns_error dt_dnssd_process_result (dt_dns_ref ref)
{
    const dt_dns_service* service = dt_dns_service_get();
    return service->process_result (service->context, ref);
}

// Takes the handler's socket off the event loop; the reference and the callbacks stay. A shared
// handler, one without a socket and one whose context has no loop have nothing to remove and
// succeed.
aud_error dt_dnssd_remove_handler (dt_dnssd_handler* handler)
{
    if (handler == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (handler->shared || handler->socket < 0)
        return AUD_SUCCESS;
    if (handler->context == nullptr)
        return AUD_ERR_INVALIDSTATE;
    if (handler->context->loop == nullptr)
        return AUD_SUCCESS;
    const aud_error result = aud_socket_set_handler (handler->context->loop, handler->socket, AUD_SOCKET_LIST_READ, nullptr,
                                                     nullptr, AUD_HANDLER_MUST_EXIST);
    if (result != AUD_SUCCESS)
    {
        char text[AUD_ERROR_STRING_SIZE];
        aud_diag_log (AUD_DIAG_ERROR, "%s(%p): Failed to delete event for socket %d: %s (%d)", "dt_dnssd_remove_handler",
                      (void*) handler, handler->socket, aud_error_to_string (result, text), (int) result);
    }
    return result;
}

// Adds a callback to a handler and answers 0 on success. An unshared handler has a single place,
// so a second registration replaces the first; a shared one collects any number of entries.
int dt_dnssd_register_completion (dt_dnssd_handler* handler, dt_dnssd_completion callback, void* context)
{
    if (handler == nullptr || handler->context == nullptr)
        return DT_DNSSD_NOT_REGISTERED;
    if (! handler->shared)
    {
        handler->callback = callback;
        handler->callback_context = context;
        return 0;
    }
    // Registering the same callback and data again changes nothing, so it runs once per completion
    // and one unregister is enough.
    if (dtDnssdFindNode (handler->context, handler, callback, context) != nullptr)
        return 0;
    // `link` points to the pointer that leads to a chunk, so stopping at the end of the chain
    // leaves it on the very place where a new chunk must be hung, even when the chain is empty.
    dt_dnssd_chunk** link = dtDnssdChain (handler);
    for (; *link != nullptr; link = &(*link)->next)
        if ((*link)->count < DT_DNSSD_CHUNK_SIZE)
            break;
    if (*link == nullptr)
    {
        *link = static_cast<dt_dnssd_chunk*> (std::calloc (1, sizeof (dt_dnssd_chunk)));
        if (*link == nullptr)
            return DT_DNSSD_NO_MEMORY;
    }
    for (dt_dnssd_node& node : (*link)->nodes)
        if (node.callback == nullptr)
        {
            node = { callback, context, handler };
            ++(*link)->count;
            return 0;
        }
    return DT_DNSSD_NO_MEMORY;
}

// Removes one callback, or all of the handler's callbacks when both callback and data are null. An
// unshared handler drops its single callback whatever is passed.
int dt_dnssd_unregister_completion (dt_dnssd_handler* handler, dt_dnssd_completion callback, void* context)
{
    if (handler == nullptr || handler->context == nullptr)
        return DT_DNSSD_NOT_REGISTERED;
    if (! handler->shared)
    {
        handler->callback = nullptr;
        handler->callback_context = nullptr;
        return 0;
    }
    const bool all = callback == nullptr && context == nullptr;
    bool found = false;
    for (dt_dnssd_chunk* chain : handler->context->chains)
        for (dt_dnssd_chunk* chunk = chain; chunk != nullptr; chunk = chunk->next)
            for (unsigned i = 0; i < DT_DNSSD_CHUNK_SIZE; ++i)
            {
                dt_dnssd_node& node = chunk->nodes[i];
                if (node.handler != handler || node.callback == nullptr
                    || (! all && (node.callback != callback || node.context != context)))
                    continue;
                if (all)
                    aud_diag_log (AUD_DIAG_DEBUG, "%s: %p at index %u, context %p", "clear_nodes_for_service",
                                  (void*) handler, i, node.context);
                // Clearing the slot makes it free for the next registration. The chunk stays in
                // the chain even when empty, which lets a callback unregister while
                // dt_dnssd_run_completions is walking the same chunks.
                node = dt_dnssd_node {};
                --chunk->count;
                found = true;
            }
    // Removing everything succeeds even when there was nothing, so a reset need not know whether
    // callbacks exist. Removing one particular entry that is absent is reported.
    return found || all ? 0 : DT_DNSSD_NOT_REGISTERED;
}

void dt_dnssd_run_completions (dt_dnssd_handler* handler)
{
    if (handler == nullptr)
        return;
    if (! handler->shared)
    {
        // Nothing reads the handler after this call, so the callback may end and free it.
        if (handler->callback != nullptr)
            handler->callback (handler, handler->callback_context);
        return;
    }
    // Callbacks may unregister themselves or others during the walk: cleared slots are skipped and
    // chunks are not freed. One registered meanwhile runs in this pass only if its slot lies
    // further on. The context itself must survive every callback.
    for (dt_dnssd_chunk* chain : handler->context->chains)
        for (dt_dnssd_chunk* chunk = chain; chunk != nullptr; chunk = chunk->next)
            for (dt_dnssd_node& node : chunk->nodes)
                if (node.handler == handler && node.callback != nullptr)
                    node.callback (handler, node.context);
}

// Ends the operation and returns the handler to its unused state, ready for another start with the
// same context. The steps need the old fields, so the structure is cleared last.
void dt_dnssd_handler_reset (dt_dnssd_handler* handler)
{
    if (handler == nullptr)
        return;
    if (handler->context != nullptr)
        dt_dnssd_unregister_completion (handler, nullptr, nullptr);
    // Must come before ref_end, which closes the socket: the loop would otherwise still be
    // watching a closed descriptor, whose number the system may hand out again.
    dt_dnssd_remove_handler (handler);
    if (handler->ref != nullptr)
    {
        const dt_dns_service* service = dt_dns_service_get();
        service->ref_end (service->context, handler->ref);
    }
    dt_dnssd_context* context = handler->context;
    *handler = dt_dnssd_handler {};
    handler->context = context;
    // Zero is a valid descriptor, so "no socket" has to be set as -1 after clearing.
    handler->socket = -1;
}

// Makes an idle handler, or null when memory runs out. The caller owns it and gives it back with
// dt_dnssd_stop_processing.
dt_dnssd_handler* dt_dnssd_handler_new (dt_dnssd_context* context)
{
    auto* handler = static_cast<dt_dnssd_handler*> (std::calloc (1, sizeof (dt_dnssd_handler)));
    if (handler != nullptr)
    {
        handler->context = context;
        handler->socket = -1;
    }
    return handler;
}

// Resets the handler and frees it; the pointer is dead afterwards.
void dt_dnssd_stop_processing (dt_dnssd_handler* handler)
{
    if (handler == nullptr)
    {
        aud_diag_log (AUD_DIAG_WARNING, "%s: null handle", "dt_dnssd_stop_processing");
        return;
    }
    dt_dnssd_handler_reset (handler);
    std::free (handler);
}

// ----------------------------------------------------------------------------------
// TXT records

void dt_dnssd_txt_begin (dt_dnssd_txt_iterator* iterator, const uint8_t* txt, size_t length)
{
    iterator->at = txt;
    // A null record counts as empty, whatever length came with it. The bytes are not copied, so
    // the record must outlive the walk.
    iterator->left = txt != nullptr ? length : 0;
}

// Copies the next entry out and answers its length, 0 at the end or DT_DNSSD_TXT_OVERRUN. On the
// last two the iterator does not move, so calling again gives the same answer.
int dt_dnssd_txt_next (dt_dnssd_txt_iterator* iterator, dt_dnssd_txt_entry* entry)
{
    if (iterator == nullptr || entry == nullptr || iterator->left == 0)
        return 0;
    const size_t size = iterator->at[0];
    if (size == 0)
        return 0;
    // The length byte counts too: with 5 bytes left, an entry of size 4 just fits and one of size
    // 5 overruns.
    if (1 + size > iterator->left)
        return DT_DNSSD_TXT_OVERRUN;
    // The size comes from one byte, so with the terminator `text` needs room for up to 256 bytes.
    std::memcpy (entry->text, iterator->at + 1, size);
    entry->text[size] = 0;
    // The first '=' separates, so later ones belong to the value: "a=b=c" has the key "a" and the
    // value "b=c".
    const void* equals = std::memchr (entry->text, '=', size);
    entry->has_value = equals != nullptr;
    entry->key_length = equals != nullptr ? (size_t) (static_cast<const char*> (equals) - entry->text) : size;
    iterator->at += 1 + size;
    iterator->left -= 1 + size;
    return (int) size;
}

// The value points into the entry, so it is lost when the entry is reused for the next step. An
// entry without '=' gives null, one ending in '=' an empty text.
const char* dt_dnssd_txt_value (const dt_dnssd_txt_entry* entry, size_t* length)
{
    if (entry == nullptr || ! entry->has_value)
        return nullptr;
    const char* value = entry->text + entry->key_length + 1;
    if (length != nullptr)
        *length = std::strlen (value);
    return value;
}

aud_error dt_dnssd_parse_arc_txt (dt_dnssd_arc_txt* record, const uint8_t* txt, size_t length)
{
    if (record == nullptr || txt == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *record = dt_dnssd_arc_txt {};
    // A conversion that fails makes its condition false, no later branch matches the key and the
    // flag stays 0. One bad value thus costs only its own field, and success does not mean that
    // any key was found: callers must test `flags` before using a field.
    dtDnssdEachEntry (txt, length, [record] (const char* key, const char* value) {
        uint32_t flag = 0;
        if (std::strcmp (key, "arcp_vers") == 0 && dtDnssdVersion (value, &record->arcp_vers))
            flag = DT_DNSSD_ARC_ARCP_VERS;
        else if (std::strcmp (key, "arcp_min") == 0 && dtDnssdVersion (value, &record->arcp_min))
            flag = DT_DNSSD_ARC_ARCP_MIN;
        else if (std::strcmp (key, "router_vers") == 0 && dtDnssdVersion (value, &record->router_vers))
            flag = DT_DNSSD_ARC_ROUTER_VERS;
        else if (std::strcmp (key, "router_info") == 0)
        {
            dtDnssdText (record->router_info, value);
            flag = DT_DNSSD_ARC_ROUTER_INFO;
        }
        else if (std::strcmp (key, "mf") == 0 && dtDnssdId64 (record->mf, value))
            flag = DT_DNSSD_ARC_MF;
        else if (std::strcmp (key, "model") == 0 && dtDnssdId64 (record->model, value))
            flag = DT_DNSSD_ARC_MODEL;
        else if (std::strcmp (key, "router_debug") == 0)
        {
            dtDnssdText (record->router_debug, value);
            flag = DT_DNSSD_ARC_ROUTER_DEBUG;
        }
        record->flags |= flag;
    });
    return AUD_SUCCESS;
}

aud_error dt_dnssd_parse_cmc_txt (dt_dnssd_cmc_txt* record, const uint8_t* txt, size_t length)
{
    if (record == nullptr || txt == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *record = dt_dnssd_cmc_txt {};
    // Works as in the arc parser, but the number formats differ by key: "process" is decimal and
    // "channels" hexadecimal, so "10" means 10 in the first and 16 in the second.
    dtDnssdEachEntry (txt, length, [record] (const char* key, const char* value) {
        uint32_t flag = 0;
        uint32_t number = 0;
        if (std::strcmp (key, "cmcp_vers") == 0 && dtDnssdVersion (value, &record->cmcp_vers))
            flag = DT_DNSSD_CMC_CMCP_VERS;
        else if (std::strcmp (key, "cmcp_min") == 0 && dtDnssdVersion (value, &record->cmcp_min))
            flag = DT_DNSSD_CMC_CMCP_MIN;
        else if (std::strcmp (key, "id") == 0 && dtDnssdHexId (record->id, value))
            flag = DT_DNSSD_CMC_ID;
        else if (std::strcmp (key, "process") == 0 && dtDnssdNumber (value, 10, 0xFFFF, &number) == AUD_SUCCESS)
        {
            // The limit of 0xFFFF above guarantees that the cast loses nothing.
            record->process = (uint16_t) number;
            flag = DT_DNSSD_CMC_PROCESS;
        }
        else if (std::strcmp (key, "vid") == 0 && dtDnssdId64 (record->vid, value))
            flag = DT_DNSSD_CMC_VID;
        else if (std::strcmp (key, "vba") == 0 && dtDnssdDotted (value, &record->vba))
            flag = DT_DNSSD_CMC_VBA;
        else if (std::strcmp (key, "mf") == 0 && dtDnssdId64 (record->mf, value))
            flag = DT_DNSSD_CMC_MF;
        else if (std::strcmp (key, "model") == 0 && dtDnssdId64 (record->model, value))
            flag = DT_DNSSD_CMC_MODEL;
        else if (std::strcmp (key, "server_vers") == 0 && dtDnssdVersion (value, &record->server_vers))
            flag = DT_DNSSD_CMC_SERVER_VERS;
        else if (std::strcmp (key, "channels") == 0 && dtDnssdNumber (value, 16, 0xFFFFFFFFul, &number) == AUD_SUCCESS)
        {
            record->channels = number;
            flag = DT_DNSSD_CMC_CHANNELS;
        }
        record->flags |= flag;
    });
    return AUD_SUCCESS;
}

aud_error parse_ziz_txt_record (aud_log_t* log, const char* device_name, const uint8_t* txt, size_t length,
                                dt_dnssd_instance_id* instance, aud_version* minimum, aud_version* current)
{
    static const char* const function = "parse_ziz_txt_record";
    const char* name = device_name != nullptr ? device_name : "";
    if (txt == nullptr || instance == nullptr || minimum == nullptr || current == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    char value[64];
    size_t valueLength = 0;

    // The identifier is converted from the value alone: a value too short for eight
    // bytes is refused rather than read beyond.
    if (! dtDnssdZizValue (txt, length, "id", value, sizeof (value), &valueLength) || valueLength == 0)
    {
        aud_log (log, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'id' field missing or empty for via device \"%s\"\n",
                 function, name);
        return AUD_ERR_INVALIDDATA;
    }
    uint8_t id[8] = {};
    // Eight bytes take sixteen hexadecimal digits. The length test refuses short values before
    // conversion, and the count returned refuses those that yield fewer than eight bytes.
    if (valueLength < 16 || aud_hex_to_bytes (value, id, 8) < 8)
    {
        aud_log (log, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'id' field has insufficient data for via device \"%s\"\n",
                 function, name);
        return AUD_ERR_INVALIDDATA;
    }
    if (! dtDnssdZizValue (txt, length, "process", value, sizeof (value), &valueLength) || valueLength == 0)
    {
        aud_log (log, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'process' field missing or empty for via device \"%s\"\n",
                 function, name);
        return AUD_ERR_INVALIDDATA;
    }
    const uint32_t process = (uint32_t) std::strtoul (value, nullptr, 10);
    aud_version versions[2] {};
    const char* const keys[2] = { "vers_min", "vers_curr" };
    const char* const missing[2] = {
        "%s: Resolve Error: txt record 'vers_min' field missing or empty for via device \"%s\"\n",
        "%s: Resolve Error: txt record 'vcp_curr' field missing or empty for via device \"%s\"\n" };
    const char* const invalid[2] = { "%s: Resolve Error: txt record 'vers_min' has invalid data for via device \"%s\"\n",
                                     "%s: Resolve Error: txt record 'vcp_curr' has invalid data for via device \"%s\"\n" };
    // The first round reads the minimum version and the second the current one; keys, messages and
    // results share the index. "4.2.1" becomes 4, 2 and 1, while "4.2" converts only two numbers
    // and is refused.
    for (int i = 0; i < 2; ++i)
    {
        if (! dtDnssdZizValue (txt, length, keys[i], value, sizeof (value), &valueLength) || valueLength == 0)
        {
            aud_log (log, AUD_LOG_ERROR, missing[i], function, name);
            return AUD_ERR_INVALIDDATA;
        }
        unsigned a = 0, b = 0, c = 0;
        if (std::sscanf (value, "%u.%u.%u", &a, &b, &c) != 3)
        {
            aud_log (log, AUD_LOG_ERROR, invalid[i], function, name);
            return AUD_ERR_INVALIDDATA;
        }
        versions[i] = { (uint8_t) a, (uint8_t) b, (uint16_t) c };
    }
    // The results are written only here, after every field has passed, so on an error the caller's
    // values are untouched.
    std::memcpy (instance->id, id, 8);
    instance->process = process;
    *minimum = versions[0];
    *current = versions[1];
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// A single host-address query

void ghbn_query_reply (dt_dns_ref, uint32_t, uint32_t, dt_dns_error error, const char*, uint16_t, uint16_t,
                       uint16_t rdlength, const void* rdata, uint32_t, void* context)
{
    // The context is the query that waits for the answer; this reply records the outcome in it and
    // leaves ending the operation to others.
    auto* query = static_cast<dt_dnssd_ghbn_query*> (context);
    if (query == nullptr)
        return;
    if (error != DT_DNS_OK)
    {
        aud_diag_log (AUD_DIAG_ERROR, "%s: MDNS error: %d", "ghbn_query_reply", (int) error);
        // Only a service error is stored. A reply of the wrong length also sets the failed state
        // but leaves `error` alone, which tells the two apart.
        query->error = error;
        query->state = DT_DNSSD_QUERY_FAILED;
        return;
    }
    // The length must match what the query expects and also fit the buffer, since `expected` alone
    // does not bound the copy. An A record has 4 bytes.
    if (rdata != nullptr && rdlength == query->expected && rdlength <= sizeof (query->data))
    {
        std::memcpy (query->data, rdata, rdlength);
        query->state = DT_DNSSD_QUERY_DONE;
        return;
    }
    aud_diag_log (AUD_DIAG_ERROR, "%s: bad rdata length %u (expected %u)", "ghbn_query_reply", (unsigned) rdlength,
                  (unsigned) query->expected);
    query->state = DT_DNSSD_QUERY_FAILED;
}
