/*
 * Exercises Lua driver definitions from creation to deletion, both as single objects and through
 * the definition manager. The helpers build driver XML and write it to the cache, from which the
 * manager loads a driver into the Lua driver library and the device library and records it as
 * installed in the settings. Tests that go through the manager mostly load all definitions first.
 * The later tests cover reloading, where old pointers must stay usable, and files that are partly
 * bad or carry IDs outside the driver range.
 */
#include "VDefinitionTestSupport.h"
#include "support/VTestFiles.h"

#include "model/ids/VUniqueName.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "model/params/VDeviceGenericParameterID.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
/** A driver file as the cache holds it: header type, driver version, definitions. */
juce::String driverFile (int xmlType, const juce::String& luaVersion, const juce::String& definitions)
{
    // The version goes into the header, apart from the VERSION attribute of the definitions
    // inside, so a test can make the two differ. In these tests XML type 15 is accepted as a
    // driver file and type 4 is refused.
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"" + juce::String (xmlType) + "\" XML_CONSOLE_APP=\"MarwenConsole\" XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"7\" XML_LUA_VERSION=\"" + luaVersion + "\"></PELORA_HEADER>\n<LIBRARY><DRIVER_DEF>" + definitions + "</DRIVER_DEF></LIBRARY>\n</PELORA>\n";
}

juce::String driverElement (int id, const juce::String& name, const juce::String& extra = {}, const juce::String& version = "1.0.0")
{
    // XML forbids the same attribute twice in one element, so the standard description is added
    // only when extra brings no DESC of its own. The texts are inserted unescaped: a caller must
    // pass them already escaped.
    return "<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"" + name + "\" MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" VERSION=\"" + version + "\" " + (extra.contains ("DESC=") ? extra : extra + " DESC=\"" + name + " driver\"") + "/>";
}

juce::File writeCacheFile (int id, const juce::String& content)
{
    // The path comes from the library itself, so the file lies exactly where the code under test
    // will look for it.
    juce::File file (VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (id));
    file.getParentDirectory().createDirectory();
    VTestFiles::VwriteText (file, content);
    return file;
}

} // namespace

// Gives the tests direct access to the manager's own Lua driver library, so a definition loaded
// through drivers() is also found through manager().
class VLuaDriverDefinitionTest : public VDefinitionTest
{
protected:
    VLuaDeviceDriverDefinitionLibrary& drivers() { return manager().VgetLuaDriverLibrary(); }
};

TEST_F (VLuaDriverDefinitionTest, NewDriverIsAUniqueUserDriverWithTheTemplateScript)
{
    VLuaDeviceDriverDefinition first;
    EXPECT_EQ (first.VgetName(), "NewDriver");
    EXPECT_EQ (first.VgetDescription(), "Custom Lua Driver");
    EXPECT_TRUE (first.VisCustom());
    EXPECT_EQ (first.VgetVersion(), "1.0.0");
    EXPECT_EQ (first.VgetManufacturer(), "User Defined");
    EXPECT_EQ (first.VgetCategory1(), "Custom Defined");
    EXPECT_EQ (first.VgetBootID(), 0x4001);
    EXPECT_EQ (first.VgetMasterIOCard(), "CARD_CUSTOM_MASTER");
    // A driver that was just created counts as last modified at its creation, so both dates are
    // the same text.
    EXPECT_EQ (first.VgetCreateDate(), first.VgetModifiedDate());
    EXPECT_EQ (first.VgetCreateDate().length(), 19);
    // Only the presence of these names is checked, so the rest of the template script may change
    // freely.
    for (auto* callback : {"LuaDriverInitialization", "LuaTCPServerConnectionCreatedCallback", "LuaTCPServerConnectionClosedCallback",
                           "LuaTCPServerMessageReceivedCallback", "LuaTCPClientMessageReceivedCallback", "LuaUDPServerMessageReceivedCallback",
                           "LuaUIUpdatedCallback", "LuaTimerCallback", "Starting Lua Script initialization for processor ID : "})
        EXPECT_TRUE (first.VgetLuaScript().contains (callback)) << callback;

    // Names held by loaded drivers are not given out again.
    auto element = VparseTestXml (driverElement (4500001, "NewDriver", "DESC=\"Custom Lua Driver\""));
    // The first driver was never put into a library, so its name alone would not block anything.
    // This loaded one does, and both the name and the description get the suffix "-1".
    ASSERT_TRUE (drivers().vloadComponentDefinition (*element));
    VLuaDeviceDriverDefinition second;
    EXPECT_EQ (second.VgetName(), "NewDriver-1");
    EXPECT_EQ (second.VgetDescription(), "Custom Lua Driver-1");
}

