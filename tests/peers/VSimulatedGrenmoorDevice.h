#pragma once

#include "VFakeHttpServer.h"

#include <string>
#include <vector>

/**
    A processor-platform device on a loopback address: its HTTP interface on a port
    the system picks (in place of port 8000). It answers GET "/dspmodctrllist/0" with
    its control list, GET of a control's path with "[" + value + "]", and PUT of a
    control's path with 200 (the written bodies are in the request log).

    The control list and the paths are built here, by this peer's own encoder, from
    the modules it is given. Fault switches: the control list's status or body, any
    path's raw answer, and a silent close. It stops by itself when the fake server's
    lifetime ends (20 s) or when destroyed.
*/
class VSimulatedGrenmoorDevice
{
public:
    struct Control
    {
        std::string name;
        std::string size;               ///< the "size" member as the device sends it
        bool sizeIsNumber = false;      ///< send "size" as a JSON number instead of a string
    };

    struct Module
    {
        std::string name;
        std::vector<Control> controls;
    };

    VSimulatedGrenmoorDevice();
    explicit VSimulatedGrenmoorDevice (VFakeHttpServer::Options options);

    uint16_t Vport() const                          { return server.Vport(); }

    /** The control list it answers with, and PUT answers for the controls' first
        `writablePerControl` values. */
    void VsetModules (const std::vector<Module>& modules, int writablePerControl = 32);
    /** The control list's JSON text (members "mod_name", "classID", "ID", "ctrlList",
        "ctrl_name", "handle", "mask", "size"). */
    static std::string VencodeControlList (const std::vector<Module>& modules);
    /** "/dspcName/<instance>/<module>/<control>/<offset>/1". */
    static std::string VcontrolPath (int instance, const std::string& module, const std::string& control, int offset);

    /** GET of the path answers "[" + number + "]". */
    void VsetValue (const std::string& path, const std::string& number);
    /** Any answer for the path (all methods). */
    void VsetRawAnswer (const std::string& path, int status, const std::string& body);
    /** The path's answer is a close without a byte. */
    void VsetSilent (const std::string& path);

    std::vector<VFakeHttpServer::Request> VgetRequests() const    { return server.VgetRequests(); }
    int VcountRequests (const std::string& method, const std::string& path) const
    {
        return server.VcountRequests (method, path);
    }
    /** The bodies of the PUT requests to the path, in order. */
    std::vector<std::string> VgetWrites (const std::string& path) const;

    VFakeHttpServer& Vserver()                      { return server; }

    static constexpr const char* controlListPath = "/dspmodctrllist/0";

private:
    VFakeHttpServer server;
};
