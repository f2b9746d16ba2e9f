/*
 * Moves files, netlists, presets and other blocks between the host and a device, and sends the
 * small requests that go with them. Data goes over by two routes: files are cut into pieces that
 * are acknowledged one by one, while a block such as the netlist or a preset travels whole under a
 * fixed target. The per-block methods are thin wrappers that choose a target, captions and log
 * text and leave the work to vloadBlock or vreadBlock. The shared helpers resolve the device to an
 * address, exchange messages through the transport and report progress to the sink under the
 * address's id. Failure is reported as a false return.
 */
#include "devices/marwen/VMarwenDeviceFiles.h"

#include "core/VLog.h"
#include "devices/marwen/VMarwenBinaryMessage.h"
#include "devices/marwen/VMarwenBinaryMessageStream.h"
#include "devices/marwen/VMarwenRequestTransport.h"
#include "devices/marwen/VMarwenServiceTexts.h"
#include "devices/marwen/VMarwenStringMessage.h"
#include "net/VMarwenNumericMessage.h"

#include <cstring>

namespace
{
// Captions of the file transfers.
constexpr int captionLoadingFile = 281;
constexpr int captionReadingFile = 282;

/** A block the device keeps under one target, with the captions of its load and of
    its read (0: the block does not go that way). */
struct DeviceBlock
{
    // Path sent to the device as the segment's target; for reads, the block in the reply is looked
    // up by this same text.
    const char* target;
    // vloadBlock takes 0 as "report no progress" and still sends the block.
    int loadingCaption;
    // vreadBlock reports its caption without testing for 0, so a block marked 0 here needs a real
    // caption before a read method is added for it.
    int readingCaption;
};

const DeviceBlock netlistBlock { "/Dev/Netlist", 257, 258 };
const DeviceBlock schematicBlock { "/Dev/Schematic", 259, 260 };
const DeviceBlock presetBlock { "/Dev/Preset/", 261, 262 };   ///< the target ends with the preset's number
// The loading caption comes first in the struct, so 489 is for loading and 488 for reading. In the
// three entries above, the loading caption is the lower number.
const DeviceBlock thirdPartyConfigBlock { "/Dev/3rdPartyConfig", 489, 488 };
const DeviceBlock currentValueBlock { "/Dev/CurrentValue", 0, 256 };
const DeviceBlock projectGroupBlock { "/Dev/GroupID", 697, 0 };
const DeviceBlock slotInfoBlock { "/Dev/SlotInfo", 832, 0 };

/** The target of one preset (index from 0). */
juce::String presetTarget (int presetIndex)
{
    // The device counts presets from 1: index 0 gives "/Dev/Preset/1". Callers check the index
    // first, since -1 would otherwise name "/Dev/Preset/0".
    return juce::String (presetBlock.target) + juce::String (presetIndex + 1);
}

/** "path[first end total]": one piece of a file. */
juce::String pieceTarget (const juce::String& path, juce::int64 first, juce::int64 end, juce::int64 total)
{
    // The end is exclusive. With a 10-byte file and pieces of 4 bytes, the targets would end in
    // "[0 4 10]", "[4 8 10]" and "[8 10 10]".
    return path + "[" + juce::String (first) + " " + juce::String (end) + " " + juce::String (total) + "]";
}

// Rounds up, so a remainder gets a piece of its own: 10 bytes in pieces of 4 would give 10 / 4 =
// 2, plus 1 for the 2 bytes left over. A size of 0 gives 0 pieces, and the transfer loops then do
// not run.
juce::int64 pieceCount (juce::int64 size)
{
    return size / VMarwenDeviceFiles::pieceSize + (size % VMarwenDeviceFiles::pieceSize != 0 ? 1 : 0);
}
} // namespace

// The methods call progress without testing it first, so the sink handed in must be callable. Its
// arguments are the address id, a start flag, an end flag, the caption and the fraction done from
// 0.0 to 1.0.
VMarwenDeviceFiles::VMarwenDeviceFiles (VMarwenRequestTransport& transportToUse, ProgressSink progressSink)
    : transport (transportToUse)
    , progress (std::move (progressSink))
{
}