TEST_F (VLuaDriverDefinitionTest, SignatureIsTheMD5OfDescriptionManufacturerAuthorAndDate)
{
    VLuaDeviceDriverDefinition driver;
    driver.VsetDescription ("My Driver");
    driver.VsetManufacturer ("Acme");
    driver.VsetAuthor ("alice");
    // The parts are joined in this order with no separator. The creation date is taken from the
    // driver, since it differs from run to run.
    const auto text = juce::String ("My Driver") + "Acme" + "alice" + driver.VgetCreateDate();
    const auto expected = juce::MD5 (text.toUTF8()).toHexString();

    // Computing the signature also stores it, which is why VgetSign returns the same text straight
    // afterwards.
    EXPECT_EQ (driver.VcomputeSignature(), expected);
    EXPECT_EQ (driver.VgetSign(), expected);
    EXPECT_EQ (expected.length(), 32);
    EXPECT_EQ (expected, expected.toLowerCase());
    // A second run gives the same result, so the stored signature is not part of its own input.
    EXPECT_EQ (driver.VcomputeSignature(), expected);
    driver.VsetAuthor ("bob");
    EXPECT_NE (driver.VcomputeSignature(), expected);
}

TEST_F (VLuaDriverDefinitionTest, ParametersAreAddedAndRemovedWithIDsEqualToTheirPositions)
{
    VLuaDeviceDriverDefinition driver;
    // VaddParameter reports the position of the new parameter through this argument, so after
    // three calls it holds 2.
    int index = -1;
    for (int i = 0; i < 3; ++i)
        driver.VaddParameter (index)->VsetName ("P" + juce::String (i));
    EXPECT_EQ (index, 2);
    auto* third = driver.VgetParameter (2);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->VgetDataType(), 12);
    EXPECT_EQ (third->VgetDefaultValue(), "Default");

    // Removing the first of P0, P1, P2 moves the others down and renumbers them: P1 goes from ID 1
    // to 0 and P2 from 2 to 1. An ID kept from before a removal may therefore name another
    // parameter.
    EXPECT_TRUE (driver.VremoveParameter (0));
    ASSERT_EQ (driver.VgetNumParameters(), 2);
    EXPECT_EQ (driver.VgetParameterName (0), "P1");
    EXPECT_EQ (driver.VgetParameterName (1), "P2");
    EXPECT_EQ (driver.VgetParameter (0)->VgetID(), 0);
    EXPECT_EQ (driver.VgetParameter (1)->VgetID(), 1);

    // With two parameters left, 2 is the first position past the end. Bad positions give false,
    // null or an empty name.
    EXPECT_FALSE (driver.VremoveParameter (2));
    EXPECT_FALSE (driver.VremoveParameter (-1));
    EXPECT_EQ (driver.VgetParameter (5), nullptr);
    EXPECT_EQ (driver.VgetParameterName (-1), "");
    EXPECT_TRUE (driver.VremoveParameter (1));
    EXPECT_TRUE (driver.VremoveParameter (0));
    EXPECT_FALSE (driver.VremoveParameter (0));
}

