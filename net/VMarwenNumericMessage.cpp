/*
 * Fixes the shared text format to values without a closing 0x00, accepting numeric-kind commands.
 */
#include "net/VMarwenNumericMessage.h"

VMarwenNumericMessage::VMarwenNumericMessage()
    : VMarwenTextMessage (false)
{
}

bool VMarwenNumericMessage::VvalidateMessageCommandType (int commandNumber)
{
    return vvalidateForKind (commandNumber, kindNumeric, "VMarwenNumericMessage::VvalidateMessageCommandType: Invalid Command!");
}