// Sends a file piece by piece, waiting for each acknowledgement, and stops at the first piece that
// fails; earlier pieces have already gone out by then. Null data is accepted only with size 0, in
// which case nothing is sent and the result is true. The data must stay valid and unchanged until
// the call returns, because each segment is given a pointer into it.
bool VMarwenDeviceFiles::VloadDeviceFile (VDeviceID* device, const juce::String& path, const void* data, uint32_t size)
{
    VMarwenRequestTransport::Address address;
    if (! VMarwenRequestTransport::vgetAddress (device, address, {}) || (data == nullptr && size > 0))
        return false;

    const auto* bytes = static_cast<const uint8_t*> (data);
    const auto count = pieceCount (size);
    // Each piece is stuffed on its way into the socket, a chunk at a time; a repeated
    // attempt stuffs it again from its first byte.
    VMarwenBinaryMessageStream message (VMarwenMessage::commandUploadFile);

    progress (address.id, true, false, captionLoadingFile, 0.0);
    for (juce::int64 i = 0; i < count; ++i)
    {
        // The offsets are 64-bit, so first + pieceSize cannot wrap round when size is close to the
        // 32-bit limit.
        const auto first = i * pieceSize;
        // Cuts the last piece down to what is left of the file; all earlier pieces are exactly
        // pieceSize long.
        const auto end = juce::jmin ((juce::int64) size, first + pieceSize);
        message.VsetSegment (pieceTarget (path, first, end, size), bytes + first, (int) (end - first));
        juce::MemoryBlock reply;
        int replyLength = 0;
        // The next piece goes only once the device acknowledged this one.
        if (! message.VisValid() || ! transport.vtcpSendControlCommandAndGetReply (device, message, reply, replyLength))
        {
            VUtility::VlogMessage (1, "VMarwenService->VloadDeviceFile: Error sending message");
            return false;
        }
        // Counts finished pieces: a file of four pieces reports 0.25, 0.5, 0.75 and 1.0. The end
        // flag stays false even at 1.0, because the call after the loop closes the transfer.
        progress (address.id, false, false, captionLoadingFile, (double) (i + 1) / (double) count);
    }
    progress (address.id, false, true, captionLoadingFile, 1.0);
    return true;
}

// Fetches a file of known size by asking for each byte range in turn. The size must be the file's
// exact size, as it is sent in each target and fixes how long each piece has to be;
// VreadDeviceFileInfo can supply it. The buffer must hold size bytes. If a later piece fails, the
// result is false and the buffer keeps the pieces already copied.
bool VMarwenDeviceFiles::VreadDeviceFile (VDeviceID* device, const juce::String& path, void* buffer, uint32_t size)
{
    VMarwenBinaryMessage request, parsed;
    request.VinitializeMessage (VMarwenMessage::commandDownloadFile);

    VMarwenRequestTransport::Address address;
    if (! VMarwenRequestTransport::vgetAddress (device, address, "VreadDeviceFile") || (buffer == nullptr && size > 0))
        return false;

    auto* out = static_cast<uint8_t*> (buffer);
    const auto count = pieceCount (size);
    juce::MemoryBlock reply ((size_t) pieceSize);

    progress (address.id, true, false, captionReadingFile, 0.0);
    for (juce::int64 i = 0; i < count; ++i)
    {
        const auto first = i * pieceSize;
        const auto end = juce::jmin ((juce::int64) size, first + pieceSize);
        // The request object is reused, so it is started afresh for each piece before the new
        // range is added.
        request.VresetMessage (VMarwenMessage::commandDownloadFile);
        request.VaddSegment (VMarwenMessage::commandDownloadFile, pieceTarget (path, first, end, size), nullptr, 0);

        // The return value, not the size of the reply block, tells how many bytes arrived, so the
        // parser below is given that length.
        const int length = transport.vexchange (address, request, reply, VMarwenServiceTexts::writeError ("VreadDeviceFile"));
        if (length <= 0)
            return false;

        const uint8_t* piecePath = nullptr;
        const uint8_t* value = nullptr;
        int pathLength = 0, valueLength = 0;
        // Each piece must arrive whole: a short or long piece would shift the file.
        if (! parsed.VinterpretMessageBuffer (reply.getData(), length)
            || ! parsed.VinterpretNextSegment (piecePath, pathLength, value, valueLength) || value == nullptr
            || (juce::int64) valueLength != end - first)
        {
            VUtility::VlogMessage (1, "VMarwenService->VreadDeviceFile: Error reading back firmware data");
            return false;
        }
        // The length check above also bounds this copy: valueLength equals end - first, and end
        // never exceeds size.
        std::memcpy (out + first, value, (size_t) valueLength);
        progress (address.id, false, false, captionReadingFile, (double) (i + 1) / (double) count);
    }
    progress (address.id, false, true, captionReadingFile, 1.0);
    return true;
}