TEST_F (VLuaDriverDefinitionTest, AFileCannotMakeADriverHoldMoreParametersThanTheCap)
{
    // Each parameter becomes a row of five controls in the driver editor.
    VLogCapture log;
    juce::String children;
    // The bound is inclusive on purpose: with a cap of 1000 this makes 1001 elements, IDs 0 to
    // 1000, exactly one too many.
    for (int i = 0; i <= VLuaDeviceDriverDefinition::maxParameters; ++i)
        children << "<DEVICE_PARAM_ID ID=\"" << i << "\" PARAM_ID_D_TYPE=\"12\" NAME=\"P" << i << "\"/>";
    auto element = VparseTestXml ("<DEFINITION ID=\"4500003\" NAME=\"Many\" MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\">" + children
                                  + "</DEFINITION>");
    VLuaDeviceDriverDefinition driver;
    // Too many parameters do not make the load fail. The first 1000 are kept in file order and the
    // surplus is only logged.
    ASSERT_EQ (driver.VloadXML (element.get()), 4500003);
    EXPECT_EQ (driver.VgetNumParameters(), VLuaDeviceDriverDefinition::maxParameters);
    EXPECT_EQ (driver.VgetParameterName (VLuaDeviceDriverDefinition::maxParameters - 1),
               "P" + juce::String (VLuaDeviceDriverDefinition::maxParameters - 1));
    EXPECT_TRUE (log.contains ("VLuaDeviceDriverDefinition::VloadXML: more than 1000 device parameters, the rest skipped. ID=4500003"));

    // The cap also holds for parameters added by hand. A refused call returns null and sets the
    // index to -1, so the 0 stored here must not survive.
    int index = 0;
    EXPECT_EQ (driver.VaddParameter (index), nullptr);
    EXPECT_EQ (index, -1);
    EXPECT_EQ (driver.VgetNumParameters(), VLuaDeviceDriverDefinition::maxParameters);
    // Removing one parameter makes room for exactly one more, which is placed at the end, at
    // position 999.
    ASSERT_TRUE (driver.VremoveParameter (0));
    EXPECT_NE (driver.VaddParameter (index), nullptr);
    EXPECT_EQ (index, VLuaDeviceDriverDefinition::maxParameters - 1);
}

TEST_F (VLuaDriverDefinitionTest, NetworkPointCountsDriveTheConfigurationMap)
{
    VLuaDeviceDriverDefinition driver;
    driver.VsetNumNetOut (2);
    EXPECT_TRUE (driver.VhasConfMap());
    // Setting one count to zero does not clear the map while the other is still above zero: two
    // outputs remain here. Only when both are zero is it gone.
    driver.VsetNumNetIn (0);
    EXPECT_TRUE (driver.VhasConfMap());
    driver.VsetNumNetOut (0);
    EXPECT_FALSE (driver.VhasConfMap());
}

TEST_F (VLuaDriverDefinitionTest, DefaultsBecomeTypedKeyAttributes)
{
    VLuaDeviceDriverDefinition driver;
    // The ten parameters cover normal values, values out of range and values that give no entry.
    // Entry positions match the parameter IDs only up to 6, because IDs 7 and 8 add nothing and ID
    // 9 becomes entry 7.
    auto element = VparseTestXml (R"(<DEFINITION ID="4500002" NAME="K" MASTER_IO_CARD="CARD_CUSTOM_MASTER">
        <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="1" NAME="Bytes" DEFAULT="0A 1b  ff"/>
        <DEVICE_PARAM_ID ID="1" PARAM_ID_D_TYPE="2" NAME="U8" DEFAULT="300"/>
        <DEVICE_PARAM_ID ID="2" PARAM_ID_D_TYPE="11" NAME="Flag" DEFAULT="2"/>
        <DEVICE_PARAM_ID ID="3" PARAM_ID_D_TYPE="7" NAME="I16" DEFAULT="-2"/>
        <DEVICE_PARAM_ID ID="4" PARAM_ID_D_TYPE="9" NAME="I64" DEFAULT="-5000000000"/>
        <DEVICE_PARAM_ID ID="5" PARAM_ID_D_TYPE="12" NAME="Text" DEFAULT="abc"/>
        <DEVICE_PARAM_ID ID="6" PARAM_ID_D_TYPE="1" NAME="Empty" DEFAULT=""/>
        <DEVICE_PARAM_ID ID="7" PARAM_ID_D_TYPE="1" NAME="Blanks" DEFAULT="   "/>
        <DEVICE_PARAM_ID ID="8" PARAM_ID_D_TYPE="0" NAME="Unknown" DEFAULT="1"/>
        <DEVICE_PARAM_ID ID="9" PARAM_ID_D_TYPE="11" NAME="On" DEFAULT="1"/>
    </DEFINITION>)");
    ASSERT_EQ (driver.VloadXML (element.get()), 4500002);
    ASSERT_EQ (driver.VgetNumParameters(), 10);

    VDeviceGenericParameterID list;
    list.VaddKeyAttributeUInt8 (9); // replaced, not kept
    driver.VfillDeviceKeyAttributes (&list);
    ASSERT_EQ (list.VgetEntryCount(), 8);

    const uint8_t* bytes = nullptr;
    int size = 0;
    ASSERT_TRUE (list.VgetKeyAttributeBinary (0, bytes, size));
    // The double space before ff adds no byte here. This differs from VappendKeyAttribute called
    // on a definition built with VsetDefaultValue, where "01  02" gives a zero byte in the middle.
    ASSERT_EQ (size, 3);
    EXPECT_EQ (bytes[0], 0x0A);
    EXPECT_EQ (bytes[1], 0x1B);
    EXPECT_EQ (bytes[2], 0xFF);
    uint8_t u8 = 0;
    EXPECT_TRUE (list.VgetKeyAttributeUInt8 (1, u8));
    // 300 wraps to eight bits: 300 - 256 = 44.
    EXPECT_EQ (u8, 44);
    // The flag starts as true to prove that "2" is written as false. Only the texts for true and
    // "1" switch a flag on.
    bool flag = true;
    EXPECT_TRUE (list.VgetKeyAttributeBoolean (2, flag));
    EXPECT_FALSE (flag);
    int16_t i16 = 0;
    EXPECT_TRUE (list.VgetKeyAttributeInt16 (3, i16));
    EXPECT_EQ (i16, -2);
    // -5000000000 does not fit into 32 bits, so this fails if the value passes through a narrower
    // integer.
    int64_t i64 = 0;
    EXPECT_TRUE (list.VgetKeyAttributeInt64 (4, i64));
    EXPECT_EQ (i64, -5000000000LL);
    juce::String text;
    EXPECT_TRUE (list.VgetKeyAttributeString (5, text));
    EXPECT_EQ (text, "abc");
    ASSERT_TRUE (list.VgetKeyAttributeBinary (6, bytes, size)); // an empty default is one zero byte
    EXPECT_EQ (size, 1);
    EXPECT_EQ (bytes[0], 0);
    EXPECT_TRUE (list.VgetKeyAttributeBoolean (7, flag)); // separators only and type 0 add nothing
    EXPECT_TRUE (flag);

    // A null list must be accepted without a crash.
    driver.VfillDeviceKeyAttributes (nullptr);
}

