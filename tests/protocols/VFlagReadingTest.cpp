#include "VProtocolTestSupport.h"
#include "support/VTestFiles.h"
#include "model/definitions/VDefinitionTestSupport.h"

#include "core/VSystemSettings.h"
#include "core/VVarConversion.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDefinition.h"

// Every file reads a flag one way: exactly "TRUE" or "1" is true, anything else false.
// The same texts go through a settings file, a protocol DEFINITION and a key attribute.
class VFlagReadingTest : public VDefinitionTest
{
protected:
    struct Case { const char* text; bool expected; };
    static constexpr Case cases[] = {
        { "TRUE", true }, { "1", true }, { "true", false }, { "FALSE", false }, { "0", false }, { "", false },
        { " TRUE", false }, { "yes", false },
    };
};

TEST_F (VFlagReadingTest, OneReadingAcrossSettingsProtocolsAndKeyAttributes)
{
    auto& settings = VSystemSettings::get();
    settings.VprepareApplicationFolders ("Marwen (Razoz)", "t");

    for (const auto& c : cases)
    {
        const juce::String text (c.text);
        EXPECT_EQ (VUtility::VparseFlag (text), c.expected) << c.text;

        // a settings file; SKIP_DANTE is off and FULL_PARAM_READ on by default
        settings.skipDante = ! c.expected;
        settings.fullParamRead = ! c.expected;
        ASSERT_TRUE (VTestFiles::VwriteText (settings.VgetSettingsFile(), "<PELORA><SYSTEM_SETTINGS SKIP_DANTE=\"" + text + "\" FULL_PARAM_READ=\"" + text + "\"/></PELORA>"));
        ASSERT_TRUE (settings.VloadSettings()) << c.text;
        EXPECT_EQ (settings.skipDante, c.expected) << c.text;
        EXPECT_EQ (settings.fullParamRead, c.expected) << c.text;

        // a protocol DEFINITION: its own flag and its description's
        VGenericProtocolDefinition protocol;
        auto definition = VparseProtocolXml ("<DEFINITION ID=\"2000100\" NAME=\"P\" CUSTOM=\"" + text
                                             + "\" TCP_KEEP=\"" + text + "\"/>");
        ASSERT_EQ (protocol.VloadXML (definition.get()), 2000100);
        EXPECT_EQ (protocol.VisCustom(), c.expected) << c.text;
        EXPECT_EQ (protocol.VgetProtocolDescription().VisTCPKeepConnection(), c.expected) << c.text;

        // a boolean KEY_ATTR, and a default-on flag of the same element
        VDSPGenericParameterID parameter;
        auto control = VparseProtocolXml ("<GENERIC_CONTROL PERIODIC_READ=\"" + text + "\"><KEY_ATTR T=\"11\" V=\"" + text + "\"/></GENERIC_CONTROL>");
        ASSERT_TRUE (parameter.VloadXML (*control));
        bool flag = ! c.expected;
        ASSERT_TRUE (parameter.VgetKeyAttributeBoolean (0, flag));
        EXPECT_EQ (flag, c.expected) << c.text;
        EXPECT_EQ (parameter.VisPeriodicRead(), c.expected) << c.text;

        // written back as "TRUE"/"FALSE"
        juce::MemoryOutputStream out;
        ASSERT_TRUE (parameter.VwriteXML (out));
        EXPECT_TRUE (out.toString().contains (c.expected ? "T=\"11\" V=\"TRUE\"" : "T=\"11\" V=\"FALSE\"")) << out.toString();
    }

    ASSERT_TRUE (settings.VsaveSettings());
    const auto saved = settings.VgetSettingsFile().loadFileAsString();
    EXPECT_TRUE (saved.contains ("SKIP_DANTE=\"FALSE\"")) << saved;
}