// Asks for a file's size and hash. Both outputs are cleared first, so a failed query leaves them
// at 0 and empty.
bool VMarwenDeviceFiles::VreadDeviceFileInfo (VDeviceID* device, const juce::String& path, int32_t& size, juce::String& hash)
{
    size = 0;
    hash = {};
    juce::MemoryBlock reply;
    VMarwenStringMessage parsed;
    if (! transport.vqueryString (device, VMarwenMessage::commandGetFileInfo, path, "VreadDeviceFileInfo", reply, parsed))
        return false;

    bool sizeFound = false, hashFound = false;
    if (VMarwenReplyReader::VreadFileInfo (parsed, size, hash, sizeFound, hashFound))
        return true;
    // Both fields arrived and the reader still refused them, which is logged as a size out of
    // range. The rejected size goes into the log before it is reset, so that the caller does not
    // receive it.
    if (sizeFound && hashFound)
    {
        VUtility::VlogMessageString (1, "VMarwenService->VreadDeviceFileInfo: File size out of range: " + juce::String (size));
        size = 0;
    }
    return false;
}

// The path is the segment's target; its value is a fixed "0". True means that the transport's
// send-and-reply call succeeded.
bool VMarwenDeviceFiles::VdeleteDeviceFile (VDeviceID* device, const juce::String& path)
{
    VMarwenRequestTransport::Address address;
    if (! VMarwenRequestTransport::vgetAddress (device, address, {}))
        return false;
    VMarwenStringMessage request;
    request.VinitializeMessage (VMarwenMessage::commandDeleteFile);
    request.VaddSegment (VMarwenMessage::commandDeleteFile, path, juce::String ("0"));
    juce::MemoryBlock reply;
    int replyLength = 0;
    if (transport.vtcpSendControlCommandAndGetReply (device, request, reply, replyLength))
        return true;
    VUtility::VlogMessage (1, "VMarwenService->VdeleteDeviceFile: Error sending file delete message");
    return false;
}

// Common path of the block loads: sends the data in one command, with one progress call before and
// one after. The address is resolved here for its id, which the progress calls need; the transport
// is given the device itself. If sending fails, the closing progress call is not made, so callers
// must go by the return value.
bool VMarwenDeviceFiles::vloadBlock (VDeviceID* device, int command, const juce::String& target, int caption,
                                 const void* data, int length)
{
    VMarwenRequestTransport::Address address;
    if (! VMarwenRequestTransport::vgetAddress (device, address, {}))
        return false;
    if (caption != 0)
        progress (address.id, true, false, caption, 0.0);
    if (! transport.VsendTCPBinaryCommand (device, command, target, data, length))
        return false;
    if (caption != 0)
        progress (address.id, false, true, caption, 1.0);
    return true;
}

bool VMarwenDeviceFiles::VloadDeviceNetlist (VDeviceID* device, const void* data, int length)
{
    return vloadBlock (device, VMarwenMessage::commandUpload, netlistBlock.target, netlistBlock.loadingCaption, data,
                       length);
}

bool VMarwenDeviceFiles::VloadDeviceSchematic (VDeviceID* device, const void* data, int length)
{
    return vloadBlock (device, VMarwenMessage::commandUpload, schematicBlock.target, schematicBlock.loadingCaption, data,
                       length);
}

bool VMarwenDeviceFiles::VloadDevice3rdPartyConfig (VDeviceID* device, const void* data, int length)
{
    return vloadBlock (device, VMarwenMessage::commandUpload, thirdPartyConfigBlock.target,
                       thirdPartyConfigBlock.loadingCaption, data, length);
}

bool VMarwenDeviceFiles::VloadDeviceSlotInfo (VDeviceID* device, const void* data, int length)
{
    return vloadBlock (device, VMarwenMessage::commandUpload, slotInfoBlock.target, slotInfoBlock.loadingCaption, data,
                       length);
}

// Accepts indexes from 0 to numPresets - 1 and refuses others before anything is sent or reported.
bool VMarwenDeviceFiles::VloadDevicePreset (VDeviceID* device, int presetIndex, const void* data, int length)
{
    if (presetIndex < 0 || presetIndex >= VMarwenReplyReader::numPresets)
    {
        VUtility::VlogMessageString (1, "VMarwenService->VloadDevicePreset: Invalid preset index " + juce::String (presetIndex));
        return false;
    }
    return vloadBlock (device, VMarwenMessage::commandUpload, presetTarget (presetIndex),
                       presetBlock.loadingCaption, data, length);
}