TEST_F (VLuaDriverDefinitionTest, SavedDefinitionEscapesEveryTextAndReadsBack)
{
    VLuaDeviceDriverDefinition driver;
    driver.VsetDefinitionID (4500007);
    // The texts contain the characters XML reserves, namely quotes, angle brackets and ampersands,
    // and the script also has line breaks. All of them must come back unchanged after saving and
    // loading.
    driver.VsetName ("Amp <\"A\"> & Co");
    driver.VsetAuthor ("O'Neil");
    driver.VsetLuaScript ("if a < b and c > d then\n  VConsoleLog(\"x & y\")\nend\n");
    driver.VsetNumIn (2);
    int index = 0;
    driver.VaddParameter (index)->VsetName ("Port \"main\"");

    // A signature from an imported file may hold any text.
    auto imported = VparseTestXml ("<DEFINITION ID=\"4500007\" NAME=\"X\" SIGN=\"ab&quot;&gt;&lt;x\"/>");
    VLuaDeviceDriverDefinition source;
    // The return value is not needed here. What matters is that the signature is held unescaped in
    // memory, so that saving has to escape it again.
    source.VloadXML (imported.get());
    ASSERT_EQ (source.VgetSign(), "ab\"><x");

    juce::MemoryOutputStream out;
    ASSERT_TRUE (driver.VsaveXML (out));
    juce::MemoryOutputStream signedOut;
    ASSERT_TRUE (source.VsaveXML (signedOut));
    EXPECT_TRUE (signedOut.toString().contains ("SIGN=\"ab&quot;&gt;&lt;x\""));
    // No download URL was given to this driver, so the attribute is left out instead of being
    // written empty.
    EXPECT_FALSE (out.toString().contains ("DL_URL"));

    // Parsing the output again shows that it is well formed, and the copy shows that no text was
    // changed on the way.
    auto reread = VparseTestXml (out.toString());
    ASSERT_NE (reread, nullptr);
    VLuaDeviceDriverDefinition copy;
    ASSERT_EQ (copy.VloadXML (reread.get()), 4500007);
    EXPECT_EQ (copy.VgetName(), driver.VgetName());
    EXPECT_EQ (copy.VgetAuthor(), "O'Neil");
    EXPECT_EQ (copy.VgetLuaScript(), driver.VgetLuaScript());
    EXPECT_EQ (copy.VgetNumIn(), 2);
    EXPECT_TRUE (copy.VisCustom());
    ASSERT_EQ (copy.VgetNumParameters(), 1);
    EXPECT_EQ (copy.VgetParameterName (0), "Port \"main\"");

    // An empty script leaves no trace in the output. CUSTOM is then directly followed by the line
    // break and the end of the opening tag.
    VLuaDeviceDriverDefinition empty;
    empty.VsetLuaScript ({});
    juce::MemoryOutputStream noScript;
    ASSERT_TRUE (empty.VsaveXML (noScript));
    EXPECT_FALSE (noScript.toString().contains ("LUA_SCRIPT"));
    EXPECT_TRUE (noScript.toString().contains ("CUSTOM=\"TRUE\"\n>"));
}

