/*
 * Holds a Lua device driver as an editable object that is read from XML, written back to XML,
 * copied, and turned into a typed key list for a device. Construction already makes it a new user
 * driver, so a load works by overwriting those defaults with the element's values. Unique names
 * and descriptions rest on two registries reached through the shared library manager, not on the
 * object itself. The installed flags come from comparing the loaded version with the cached driver
 * file, so ID and version have to be set before they are refreshed.
 */
#include "model/definitions/VLuaDeviceDriverDefinition.h"

#include "model/ids/VUniqueName.h"
#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VNumberText.h"
#include "core/VTimeUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDefinitionXml.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/params/VDeviceGenericParameterID.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{
// The leading hexadecimal digits of a piece, like strtoul with base 16.
juce::uint64 parseHexPiece (const juce::String& piece)
{
    // Looking one character ahead is fine even for an empty piece, because the text ends in a null
    // that fails the first test.
    auto p = piece.getCharPointer();
    if (*p == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    juce::uint64 value = 0;
    for (; ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit < 0)
            break;
        // Each digit moves the earlier ones up four bits: "0x1F" gives 1, then 1 * 16 + 15 = 31.
        // Parsing ends at the first character that is not a hex digit, so "1G" gives 1 and a piece
        // with no leading digit gives 0.
        value = (value << 4) | (juce::uint64)digit;
    }
    return value;
}

juce::String escaped (const char* name, const juce::String& value)
{
    return VDefinitionXml::VformatAttribute (name, value);
}
} // namespace

//==============================================================================
VLuaDeviceDriverDefinition::VLuaDeviceDriverDefinition()
{
    // The class name is spelled out because virtual dispatch in a constructor stops at this class
    // anyway. The call also takes a free name and description from the registries, so the driver
    // library has to be reachable when a driver is constructed.
    VLuaDeviceDriverDefinition::VmarkCustomDefined();
}

VLuaDeviceDriverDefinition::~VLuaDeviceDriverDefinition() = default;

VUniqueName& VLuaDeviceDriverDefinition::VgetNameRegistry()
{
    return VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VgetNameRegistry();
}

VUniqueName& VLuaDeviceDriverDefinition::VgetDescriptionRegistry()
{
    return VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VgetDescriptionRegistry();
}

juce::String VLuaDeviceDriverDefinition::VgetCurrentUserName()
{
    juce::String userName;
    struct passwd entry
    {
    };
    // The lookup can return 0 and still find no entry, in which case this stays null; that is why
    // both are tested.
    struct passwd* result = nullptr;
    // The strings that the entry points to live in this buffer, so the name is copied into a
    // juce::String before the buffer goes out of scope.
    std::vector<char> buffer (16384);
    if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr && result->pw_name != nullptr)
        userName = juce::String::fromUTF8 (result->pw_name);
    // The environment is asked only when the password database gave no name, for instance for a
    // user ID without an entry.
    if (userName.isEmpty())
        userName = juce::SystemStats::getEnvironmentVariable ("USER", {});
    return userName.substring (0, 255);
}

//==============================================================================
int VLuaDeviceDriverDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VCardBasedDeviceDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;
    sign = VreadText (e, "SIGN");
    version = VreadText (e, "VERSION");
    script = VreadText (e, "LUA_SCRIPT");
    custom = VreadFlag (e, "CUSTOM");
    author = VreadText (e, "AUTHOR");
    createDate = VreadText (e, "C_DATE");
    modifiedDate = VreadText (e, "M_DATE");
    // An absent or empty attribute leaves the present URL alone instead of clearing it.
    // VtakeOverReloadState fills the gap in the same spirit when a reload brings a new object
    // without one.
    if (e.getStringAttribute ("DL_URL").isNotEmpty())
        downloadURL = e.getStringAttribute ("DL_URL");
    numIn = VreadUInt16 (e, "NUM_IN", 0);
    numOut = VreadUInt16 (e, "NUM_OUT", 0);
    numNetIn = VreadUInt16 (e, "NUM_NET_IN", 0);
    numNetOut = VreadUInt16 (e, "NUM_NET_OUT", 0);

    // Loading into an object that already has parameters replaces them; without this the new ones
    // would be appended to the old.
    parameters.clear();
    for (auto* child : e.getChildIterator())
    {
        if (! VhasTag (*child, "DEVICE_PARAM_ID"))
            continue;
        // The limit counts accepted parameters and is tested before the next one is built, so
        // exactly maxParameters can be held and the element after that ends the loop. The driver
        // itself still loads.
        if (parameters.size() >= maxParameters)
        {
            VUtility::VlogMessageString (1, "VLuaDeviceDriverDefinition::VloadXML: more than " + juce::String (maxParameters)
                                                + " device parameters, the rest skipped. ID=" + juce::String (definitionID));
            break;
        }
        auto parameter = std::make_unique<VDeviceParameterDefinition>();
        // Here 0 counts as success, unlike the definition load above, where 0 means refusal. A
        // refused parameter is freed by its unique_ptr; an accepted one passes to the owning
        // array.
        if (parameter->VloadXML (*child) >= 0)
            parameters.add (parameter.release());
    }

    // This has to come after the version is read, because the cached file's version is compared
    // with it.
    VupdateInstalledState();
    return definitionID;
}

