/*
 * Imitates a device's HTTP control interface by registering canned answers with a fake server.
 * Module descriptions are turned into the JSON control list and into one PUT path per writable
 * value, both from the same names, so a client can build its paths from the list it fetched.
 * Values and faults are set per path afterwards, and what the client wrote is read back from the
 * server's request log.
 */
#include "VSimulatedGrenmoorDevice.h"

#include <algorithm>

namespace
{
/** A JSON string literal of the text (quotes, backslashes and control bytes escaped). */
std::string simulatedPlatformQuote (const std::string& text)
{
    std::string out = "\"";
    // Reading the bytes as unsigned keeps UTF-8 bytes from 0x80 up out of the control range, so
    // they pass through unchanged.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += (char) c;
        }
        else if (c < 0x20)
        {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        else
        {
            out += (char) c;
        }
    }
    return out + "\"";
}

/** The number of values a size text stands for (hexadecimal digits, others skipped). */
long simulatedPlatformCount (const std::string& size)
{
    long count = 0;
    for (char c : size)
    {
        // Characters that are not hexadecimal digits are skipped, so "0x10" and "10" both give 16,
        // and an empty text gives 0.
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= 0 && count < (1L << 40))
            count = count * 16 + digit;
    }
    return count;
}
} // namespace

VSimulatedGrenmoorDevice::VSimulatedGrenmoorDevice() : VSimulatedGrenmoorDevice (VFakeHttpServer::Options()) {}

VSimulatedGrenmoorDevice::VSimulatedGrenmoorDevice (VFakeHttpServer::Options options) : server (std::move (options))
{
    // Serves an empty list from the start, so the control list path has an answer before a test
    // sets any modules.
    VsetModules ({});
}

std::string VSimulatedGrenmoorDevice::VencodeControlList (const std::vector<Module>& modules)
{
    std::string out = "[";
    int moduleNumber = 0;
    for (const auto& module : modules)
    {
        if (moduleNumber > 0)
            out += ",";
        out += "{\"mod_name\":" + simulatedPlatformQuote (module.name) + ",\"classID\":" + std::to_string (100 + moduleNumber)
               + ",\"ID\":" + std::to_string (moduleNumber) + ",\"ctrlList\":[";
        // Handles start again at 0x100 in each module, so a handle identifies a control only
        // together with its module.
        int controlNumber = 0;
        for (const auto& control : module.controls)
        {
            if (controlNumber > 0)
                out += ",";
            // A numeric size is inserted without quotes, so the text has to be a valid JSON number
            // by itself.
            out += "{\"ctrl_name\":" + simulatedPlatformQuote (control.name) + ",\"handle\":"
                   + std::to_string (0x100 + controlNumber) + ",\"mask\":\"0xffff\",\"size\":"
                   + (control.sizeIsNumber ? control.size : simulatedPlatformQuote (control.size)) + "}";
            ++controlNumber;
        }
        out += "]}";
        ++moduleNumber;
    }
    return out + "]";
}

std::string VSimulatedGrenmoorDevice::VcontrolPath (int instance, const std::string& module, const std::string& control,
                                                    int offset)
{
    return "/dspcName/" + std::to_string (instance) + "/" + module + "/" + control + "/" + std::to_string (offset) + "/1";
}

void VSimulatedGrenmoorDevice::VsetModules (const std::vector<Module>& modules, int writablePerControl)
{
    server.Vserve ("GET", controlListPath, VFakeHttpServer::Response::ok (VencodeControlList (modules)));
    for (const auto& module : modules)
        for (const auto& control : module.controls)
        {
            // A size of "0x40" means 64 values, but with the default limit of 32 only offsets 0 to
            // 31 accept a PUT. The paths are for instance 0.
            const long count = std::min<long> (simulatedPlatformCount (control.size), writablePerControl);
            for (int offset = 0; offset < count; ++offset)
                server.Vserve ("PUT", VcontrolPath (0, module.name, control.name, offset), VFakeHttpServer::Response::ok (""));
        }
}

void VSimulatedGrenmoorDevice::VsetValue (const std::string& path, const std::string& number)
{
    server.Vserve ("GET", path, VFakeHttpServer::Response::ok ("[" + number + "]"));
}

void VSimulatedGrenmoorDevice::VsetRawAnswer (const std::string& path, int status, const std::string& body)
{
    // The GET and PUT answers are removed first, so the one registered for all methods is what
    // remains for this path.
    server.Vforget ("GET", path);
    server.Vforget ("PUT", path);
    server.Vserve ("*", path, VFakeHttpServer::Response::withStatus (status, body));
}

void VSimulatedGrenmoorDevice::VsetSilent (const std::string& path)
{
    server.Vforget ("GET", path);
    server.Vforget ("PUT", path);
    VFakeHttpServer::Response silent;
    silent.closeSilently = true;
    server.Vserve ("*", path, silent);
}

std::vector<std::string> VSimulatedGrenmoorDevice::VgetWrites (const std::string& path) const
{
    std::vector<std::string> bodies;
    // The path must match exactly, offset included, so writes to offset 1 do not appear under
    // offset 0.
    for (const auto& request : server.VgetRequests())
        if (request.method == "PUT" && request.path == path)
            bodies.push_back (request.body);
    return bodies;
}