TEST_F (VLuaDriverDefinitionTest, InstalledAndUpdateStatesFollowTheCacheFile)
{
    auto element = VparseTestXml (driverElement (4100001, "Official"));
    VLuaDeviceDriverDefinition driver;
    driver.VloadXML (element.get());
    // No cache file exists for this ID yet, so loading the element alone does not make the driver
    // installed.
    EXPECT_FALSE (driver.VisInstalled());

    struct Case
    {
        int xmlType;
        const char* cachedVersion;
        bool installed, update;
    };
    // The definition itself has version 1.0.0, and the header version of the cache file is
    // compared with it. Equal versions mean installed and current, 1.0.1 means an update, and a
    // file of type 4 does not count as installed even though its version matches.
    const Case cases[] = {{15, "1.0.0", true, false}, {15, "1.0.1", true, true}, {4, "1.0.0", false, false}};
    for (auto& c : cases)
    {
        writeCacheFile (4100001, driverFile (c.xmlType, c.cachedVersion, driverElement (4100001, "Official")));
        // The state is held in the definition, so it has to be refreshed after the cache file has
        // changed.
        driver.VupdateInstalledState();
        EXPECT_EQ (driver.VisInstalled(), c.installed) << c.xmlType << " " << c.cachedVersion;
        EXPECT_EQ (driver.VisUpdateAvailable(), c.update) << c.xmlType << " " << c.cachedVersion;
    }
}

TEST_F (VLuaDriverDefinitionTest, CacheNamesAndIDs)
{
    EXPECT_EQ (VDefinitionLibraryManager::VgetLuaDriverCacheFileName (4500012), "Lua_4500012.xml");
    EXPECT_TRUE (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (4500012).endsWith ("/LuaDriverCache/Lua_4500012.xml"));
    EXPECT_EQ (VDefinitionLibraryManager::VgetDriverIDFromCacheFileName ("Lua_4500012.xml"), 4500012);
    // A name without digits gives 0, which stands for no driver ID.
    EXPECT_EQ (VDefinitionLibraryManager::VgetDriverIDFromCacheFileName ("Lua_.xml"), 0);
    // Both kinds of path separator are understood on every platform, so a Windows path also works
    // elsewhere.
    EXPECT_EQ (VLuaDeviceDriverDefinitionLibrary::VgetFileNameOfPath ("C:\\drivers\\Lua_1.xml"), "Lua_1.xml");
    EXPECT_EQ (VLuaDeviceDriverDefinitionLibrary::VgetFileNameOfPath ("/home/u/Lua_2.xml"), "Lua_2.xml");

    EXPECT_EQ (manager().VgetNextLuaDriverID(), 4500001);
    // The next ID follows the highest one noted, whatever the order: after 4500004, noting 4500002
    // changes nothing, and 4500005 comes next.
    manager().VnoteLuaDriverID (4500004);
    manager().VnoteLuaDriverID (4500002);
    EXPECT_EQ (manager().VgetNextLuaDriverID(), 4500005);
    // User driver IDs start at 4500000, although the first one handed out above is 4500001.
    EXPECT_TRUE (VDefinitionLibraryManager::VisUserLuaDriverID (4500000));
    EXPECT_FALSE (VDefinitionLibraryManager::VisUserLuaDriverID (4499999));
}

TEST_F (VLuaDriverDefinitionTest, InstalledDriverWithAWrongCacheFileReportsItsError)
{
    VLogCapture log (4);
    ASSERT_TRUE (manager().VloadAllDefinitions());
    // The settings list the driver as installed, but its cache file has XML type 4, so the load
    // has to fail for this ID.
    VSystemSettings::get().installedDrivers = "4500003";
    const auto file = writeCacheFile (4500003, driverFile (4, "1.0.0", driverElement (4500003, "Wrong")));

    // Errors are appended, so text from earlier steps must still be there afterwards.
    juce::String errors ("before\n");
    EXPECT_FALSE (manager().VloadInstalledDriversFromCache (VSystemSettings::get().VgetInstalledDriverIDs(), errors));
    EXPECT_TRUE (log.contains ("VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: invalid XML Type detected in file:Lua_4500003.xml"));
    EXPECT_EQ (errors, "before\nLua Driver ID : 4500003 Error loading in driver definition cache file : " + file.getFullPathName() + "\n");
    // The ID counts as taken even though its driver could not be loaded. Otherwise a new driver
    // could be given the ID of one that is still listed as installed.
    EXPECT_EQ (manager().VgetNextLuaDriverID(), 4500004);
    EXPECT_EQ (manager().VgetLuaDriverLibrary().VgetNumDefinitions(), 0);
}