// Writes the element piece by piece and gives up at the first failed write, so a false result can
// leave a partial element in the stream. The base adds its attributes inside the still open start
// tag, which is closed only after the script; the parameters then follow as children.
bool VLuaDeviceDriverDefinition::VsaveXML (juce::OutputStream& stream) const
{
    auto write = [&stream] (const juce::String& text)
    { return VUtility::VwriteToStream (stream, text); };

    if (! write ("\n<DEFINITION") || ! VCardBasedDeviceDefinition::VsaveXML (stream))
        return false;

    // An imported driver file may carry any text here, so it is escaped like the rest.
    if (! write (escaped ("SIGN", sign)))
        return false;

    // Zero counts are left out, which loses nothing because the load reads a missing count as 0.
    const std::pair<const char*, juce::uint16> counts[] = {
        {"NUM_IN", numIn}, {"NUM_OUT", numOut}, {"NUM_NET_IN", numNetIn}, {"NUM_NET_OUT", numNetOut}};
    for (auto& [name, value] : counts)
        if (value != 0 && ! write (" " + juce::String (name) + "=\"" + juce::String (value) + "\""))
            return false;

    const std::pair<const char*, const juce::String*> texts[] = {
        {"VERSION", &version}, {"AUTHOR", &author}, {"C_DATE", &createDate}, {"M_DATE", &modifiedDate}};
    for (auto& [name, value] : texts)
        if (value->isNotEmpty() && ! write (escaped (name, *value)))
            return false;

    if (custom && ! write (" CUSTOM=\"TRUE\""))
        return false;
    // The script starts on its own line for readability of the file. The first character of the
    // formatted attribute is cut off because the separator is already written here.
    if (script.isNotEmpty() && ! write (" \n" + escaped ("LUA_SCRIPT", script).substring (1)))
        return false;
    if (! write ("\n>"))
        return false;

    for (auto* parameter : parameters)
        if (! parameter->VwriteXML (stream, "DEVICE_PARAM_ID"))
            return false;

    return write ("\n</DEFINITION>");
}

void VLuaDeviceDriverDefinition::VcopyTo (VObjectDefinition* target) const
{
    VCardBasedDeviceDefinition::VcopyTo (target);
    auto* other = dynamic_cast<VLuaDeviceDriverDefinition*> (target);
    // A target of another class keeps just the base copy. Copying onto itself has to stop here,
    // since clearing the target's parameters below would delete the very ones being copied.
    if (other == nullptr || other == this)
        return;

    // A copy of a driver being edited must be the whole driver: without its version,
    // dates, signature and IO counts a copy saved later would differ from the original.
    other->sign = sign;
    other->version = version;
    other->script = script;
    other->custom = custom;
    other->author = author;
    other->createDate = createDate;
    other->modifiedDate = modifiedDate;
    other->numIn = numIn;
    other->numOut = numOut;
    other->numNetIn = numNetIn;
    other->numNetOut = numNetOut;
    other->parameters.clear();
    for (auto* parameter : parameters)
    {
        // Each parameter is duplicated because both arrays own and delete their elements; sharing
        // the pointers would delete them twice.
        auto copy = std::make_unique<VDeviceParameterDefinition>();
        parameter->VcopyTo (copy.get());
        other->parameters.add (copy.release());
    }
}

