// One field of a user-defined protocol message: the first byte selects what is done
// to it, the rest is the `FIELD` element. The field is loaded and copied (the copy
// saves the same bytes), then changed as selected, saved, and loaded again, which
// must save the same bytes.
#include "fuzz/VFuzzTarget.h"

#include "protocols/VGenericMessageField.h"

namespace
{
// Saved bytes stand in for a comparison of fields: two fields count as equal when they write the
// same XML. A write that reports failure fails the check, so partial output is never compared.
juce::MemoryBlock savedBytes (const VGenericMessageField& field)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (field.VwriteXML (out));
    return out.getMemoryBlock();
}

using Field = VGenericMessageField;
// Indexed by a choice of 0 to 31 taken modulo its 25 entries, so choices 25 to 31 wrap to the
// first seven. Reordering the entries changes what an existing input does.
constexpr int dataTypes[] = {
    Field::V_FIELD_BINARY, Field::V_FIELD_UINT8, Field::V_FIELD_UINT16, Field::V_FIELD_UINT32, Field::V_FIELD_UINT64,
    Field::V_FIELD_INT8, Field::V_FIELD_INT16, Field::V_FIELD_INT32, Field::V_FIELD_INT64, Field::V_FIELD_DOUBLE,
    Field::V_FIELD_FLOAT, Field::V_FIELD_BOOL_TRUE_FALSE, Field::V_FIELD_BOOL_YES_NO, Field::V_FIELD_BOOL_ON_OFF,
    Field::V_FIELD_ASCII, Field::V_FIELD_QUOTED_ASCII, Field::V_FIELD_DOUBLE_QUOTED_ASCII, Field::V_FIELD_ASCII_HEX_BYTE,
    Field::V_FIELD_ASCII_DOUBLE, Field::V_FIELD_ASCII_INT32, Field::V_FIELD_VP_INT, Field::V_FIELD_VP_BYTE,
    Field::V_FIELD_VP_DEVICE_ID, Field::V_FIELD_CHECKSUM, Field::V_FIELD_UNKNOW_TYPE
};

/** Applies the change the selector names. */
void change (VGenericMessageField& field, uint8_t selector)
{
    // The low three bits pick the operation and the upper five give its argument, 0 to 31. For
    // example, 0x2E is operation 6 with choice 5, which sets the width to 4.
    const int choice = selector >> 3;
    switch (selector & 7)
    {
        case 0: break;
        case 1: field.VsetFieldDataType (dataTypes[choice % (int) std::size (dataTypes)]); break;
        case 2:
        {
            // Sets the value only once validation accepts it; operation 3 sets the same text
            // without asking.
            juce::String message;
            if (field.VvalidateValue (field.VgetDefinedValue(), message))
                field.VsetValueFromText (field.VgetDefinedValue());
            break;
        }
        case 3: field.VsetValueFromText (field.VgetDefinedValue()); break;
        // The choice is both the terminator byte and, in its low two bits, the flags: 13 gives
        // byte 13, true, false.
        case 4: field.VsetTerminator ((uint8_t) choice, (choice & 1) != 0, (choice & 2) != 0); break;
        case 5:
        {
            switch (choice % 8)
            {
                case 0: field.VsetAsKeyField(); break;
                case 1: field.VsetAsDeviceKeyField(); break;
                case 2: field.VsetAsValueField(); break;
                case 3: field.VsetAsProxyField(); break;
                case 4: field.VsetAsDynamicUDPPortField(); break;
                case 5: field.VsetAsSequenceNumberField(); break;
                case 6: field.VsetAsHardcodedField(); break;
                default: field.VsetAsChecksumField(); break;
            }
            break;
        }
        // Runs from -1 to 30, so a negative and a zero width are tried too.
        case 6: field.VsetWidth (choice - 1); break;
        default: field.VcreateFieldProxy(); break;
    }
}
} // namespace

VFUZZ_TARGET (generic_field) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto element = VFuzzTargets::VparseElement (data + 1, size - 1);
    if (element == nullptr)
        return 0;

    VGenericMessageField field;
    field.VloadXML (*element);

    VGenericMessageField copy;
    field.VcopyTo (&copy);
    // Compared before the change, while both fields still hold the loaded state.
    VFUZZ_CHECK (savedBytes (copy) == savedBytes (field));

    change (field, data[0]);
    const auto saved = savedBytes (field);
    auto reloadedElement = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    // Whatever the change left in the field must still be written as XML that parses.
    VFUZZ_CHECK (reloadedElement != nullptr);

    VGenericMessageField reloaded;
    reloaded.VloadXML (*reloadedElement);
    // Measured against the save after the change, not the input, whose own spelling need not
    // survive loading.
    VFUZZ_CHECK (savedBytes (reloaded) == saved);
    return 0;
}