// Uses commandProjectGroup, where the other block loads use commandUpload.
bool VMarwenDeviceFiles::VloadDeviceProjectGroupList (VDeviceID* device, const void* data, int length)
{
    return vloadBlock (device, VMarwenMessage::commandProjectGroup, projectGroupBlock.target, projectGroupBlock.loadingCaption,
                       data, length);
}

// The caption 0 makes vloadBlock send this block without any progress reports.
bool VMarwenDeviceFiles::VsendAmpPowerTestData (VDeviceID* device, const void* data, int length)
{
    return vloadBlock (device, VMarwenMessage::commandUpload, "/CPU/TOVIL-AMP/PowerTest", 0, data, length);
}

// Common path of the block reads. On entry length is the buffer's capacity, and a larger block is
// refused rather than cut short: 500 bytes for a capacity of 400 fails. With currentValue set,
// length returns the number of bytes received; otherwise it is left alone, so a shorter block
// succeeds without the caller learning its length. The operation and readBackText arguments only
// supply log wording.
bool VMarwenDeviceFiles::vreadBlock (VDeviceID* device, const juce::String& target, int caption, void* buffer,
                                 uint32_t& length, bool currentValue, const char* operation, const char* readBackText)
{
    VMarwenBinaryMessage request;
    request.VinitializeMessage (VMarwenMessage::commandDownload);
    request.VaddSegment (VMarwenMessage::commandDownload, target, nullptr, 0);

    VMarwenRequestTransport::Address address;
    if (! VMarwenRequestTransport::vgetAddress (device, address, operation))
        return false;
    progress (address.id, true, false, caption, 0.0);

    // The expected block arrives in one reply: size the buffer for it at once.
    juce::MemoryBlock reply;
    // Applies only to lengths above replyBufferSize and up to maximumFileSize. For other lengths,
    // and for the current value, the block is handed to vexchange empty.
    if (! currentValue && length > (uint32_t) VMarwenServiceTexts::replyBufferSize && length <= (uint32_t) VMarwenReplyReader::maximumFileSize)
        reply.setSize ((size_t) length);
    const int replyLength = transport.vexchange (address, request, reply, VMarwenServiceTexts::writeError (operation));
    if (replyLength <= 0)
        return false;

    VMarwenBinaryMessage parsed;
    const uint8_t* value = nullptr;
    int valueLength = 0;
    // The order matters: the reply must parse before the block can be looked up, and valueLength
    // has a meaning only once the block is found. A failure here leaves both buffer and length
    // untouched.
    if (! parsed.VinterpretMessageBuffer (reply.getData(), replyLength)
        || ! VMarwenReplyReader::VreadBlock (parsed, target, value, valueLength) || (uint32_t) valueLength > length
        || buffer == nullptr)
    {
        VUtility::VlogMessage (1, readBackText);
        return false;
    }

    std::memcpy (buffer, value, (size_t) valueLength);
    if (currentValue)
        length = (uint32_t) valueLength;
    progress (address.id, false, true, caption, 1.0);
    return true;
}

// The capacity is passed on by reference but is this method's own copy, so the caller is not told
// how many bytes were read. The same holds for the schematic, third-party config and preset reads.
bool VMarwenDeviceFiles::VreadDeviceNetlist (VDeviceID* device, void* buffer, uint32_t capacity)
{
    return vreadBlock (device, netlistBlock.target, netlistBlock.readingCaption, buffer, capacity, false,
                       "VreadDeviceNetlist", "VMarwenService->VreadDeviceNetlist: Error reading back Netlist data");
}

bool VMarwenDeviceFiles::VreadDeviceSchematic (VDeviceID* device, void* buffer, uint32_t capacity)
{
    return vreadBlock (device, schematicBlock.target, schematicBlock.readingCaption, buffer, capacity, false,
                       "VreadDeviceSchematic", "VMarwenService->VreadDeviceSchematic: Error reading back Schematic data");
}