// Resets the object to a fresh user driver. The default name and description are set first, as
// VmakeUniqueNames works from the current values and replaces them with free ones.
void VLuaDeviceDriverDefinition::VmarkCustomDefined()
{
    VCardBasedDeviceDefinition::VmarkCustomDefined();

    VsetName ("NewDriver");
    VsetDescription ("Custom Lua Driver");
    VmakeUniqueNames();

    script = VgetTemplateScript();
    version = "1.0.0";
    VupdateAuthorAndDate();
    custom = true;
    parameters.clear();
}

void VLuaDeviceDriverDefinition::VtakeOverReloadState (const VObjectDefinition& replaced)
{
    VCardBasedDeviceDefinition::VtakeOverReloadState (replaced);
    if (auto* driver = dynamic_cast<const VLuaDeviceDriverDefinition*> (&replaced))
    {
        // The replaced driver's URL is only a fallback, so a URL from the new element wins. The
        // two download marks are taken over without a condition, so a download in progress stays
        // marked after the exchange.
        if (downloadURL.isEmpty())
            downloadURL = driver->downloadURL;
        downloadQueued = driver->downloadQueued;
        downloadPending = driver->downloadPending;
    }
}

//==============================================================================
void VLuaDeviceDriverDefinition::VupdateInstalledState()
{
    const juce::File file (VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (VgetDefinitionID()));
    // Both flags are cleared before the early return, so a cache file that has been deleted also
    // takes back an earlier installed state.
    installed = false;
    updateAvailable = false;
    if (! file.existsAsFile())
        return;

    juce::String cachedVersion;
    if (VUtility::VreadLuaDriverFileHeader (file, cachedVersion) == 15)
    {
        installed = true;
        // The test is for different text, not for a newer number: a cached "1.2.0" against "1.1.0"
        // counts as an update, and so does "1.0" against "1.0.0". Call this again after changing
        // the ID or version.
        updateAvailable = cachedVersion != version;
    }
}

// Turns the default texts into typed values in the order of the parameters. No parameter name or
// ID is passed along, so adding, removing or reordering parameters changes the resulting list.
void VLuaDeviceDriverDefinition::VfillDeviceKeyAttributes (VDeviceGenericParameterID* list) const
{
    if (list == nullptr)
        return;

    list->VclearKeyAttributes();
    for (auto* parameter : parameters)
    {
        const auto text = parameter->VgetDefaultValue();
        switch (parameter->VgetDataType())
        {
            // Type 1 is binary, written as hex bytes separated by white space: "0A ff 10" becomes
            // the three bytes 10, 255 and 16.
            case 1:
            {
                juce::MemoryBlock bytes;
                if (text.isEmpty())
                {
                    // Empty text stands for a single zero byte, so the parameter still gets its
                    // attribute. Text of nothing but white space takes the other branch, yields no
                    // bytes and adds no attribute.
                    bytes.setSize (1, true);
                }
                else
                {
                    juce::StringArray pieces;
                    pieces.addTokens (text, " \n\r\t", {});
                    pieces.removeEmptyStrings();
                    for (auto& piece : pieces)
                    {
                        // A piece is always one byte, however many digits it has: only the low
                        // eight bits stay, so "1FF" gives 255.
                        const auto byte = (juce::uint8) (parseHexPiece (piece) & 0xff);
                        bytes.append (&byte, 1);
                    }
                }
                if (bytes.getSize() > 0)
                    list->VaddKeyAttributeBinary (bytes.getData(), (int)bytes.getSize());
                break;
            }
            case 2:
                // Values too large for the type wrap instead of being clamped: 300 & 0xff gives
                // 44. The 16-bit types do the same with their own mask.
                list->VaddKeyAttributeUInt8 ((uint8_t)(VDefinitionXml::VparseDecimal (text) & 0xff));
                break;
            case 3:
                list->VaddKeyAttributeUInt16 ((uint16_t)(VDefinitionXml::VparseDecimal (text) & 0xffff));
                break;
            case 4:
                list->VaddKeyAttributeUInt32 ((uint32_t)VDefinitionXml::VparseDecimal (text));
                break;
            case 5:
                list->VaddKeyAttributeUInt64 ((uint64_t)VUtility::VparseDecimalInteger (text));
                break;
            case 6:
                // The masked byte is then read as signed, so 200 becomes -56, while -1 is masked
                // to 255 and comes back as -1.
                list->VaddKeyAttributeInt8 ((int8_t)(VDefinitionXml::VparseDecimal (text) & 0xff));
                break;
            case 7:
                list->VaddKeyAttributeInt16 ((int16_t)(VDefinitionXml::VparseDecimal (text) & 0xffff));
                break;
            case 8:
                list->VaddKeyAttributeInt32 ((int32_t)VDefinitionXml::VparseDecimal (text));
                break;
            case 9:
                list->VaddKeyAttributeInt64 (VUtility::VparseDecimalInteger (text));
                break;
            case 10:
                list->VaddKeyAttributeDouble (text.getDoubleValue());
                break;
            case 11:
                // Only the number 1 means true; any other number, such as 2, gives false.
                list->VaddKeyAttributeBoolean (VDefinitionXml::VparseDecimal (text) == 1);
                break;
            case 12:
                list->VaddKeyAttributeString (text);
                break;
            case 13:
                list->VaddKeyAttributeFloat ((float)text.getDoubleValue());
                break;
            default:
                // An unknown type adds nothing, so the values of later parameters move up one
                // place in the list.
                break;
        }
    }
}