TEST_F (VLuaDriverDefinitionTest, CachedUserDriverLoadsIntoBothLibrariesAndIsFoundBySign)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    writeCacheFile (4500005, driverFile (15, "1.0.0", driverElement (4500005, "UserAmp", "SIGN=\"0123abcd\" CUSTOM=\"TRUE\"")));

    juce::String errors;
    EXPECT_TRUE (manager().VloadLuaDriverFromCache (4500005, errors));
    EXPECT_TRUE (errors.isEmpty());
    auto* driver = manager().VgetLuaDeviceDriverDefinition (4500005);
    ASSERT_NE (driver, nullptr);
    EXPECT_TRUE (driver->VisInstalled());
    EXPECT_NE (manager().VgetMarwenDeviceLibrary().VgetDefinitionByID (4500005), nullptr);
    // The driver now has a definition in each library, and the general lookup returns the one from
    // the device library, not the Lua driver object.
    EXPECT_EQ (manager().VgetDefinition (4500005), manager().VgetMarwenDeviceLibrary().VgetDefinitionByID (4500005));
    // Loading from the cache also records the driver as installed and saves the settings file, so
    // the caller has no separate step to do.
    EXPECT_EQ (VSystemSettings::get().VgetInstalledDriverIDs(), juce::Array<int>{4500005});
    EXPECT_TRUE (VSystemSettings::get().VgetSettingsFile().existsAsFile());
    EXPECT_EQ (manager().VgetLuaDriverIDBySign ("0123abcd"), 4500005);
    EXPECT_EQ (manager().VgetInstalledLuaDriverIDList(), juce::Array<int>{4500005});
    // Names are compared without regard to case: "useramp" collides with "UserAmp".
    EXPECT_TRUE (drivers().VisNameUsed ("useramp"));

    // Loading the same file again exchanges the definition for a new one; the one held
    // before stays usable with its values.
    EXPECT_TRUE (manager().VloadLuaDriverFromCache (4500005, errors));
    auto* reloaded = manager().VgetLuaDeviceDriverDefinition (4500005);
    ASSERT_NE (reloaded, nullptr);
    // Callers that keep a pointer across a reload go on seeing the old object, so they must look
    // the driver up again to get the new values.
    EXPECT_NE (reloaded, driver);
    EXPECT_EQ (driver->VgetName(), "UserAmp");
    EXPECT_EQ (reloaded->VgetSign(), "0123abcd");
    EXPECT_EQ (manager().VgetLuaDriverIDBySign ("0123abcd"), 4500005);
    EXPECT_EQ (manager().VgetLuaDriverLibrary().VgetNumDefinitions(), 1);

    // A driver marked as deleted is skipped by the signature lookup, which then returns 0, and by
    // the list of active drivers. An unknown ID cannot be marked and gives false.
    EXPECT_TRUE (manager().VmarkLuaDriverDeleted (4500005));
    EXPECT_EQ (manager().VgetLuaDriverIDBySign ("0123abcd"), 0);
    EXPECT_TRUE (manager().VgetActiveLuaDriverIDList().isEmpty());
    EXPECT_FALSE (manager().VmarkLuaDriverDeleted (4500099));
}

