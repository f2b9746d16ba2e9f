/*
 * Checks the reference that ties a parameter to a module by definition name, module ID and two
 * device IDs. The tests save it as XML attributes and load it again in both the short and the
 * older attribute form. They also cover comparison, copying, and names taken from raw device
 * bytes.
 */
#include "model/params/VDSPModuleReference.h"
#include "model/params/VParamTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::String saved (const VDSPModuleReference& reference)
{
    VLimitedOutputStream stream;
    EXPECT_TRUE (reference.VsaveXMLAttribute (stream));
    return stream.text();
}
} // namespace

TEST (VDSPModuleReferenceTest, SavesNameAlwaysAndIDsWhenSet)
{
    VDSPModuleReference reference;
    reference.VsetModuleDefinitionName ("EQ<1>");
    // IDs that are still 0 are left out of the output.
    EXPECT_EQ (saved (reference), " MN=\"EQ&lt;1&gt;\"");

    reference.VsetModuleID (3);
    // This is 2^63 + 1, so the expected 9223372036854775809 shows that the ID is written as
    // unsigned; a signed write would give a negative number.
    reference.VsetDevicePhysicalID (0x8000000000000001ull);
    reference.VsetDevicePermID (65535);
    const auto text = saved (reference);
    EXPECT_EQ (text, " MN=\"EQ&lt;1&gt;\" MID=\"3\" DEVICE_PHYSICAL_ID=\"9223372036854775809\" DEVICE_PERM_ID=\"65535\"");

    // The saved text starts with a space, so it can follow the element name directly.
    auto xml = VparseElement ("<E" + text + "/>");
    VDSPModuleReference back;
    ASSERT_TRUE (back.VloadXMLAttribute (*xml));
    EXPECT_TRUE (back.VisEqual (&reference));

    // One write is accepted. The whole name attribute goes out in it, and saving stops at the
    // refused MID write.
    VLimitedOutputStream failing (1);
    EXPECT_FALSE (reference.VsaveXMLAttribute (failing));
    EXPECT_EQ (failing.text(), " MN=\"EQ&lt;1&gt;\"");
}

TEST (VDSPModuleReferenceTest, OlderFormWinsWhenItsNameIsPresent)
{
    struct Case
    {
        const char* element;
        const char* name;
        int moduleID;
        int permID;
        uint64_t physicalID;
    };
    // In the first case the older form is used alone, so the physical ID 5 is not read and the
    // result is 0. An empty MOD_DEF_NAME counts as absent, and "-1" loads as all 64 bits set.
    const Case cases[] = {
        {"<E MOD_DEF_NAME=\"OLD\" MOD_ID=\"4\" DEV_ID=\"6\" MN=\"NEW\" MID=\"9\" DEVICE_PHYSICAL_ID=\"5\"/>", "OLD", 4, 6, 0},
        {"<E MOD_DEF_NAME=\"\" MN=\"NEW\" MID=\"9\" DEVICE_PHYSICAL_ID=\"-1\" DEVICE_PERM_ID=\"2\"/>", "NEW", 9, 2, ~0ull},
        {"<E/>", "", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        VDSPModuleReference reference;
        // A value left from before must not survive loading: the first and last cases expect 0
        // instead of 123.
        reference.VsetDevicePhysicalID (123);
        ASSERT_TRUE (reference.VloadXMLAttribute (*VparseElement (c.element)));
        EXPECT_EQ (reference.VgetModuleDefinitionName(), c.name) << c.element;
        EXPECT_EQ (reference.VgetModuleID(), c.moduleID) << c.element;
        EXPECT_EQ (reference.VgetDevicePermID(), c.permID) << c.element;
        EXPECT_EQ (reference.VgetDevicePhysicalID(), c.physicalID) << c.element;
    }
}

TEST (VDSPModuleReferenceTest, ComparisonsAndCopy)
{
    VDSPModuleReference a, b;
    EXPECT_FALSE (a.VisEqual (&b)); // equal IDs but no names
    EXPECT_TRUE (a.VisSameDevice (&b));
    EXPECT_FALSE (a.VisEqual (nullptr));
    EXPECT_FALSE (a.VisSameDevice (nullptr));

    a.VsetModuleDefinitionName ("GAIN");
    a.VsetModuleID (2);
    a.VsetDevicePermID (3);
    b.VcopyFrom (&a);
    // Copying from null changes nothing, so b still equals a afterwards.
    b.VcopyFrom (nullptr);
    EXPECT_TRUE (a.VisEqual (&b));
    // Module names are compared with case, so "gain" differs from "GAIN".
    b.VsetModuleDefinitionName ("gain");
    EXPECT_FALSE (a.VisSameModuleName (&b));
    EXPECT_TRUE (a.VisSameModuleID (&b));
}

TEST (VDSPModuleReferenceTest, DeviceNameBufferIsCutAtPaddingAndEightBytes)
{
    struct Case
    {
        std::initializer_list<int> bytes;
        const char* name;
    };
    // The name ends at the first 0xFF or 0 byte, or after eight bytes, whichever comes first. A
    // shorter block is used whole, and an empty one gives an empty name.
    const Case cases[] = {
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'}, "ABCDEFGH"},
        {{'A', 'B', 'C', 0xFF, 'D', 'E', 'F', 'G', 'H', 'I'}, "ABC"},
        {{'A', 'B', 0, 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "AB"},
        {{'X', 'Y', 'Z'}, "XYZ"},
        {{}, ""},
    };
    for (const auto& c : cases)
    {
        const auto block = VbytesOf (c.bytes);
        VDSPModuleReference reference;
        reference.VsetModuleDefinitionNameFromBuffer (block.getData(), block.getSize());
        EXPECT_EQ (reference.VgetModuleDefinitionName(), c.name);
    }
}