bool VMarwenDeviceFiles::VreadDevice3rdPartyConfig (VDeviceID* device, void* buffer, uint32_t capacity)
{
    return vreadBlock (device, thirdPartyConfigBlock.target, thirdPartyConfigBlock.readingCaption, buffer, capacity, false,
                       "VreadDevice3rdPartyConfig",
                       "VMarwenService->VreadDevice3rdPartyConfig: Error reading back 3rd party config data");
}

bool VMarwenDeviceFiles::VreadDevicePresetData (VDeviceID* device, int presetIndex, void* buffer, uint32_t capacity)
{
    if (presetIndex < 0 || presetIndex >= VMarwenReplyReader::numPresets)
    {
        VUtility::VlogMessageString (1, "VMarwenService->VreadDevicePresetData: Invalid preset index " + juce::String (presetIndex));
        return false;
    }
    return vreadBlock (device, presetTarget (presetIndex), presetBlock.readingCaption, buffer, capacity,
                       false, "VreadDevicePresetData", "VMarwenService->VreadDevicePresetData: Error reading back preset data");
}

// The one read that reports its size: length goes in as the capacity and comes back as the number
// of bytes copied. It changes only on success.
bool VMarwenDeviceFiles::VreadDeviceCurrentDSPValue (VDeviceID* device, void* buffer, uint32_t& length)
{
    return vreadBlock (device, currentValueBlock.target, currentValueBlock.readingCaption, buffer, length, true,
                       "VreadDeviceCurrentDSPValue",
                       "VMarwenService->VreadDeviceCurrentDSPValue: Error reading back current value data");
}

// Reads the list of presets. The directory is cleared first, so it is empty on each early return.
// False means that no reply was obtained; true with an empty directory means that the device
// answered without a usable list, so callers must not take true as proof that presets exist.
bool VMarwenDeviceFiles::VreadDevicePresetInfo (VDeviceID* device, VMarwenReplyReader::PresetDirectory& directory)
{
    directory.Vclear();
    static const juce::String target ("/Dev/PresetInfo");
    VMarwenBinaryMessage request;
    request.VinitializeMessage (VMarwenMessage::commandDownload);
    request.VaddSegment (VMarwenMessage::commandDownload, target, nullptr, 0);

    VMarwenRequestTransport::Address address;
    if (! VMarwenRequestTransport::vgetAddress (device, address, "VreadDevicePresetInfo"))
        return false;
    juce::MemoryBlock reply;
    const int length = transport.vexchange (address, request, reply, VMarwenServiceTexts::writeError ("VreadDevicePresetInfo"));
    if (length <= 0)
        return false;

    // A reply without a usable directory is a device without presets.
    VMarwenBinaryMessage parsed;
    const uint8_t* value = nullptr;
    int valueLength = 0;
    // A value shorter than one record cannot describe a preset and is not passed to the directory
    // reader.
    if (parsed.VinterpretMessageBuffer (reply.getData(), length)
        && VMarwenReplyReader::VreadBlock (parsed, target, value, valueLength)
        && valueLength >= VMarwenReplyReader::presetRecordSize)
        VMarwenReplyReader::VreadPresetDirectory (value, valueLength, directory);
    return true;
}

// Puts all the numbers into one message, one segment each under the same path, so a single
// exchange covers the whole list. The numbers go out as given, without the +1 that presetTarget
// applies to an index.
bool VMarwenDeviceFiles::VremoveDevicePreset (VDeviceID* device, const juce::Array<uint16_t>& presetNumbers)
{
    VMarwenNumericMessage message;
    bool built = message.VinitializeMessage (VMarwenMessage::commandSet);
    for (auto number : presetNumbers)
        if (built && message.VaddSegment (VMarwenMessage::commandSet, "/Dev/PresetDelete", (juce::int64) number) == 0
            && message.VgetSegmentCount() == 0)
            built = false;
    juce::MemoryBlock reply;
    int replyLength = 0;
    if (built && transport.vtcpSendControlCommandAndGetReply (device, message, reply, replyLength))
        return true;
    VUtility::VlogMessage (1, "VMarwenService->VremoveDevicePreset: Error sending message");
    return false;
}

bool VMarwenDeviceFiles::VsendDeviceNetlistSchematicInfo (VDeviceID* device, const juce::String& projectID,
                                                      const juce::String& netlistHash, int netlistSize,
                                                      const juce::String& schematicHash, int schematicSize)
{
    // Paths and values are matched by position, so a new entry must go at the same place in both
    // lists. The sizes travel as decimal text.
    return transport.VsendTCPMultiSegmentStringCommand (device,
                                              { "/Dev/ProjectID", "/Dev/Netlist/Hash", "/Dev/Netlist/Size",
                                                "/Dev/Schematic/Hash", "/Dev/Schematic/Size" },
                                              { projectID, netlistHash, juce::String (netlistSize), schematicHash,
                                                juce::String (schematicSize) });
}