TEST_F (VLuaDriverDefinitionTest, DriverFilesWithBadElementsKeepTheGoodOnes)
{
    VLogCapture log (4);
    // The element without an ID stands between two good ones, to show that reading goes on after
    // it.
    const auto file = writeCacheFile (4500006, driverFile (15, "1.0.0", driverElement (4500006, "Good") + "<DEFINITION NAME=\"NoID\"/>" + driverElement (4500008, "Other", "SIGN=\"ff\"")));
    // The result is false as soon as one element is bad, but nothing is rolled back: false does
    // not mean that no driver was loaded.
    EXPECT_FALSE (drivers().VinstallLuaDriverXML (file.getFullPathName()));
    EXPECT_TRUE (log.contains ("VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: Cannot obtain proper protocol ID for file : Lua_4500006.xml"));
    EXPECT_NE (drivers().VgetDriver (4500006), nullptr);
    EXPECT_NE (drivers().VgetDriver (4500008), nullptr);
    EXPECT_EQ (drivers().VgetDriverIDBySign ("ff"), 4500008);

    EXPECT_FALSE (drivers().VinstallLuaDriverXML (configRoot().getChildFile ("missing/Lua_1.xml").getFullPathName()));
    EXPECT_TRUE (log.contains ("VinstallLuaDriverXML: Driver file not found. Skipping config file : Lua_1.xml"));
    // An empty path is refused like a missing file.
    EXPECT_FALSE (drivers().VinstallLuaDriverXML ({}));
}

TEST_F (VLuaDriverDefinitionTest, OfficialListLoadsTwiceIntoOneDefinitionPerLibrary)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    auto listFile = juce::File (VSystemSettings::get().VgetApplicationDataPath()).getChildFile ("LuaOfficalDriver.xml");
    listFile.getParentDirectory().createDirectory();

    // The list and the driver have separate versions. The first ends up in the settings, the
    // second decides whether an update is available.
    auto writeList = [&] (const juce::String& listVersion, const juce::String& driverVersion)
    {
        VTestFiles::VwriteText (listFile, "<LIST><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"" + listVersion + "\">" + driverElement (4100002, "Projector", "DL_URL=\"https://example.invalid/Lua_4100002.xml\"", driverVersion) + "</LUA_DRIVER_LIST></LIST>");
    };

    writeList ("7", "1.0.0");
    ASSERT_TRUE (manager().VloadLuaOfficalDriverListFromFile());
    auto* driver = manager().VgetLuaDeviceDriverDefinition (4100002);
    ASSERT_NE (driver, nullptr);
    EXPECT_EQ (driver->VgetDownloadURL(), "https://example.invalid/Lua_4100002.xml");
    // The driver is known from the list but has no cache file yet, so it is offered as not
    // installed.
    EXPECT_EQ (manager().VgetNotInstalledOfficialDriverIDList(), juce::Array<int>{4100002});

    // The list now offers 2.0.0 while the cache holds 1.0.0, so after the reload the driver is
    // both installed and open to an update.
    writeList ("8", "2.0.0");
    writeCacheFile (4100002, driverFile (15, "1.0.0", driverElement (4100002, "Projector")));
    ASSERT_TRUE (manager().VloadLuaOfficalDriverListFromFile());
    auto* reloaded = manager().VgetLuaDeviceDriverDefinition (4100002);
    ASSERT_NE (reloaded, nullptr);
    // The pointer from the first load still shows the old version, since a reload makes a new
    // object and leaves the old one unchanged.
    EXPECT_EQ (driver->VgetVersion(), "1.0.0");
    EXPECT_EQ (reloaded->VgetVersion(), "2.0.0");
    EXPECT_TRUE (reloaded->VisInstalled());
    EXPECT_TRUE (reloaded->VisUpdateAvailable());

    // The cached file carries no download URL and no queued or pending mark: the
    // reload keeps them.
    reloaded->VsetDownloadQueued (true);
    reloaded->VsetDownloadPending (true);
    juce::String errors;
    EXPECT_TRUE (manager().VloadOfficialDriversFromCache (errors));
    auto* fromCache = manager().VgetLuaDeviceDriverDefinition (4100002);
    ASSERT_NE (fromCache, nullptr);
    // The version now comes from the cached file, while the download fields are carried over from
    // the definition it replaces.
    EXPECT_EQ (fromCache->VgetVersion(), "1.0.0");
    EXPECT_EQ (fromCache->VgetDownloadURL(), "https://example.invalid/Lua_4100002.xml");
    EXPECT_TRUE (fromCache->VisDownloadQueued());
    EXPECT_TRUE (fromCache->VisDownloadPending());
    EXPECT_EQ (VSystemSettings::get().luaOfficialDriverVersion, "8");
    // Two list loads and one cache load of the same ID still leave a single definition.
    EXPECT_EQ (manager().VgetLuaDriverLibrary().VgetNumDefinitions(), 1);
    EXPECT_EQ (manager().VgetLuaDriverIDBySign ("anything"), 0);

    // An unreadable list is an error, but a missing one is not: without the file the load
    // succeeds.
    VTestFiles::VwriteText (listFile, "this is not xml");
    EXPECT_FALSE (manager().VloadLuaOfficalDriverListFromFile());
    listFile.deleteFile();
    EXPECT_TRUE (manager().VloadLuaOfficalDriverListFromFile());
}