//==============================================================================
void VLuaDeviceDriverDefinition::VupdateAuthorAndDate()
{
    author = VgetCurrentUserName();
    createDate = VUtility::VgetTimestampString();
    // Copied rather than read from the clock again, so both dates of a new driver are exactly
    // equal.
    modifiedDate = createDate;
}

// Replaces the current name and description with what the registries offer as free. The
// description goes into the signature, so compute the signature after this call.
void VLuaDeviceDriverDefinition::VmakeUniqueNames()
{
    VsetName (VgetNameRegistry().VgetFreeName (VgetName()));
    VsetDescription (VgetDescriptionRegistry().VgetFreeName (VgetDescription()));
}

// Stores the hash as well as returning it, and nothing here refreshes it later. Call it again
// after the description, manufacturer, author or creation date changes, and before saving.
juce::String VLuaDeviceDriverDefinition::VcomputeSignature()
{
    const auto text = VgetDescription() + VgetManufacturer() + author + createDate;
    const auto utf8 = text.toUTF8();
    // The byte size of a JUCE UTF-8 pointer includes the closing null, so 1 is taken off to hash
    // the text alone: "abc" has size 4 and 3 bytes are hashed.
    sign = VUtility::VgetMD5HexString (utf8.getAddress(), utf8.sizeInBytes() - 1).toLowerCase();
    return sign;
}

void VLuaDeviceDriverDefinition::VsetNumNetIn (juce::uint16 n)
{
    numNetIn = n;
    // The map flag follows both directions, not just this one: setting the inputs to 0 while 2
    // outputs remain keeps it on, and it goes off once both are 0. The count must be stored before
    // this call.
    VsetConfMap (VhasNetworkIO());
}

void VLuaDeviceDriverDefinition::VsetNumNetOut (juce::uint16 n)
{
    numNetOut = n;
    VsetConfMap (VhasNetworkIO());
}

VDeviceParameterDefinition* VLuaDeviceDriverDefinition::VgetParameter (int index) const
{
    // A negative index is refused too. The array keeps ownership, so the pointer is valid only
    // until that parameter is removed or the list is cleared or reloaded.
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index) : nullptr;
}

VDeviceParameterDefinition* VLuaDeviceDriverDefinition::VaddParameter (int& newIndex)
{
    // Set before the limit test so that a caller sees -1 whenever null is returned.
    newIndex = -1;
    if (parameters.size() >= maxParameters)
        return nullptr;
    auto* parameter = parameters.add (new VDeviceParameterDefinition());
    newIndex = parameters.size() - 1;
    // The ID equals the position in the list: the first parameter gets 0. VremoveParameter keeps
    // this true for the later ones.
    parameter->VsetID (newIndex);
    parameter->VsetName ("New Parameter");
    parameter->VsetDataType (12);
    parameter->VsetDefaultValue ("Default");
    return parameter;
}

bool VLuaDeviceDriverDefinition::VremoveParameter (int index)
{
    if (! juce::isPositiveAndBelow (index, parameters.size()))
        return false;

    parameters.remove (index);
    // The removal deletes the object and closes the gap, so the loop starts at the same index.
    // Removing index 1 from IDs 0, 1, 2, 3 gives the former 2 and 3 the IDs 1 and 2.
    for (int j = index; j < parameters.size(); ++j)
        parameters.getUnchecked (j)->VsetID (j);
    return true;
}

