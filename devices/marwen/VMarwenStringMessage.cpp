/*
 * Narrows the shared text message to the string kind: a command number is validated against
 * `kindString`.
 */
#include "devices/marwen/VMarwenStringMessage.h"

VMarwenStringMessage::VMarwenStringMessage()
    : VMarwenTextMessage (true)
{
}

bool VMarwenStringMessage::VvalidateMessageCommandType (int commandNumber)
{
    return vvalidateForKind (commandNumber, kindString, "VMarwenStringMessage::VvalidateMessageCommandType: Invalid Command!");
}
