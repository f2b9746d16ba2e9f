#include "net/VUDPLuaServer.h"

#include "core/VLog.h"

const char* const VUDPLuaServer::traceAddress = "Lua_UDP";

VUDPLuaServer::VUDPLuaServer (int portToBind, bool& success)
    : VUDPServer (portToBind, success)
{
}

VUDPLuaServer::~VUDPLuaServer()
{
    stopThread (2000);
}

void VUDPLuaServer::run()
{
    if (! vbeginRun ("VUDPLuaServer->run: Not able to run UDP Server Thread on port "))
        return;

    uint8_t buffer[bufferSize];
    while (vshouldRun())
    {
        try
        {
            const int ready = vwaitForDatagram (20);
            if (ready < 0)
            {
                VUtility::VlogMessage (1, "VUDPLuaServer->run: ***** UDP socket wait error ***** !");
                juce::Thread::sleep (20);
                continue;
            }
            if (ready == 0)
                continue;

            const int length = vreadDatagram (buffer, bufferSize);
            if (length < 0)
            {
                VUtility::VlogMessage (1, "VUDPLuaServer->run: ***** UDP socket read error ***** !");
                continue;
            }
            if (length == 0)
                continue;

            vtraceReceived (traceAddress, buffer, length);
            if (! vdispatchMessage (buffer, length))
                VUtility::VlogMessage (4, "VUDPLuaServer->run: Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VUDPLuaServer->run: Exception detected! Skipping message...");
        }
    }

    vendRun();
}

void VUDPLuaServer::VaddLuaListener (VLuaNetworkListener* listener)
{
    if (listener != nullptr)
        luaListeners.addIfNotAlreadyThere (listener);
}

void VUDPLuaServer::VremoveLuaListener (VLuaNetworkListener* listener)
{
    luaListeners.removeFirstMatchingValue (listener);
}

void VUDPLuaServer::VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t&)
{
    for (int i = luaListeners.size() - 1; i >= 0; --i)
        luaListeners.getUnchecked (i)->VudpServerMessageReceivedHandler (handle, static_cast<const uint8_t*> (message.getData()),
                                                                        messageLength);
}
