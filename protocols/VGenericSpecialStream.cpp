/*
 * Decodes a byte stream in one forward pass, keeping its state in the caller's identifier and one
 * current value. Attribute and value steps only change that state; a report step hands it on, so
 * whatever a later step does not overwrite carries over into the next report.
 */
#include "protocols/VGenericSpecialStream.h"

#include "protocols/VDSPGenericParameterID.h"

bool VGenericSpecialStream::Vdecode (const uint8_t* bytes, int length, VDSPGenericParameterID& identifier,
                                     const Reporter& report, const std::atomic<bool>* stop)
{
    if (bytes == nullptr || length < 1 || bytes[0] != 1)
        return false;

    juce::var current;
    int position = 3;
    while (position < length)
    {
        if (stop != nullptr && stop->load())
            break;

        const int opcode = bytes[position++];
        int operands = 0;
        if (opcode >= 3 && opcode <= 7)
            operands = opcode + 1;
        else if (opcode >= 8 && opcode <= 12)
            operands = 1;
        else if (opcode >= 16 && opcode <= 24)
            operands = opcode - 15;

        // Checked before any operand is read; comparing with the bytes left keeps the whole step
        // inside the buffer.
        if (operands > length - position)
            break;
        const uint8_t* operand = bytes + position;
        position += operands;

        if (opcode == 2)
            break;

        if (opcode >= 3 && opcode <= 7)
        {
            identifier.VsetKeyAttributeBinary (0, operand, operands);
        }
        else if (opcode >= 9 && opcode <= 12)
        {
            static constexpr int attributeOfOpcode[] = { 3, 4, 1, 2 };
            identifier.VsetKeyAttributeUInt8 (attributeOfOpcode[opcode - 9], (uint8_t) (operand[0] - 32));
        }
        else if (opcode >= 16 && opcode <= 24)
        {
            uint32_t value = 0;
            // Operand bytes 33 and 37 give the digits 1 and 5, so 1 * 96 + 5 = 101. Unsigned
            // arithmetic makes overflow wrap.
            for (int i = 0; i < operands; ++i)
                value = value * 96u + (uint32_t) (operand[i] - 32);
            current = (int) (int32_t) value;
        }
        else if (opcode == 31)
        {
            // The attributes may have changed since the last report, so the key is refreshed
            // before the callback sees it.
            identifier.VcomputeParameterKey();
            if (report)
                report (identifier, current);
        }
    }
    return true;
}