// Accepts types 0 to 8 and sends the number as text. The target is the same as in
// VsendDeviceFirmwareRunRequest; the command, commandSetStr here and commandRun there, tells the
// two apart.
bool VMarwenDeviceFiles::VsendDeviceFirmwareUpgradeSetRequest (VDeviceID* device, int upgradeType)
{
    if (upgradeType < 0 || upgradeType > 8)
    {
        VUtility::VlogMessage (1, "VMarwenService->VsendDeviceFirmwareUpgradeSetRequest: Error invalid Marwen FW upgrade type");
        return false;
    }
    return transport.VsendTCPStringCommandNoReply (device, VMarwenMessage::commandSetStr, "/Dev/FirmwareRun", juce::String (upgradeType));
}

// The value names the archive by a fixed path on the device, so an upload meant for this request
// has to use that same path. Both firmware requests use the transport's no-reply call, unlike the
// netlist requests below.
bool VMarwenDeviceFiles::VsendDeviceFirmwareRunRequest (VDeviceID* device)
{
    return transport.VsendTCPStringCommandNoReply (device, VMarwenMessage::commandRun, "/Dev/FirmwareRun", "/root/tmp/Firmware.zip");
}

bool VMarwenDeviceFiles::VsendDeviceNetlistRunRequest (VDeviceID* device)
{
    return transport.VsendTCPStringCommand (device, VMarwenMessage::commandRun, "/Dev/NetlistRun", "1");
}

bool VMarwenDeviceFiles::VsendDeviceNetlistInitRequest (VDeviceID* device)
{
    return transport.VsendTCPStringCommand (device, VMarwenMessage::commandRun, "/Dev/NetlistInit", "1");
}

//==============================================================================
// Controller and scheduler files

bool VMarwenDeviceFiles::vreadEnableAndHash (VDeviceID* device, const char* enablePath, const juce::String& filePath,
                                         bool& enabled, juce::String& hash, const char* operation)
{
    enabled = false;
    hash = {};
    VMarwenNumericMessage request;
    request.VinitializeMessage (VMarwenMessage::commandGet);
    request.VaddSegment (VMarwenMessage::commandGet, enablePath, juce::String ("0"));

    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, operation))
        return false;
    juce::MemoryBlock reply;
    const int length = transport.vexchange (address, request, reply, VMarwenServiceTexts::writeError (operation));
    if (length <= 0)
        return false;

    VMarwenNumericMessage parsed;
    if (parsed.VinterpretMessageBuffer (reply.getData(), length))
    {
        const uint8_t* path = nullptr;
        const uint8_t* value = nullptr;
        int pathLength = 0, valueLength = 0;
        // Segments are matched by path, so others in the reply are passed over. If the path occurs
        // more than once, the last one decides.
        while (parsed.VinterpretNextSegment (path, pathLength, value, valueLength))
            if (value != nullptr && VMarwenReplyReader::VisPath (path, pathLength, enablePath))
                enabled = VMarwenReplyReader::VisOne (value, valueLength);
    }

    if (enabled)
    {
        int32_t size = 0;
        // The size is needed only to make the call and is dropped. If this query fails the method
        // returns false with enabled still true, so callers should check the result before using
        // either output.
        if (! VreadDeviceFileInfo (device, filePath, size, hash))
        {
            VUtility::VlogMessageString (1, "VMarwenService->" + juce::String (operation) + ": Error reading file hash");
            return false;
        }
    }
    return true;
}

bool VMarwenDeviceFiles::VreadDeviceControllerInfo (VDeviceID* device, const juce::String& path, bool& enabled,
                                                juce::String& hash)
{
    return vreadEnableAndHash (device, "/Dev/Controller/Enable", path, enabled, hash, "VreadDeviceControllerInfo");
}

bool VMarwenDeviceFiles::VreadDeviceSchedulerInfo (VDeviceID* device, const juce::String& path, bool& enabled,
                                               juce::String& hash)
{
    return vreadEnableAndHash (device, "/Dev/Scheduler/Enable", path, enabled, hash, "VreadDeviceSchedulerInfo");
}