juce::String VLuaDeviceDriverDefinition::VgetParameterName (int index) const
{
    if (auto* parameter = VgetParameter (index))
        return parameter->VgetName();
    // The empty text also stands for a parameter whose name is empty, so use VgetParameter to tell
    // whether the index exists.
    return {};
}

void VLuaDeviceDriverDefinition::VclearParameters()
{
    parameters.clear();
}

//==============================================================================
juce::String VLuaDeviceDriverDefinition::VgetTemplateScript()
{
    // A raw string literal, so each \n in the script reaches Lua as an escape and is not turned
    // into a line break by C++. Text added here must not contain a closing parenthesis directly
    // followed by a double quote, which would end the literal early.
    return R"(------------------------------------------------------------------------------
-- LuaDriverInitialization
-- Called once when the driver starts, with the processor ID, the device IP
-- address and the table of the device's configuration parameters. Every script
-- function takes the processor ID first: keep it (G_driverID).
------------------------------------------------------------------------------
function LuaDriverInitialization(id, ip, deviceParamTable)
    G_driverID = id
    G_deviceIP = ip
    -- A configuration parameter is read by its name, for example:
    -- local port = deviceParamTable["Port"]
    VConsoleLog(G_driverID, "Starting Lua Script initialization for processor ID : " .. string.format("%d", id) .. " Device IP : " .. tostring(ip) .. "\n")
end

------------------------------------------------------------------------------
-- LuaTCPServerConnectionCreatedCallback
-- Called when a client connects to a TCP server the driver opened.
------------------------------------------------------------------------------
function LuaTCPServerConnectionCreatedCallback(serverId, connectionId)
    G_connectionID = connectionId
    VConsoleLog(G_driverID, "LuaTCPServerConnectionCreatedCallback serverId : " .. tostring(serverId) .. " connectionId : " .. tostring(connectionId) .. "\n")
end

------------------------------------------------------------------------------
-- LuaTCPServerConnectionClosedCallback
-- Called when a client connection of a TCP server closes.
------------------------------------------------------------------------------
function LuaTCPServerConnectionClosedCallback(serverId, connectionId)
    G_connectionID = 0
    VConsoleLog(G_driverID, "LuaTCPServerConnectionClosedCallback serverId : " .. tostring(serverId) .. " connectionId : " .. tostring(connectionId) .. "\n")
end

------------------------------------------------------------------------------
-- LuaTCPServerMessageReceivedCallback
-- Called when a TCP server connection receives data.
------------------------------------------------------------------------------
function LuaTCPServerMessageReceivedCallback(serverId, connectionId, receivedData)
    VConsoleLog(G_driverID, "LuaTCPServerMessageReceivedCallback serverId : " .. tostring(serverId) .. " connectionId : " .. tostring(connectionId) .. "\n")
    VConsoleLog(G_driverID, receivedData .. "\n")
end

------------------------------------------------------------------------------
-- LuaTCPClientMessageReceivedCallback
-- Called when a TCP client connection of the driver receives data.
------------------------------------------------------------------------------
function LuaTCPClientMessageReceivedCallback(clientId, receivedData)
    VConsoleLog(G_driverID, "LuaTCPClientMessageReceivedCallback clientId : " .. tostring(clientId) .. "\n")
    VConsoleLog(G_driverID, receivedData .. "\n")
end

------------------------------------------------------------------------------
-- LuaUDPServerMessageReceivedCallback
-- Called when a UDP server of the driver receives a datagram.
------------------------------------------------------------------------------
function LuaUDPServerMessageReceivedCallback(serverId, receivedData)
    VConsoleLog(G_driverID, "LuaUDPServerMessageReceivedCallback serverId : " .. tostring(serverId) .. "\n")
    VConsoleLog(G_driverID, receivedData .. "\n")
end

------------------------------------------------------------------------------
-- LuaUIUpdatedCallback
-- Called when a control of a panel that uses the driver changes.
------------------------------------------------------------------------------
function LuaUIUpdatedCallback(objectName, strData)
    VConsoleLog(G_driverID, "LuaUIUpdatedCallback objectName : " .. tostring(objectName) .. "\n")
    VConsoleLog(G_driverID, strData .. "\n")
end

------------------------------------------------------------------------------
-- LuaTimerCallback
-- Called on every tick of the driver's timer.
------------------------------------------------------------------------------
function LuaTimerCallback()
    VConsoleLog(G_driverID, "LuaTimerCallback\n")
end
)";
}