TEST_F (VLuaDriverDefinitionTest, DriverFilesCannotReplaceBuiltInDefinitions)
{
    VLogCapture log (4);
    ASSERT_TRUE (manager().VloadAllDefinitions());
    // The cast shows that this ID belongs to a device definition. The same lookup at the end
    // proves that none of the three attempts below has changed it.
    auto* builtIn = dynamic_cast<VMarwenDeviceDefinition*> (manager().VgetDefinition (701008));
    ASSERT_NE (builtIn, nullptr);
    ASSERT_EQ (builtIn->VgetName(), "MDSP-816");

    // A cached driver file that carries a built-in device's ID next to its own driver.
    writeCacheFile (4500010, driverFile (15, "1.0.0", driverElement (701008, "Hijack") + driverElement (4500010, "Mine")));
    juce::String errors;
    // The foreign ID makes the whole call report failure, and the error names the driver that was
    // asked for, 4500010, not the refused 701008.
    EXPECT_FALSE (manager().VloadLuaDriverFromCache (4500010, errors));
    EXPECT_TRUE (errors.contains ("Lua Driver ID : 4500010"));
    EXPECT_TRUE (log.contains ("VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: ID 701008 is not a Lua driver ID, definition skipped in file : Lua_4500010.xml"));

    // The same file installed straight into the device library.
    EXPECT_FALSE (manager().VgetMarwenDeviceLibrary().VreInstallLuaDriverDeviceXML (VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (4500010)));
    EXPECT_TRUE (log.contains ("VMarwenDeviceDefinitionLibrary->VreInstallLuaDriverDeviceXML: ID 701008 is not a Lua driver ID, definition skipped in file : Lua_4500010.xml"));
    // Only the foreign element is skipped; the file's own driver is installed despite the false
    // result.
    EXPECT_NE (manager().VgetMarwenDeviceLibrary().VgetDefinitionByID (4500010), nullptr);

    // An official list entry with the built-in ID; the real driver beside it still loads.
    auto listFile = juce::File (VSystemSettings::get().VgetApplicationDataPath()).getChildFile ("LuaOfficalDriver.xml");
    // 3999999 and 6000000 lie just outside the range of driver IDs on either side, and 4100003
    // lies within it.
    VTestFiles::VwriteText (listFile, "<LIST><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"1\">" + driverElement (701008, "Hijack")
                              + driverElement (4100003, "Screen") + driverElement (3999999, "Below") + driverElement (6000000, "Above")
                              + "</LUA_DRIVER_LIST></LIST>");
    // Unlike the cached file, a list with refused entries still counts as loaded; the refusals
    // appear only in the log, once for each library.
    EXPECT_TRUE (manager().VloadLuaOfficalDriverListFromFile());
    EXPECT_TRUE (log.contains ("VLuaDeviceDriverDefinitionLibrary::VreloadComponentDefinition: ID 701008 is not a Lua driver ID. Skipping definition!"));
    EXPECT_TRUE (log.contains ("VMarwenDeviceDefinitionLibrary::VreloadComponentDefinition: ID 701008 is not a Lua driver ID. Skipping definition!"));
    EXPECT_NE (manager().VgetLuaDeviceDriverDefinition (4100003), nullptr);
    for (int id : { 701008, 3999999, 6000000 })
        EXPECT_EQ (manager().VgetLuaDriverLibrary().VgetDefinitionByID (id), nullptr) << id;
    // 701008 is left out here because the device library rightly holds its built-in definition
    // under that ID.
    for (int id : { 3999999, 6000000 })
        EXPECT_EQ (manager().VgetMarwenDeviceLibrary().VgetDefinitionByID (id), nullptr) << id;

    // The built-in device is the one it was, with its own data.
    auto* device = dynamic_cast<VMarwenDeviceDefinition*> (manager().VgetDefinition (701008));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetName(), "MDSP-816");
    EXPECT_EQ (device->VgetBootID(), 0x3010);
    // The lookup by name must not find the refused entry either.
    EXPECT_EQ (manager().VgetDefinition (juce::String ("Hijack")), nullptr);
}
