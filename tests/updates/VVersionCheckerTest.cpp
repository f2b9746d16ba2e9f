/*
 * Runs version check passes against a fake server and verifies which lists are fetched, stored,
 * reloaded and announced. A pass first gets the version file, then fetches a list whose version
 * there differs from the one held locally. The fixture seeds the held state with the defaults of
 * Versions, so a test serves a copy with one field changed and sees the effect of that field
 * alone. Firmware and design lists live in static state shared by the whole process, so teardown
 * has to clear them.
 */
#include "VUpdateTestSupport.h"
#include "support/VTestFiles.h"

#include "core/VAppDataFolder.h"
#include "core/VDSPDesignInfo.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VSystemSettings.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "updates/VVersionChecker.h"

#include <gtest/gtest.h>

using namespace VUpdateTestSupport;
using Response = VFakeHttpServer::Response;

namespace
{
// The fake server answers by exact path, so these must match what the checker requests character
// for character.
const char* versionPath = "/divizuve/Software/PeloraDivizuveRazozVersion.xml";
const char* firmwarePath = "/divizuve/Software/FirmwareVersion.xml";
const char* designPath = "/divizuve/Software/DSPTemplateList.xml";
const char* luaPath = "/divizuve/Software/LuaOfficalDriver.xml";

// The defaults describe both the seeded local state and an unchanged server, so changing one field
// makes exactly one difference between them.
struct Versions
{
    std::string software = "4.9.0.1", firmware = "11", design = "21", lua = "31", help = "41";
    // The OTHER element sits between the notes to show that its text is left out of the joined
    // release note.
    std::string notes = "<NOTE TEXT=\"a\"/><NOTE TEXT=\"b\"/><OTHER TEXT=\"x\"/><NOTE TEXT=\"c\"/>";
};

// Used both for what the server sends and for the expected local copy, so the stored file is
// compared byte for byte.
std::string versionFile (const Versions& v)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MARWEN_CONSOLE_VERSION CONSOLE_SOFTWARE_VERSION=\"" + v.software
         + "\" FIRMWARE_FILE_VERSION=\"" + v.firmware + "\" DESIGN_TEMPLATE_VERSION=\"" + v.design
         + "\" LUA_DRIVER_LIST_VERSION=\"" + v.lua + "\" HELP_FILE_VERSION=\"" + v.help
         + "\" WIN_SOFTWARE_URL=\"https://download.example/setup.zip\">" + v.notes + "</MARWEN_CONSOLE_VERSION>\n";
}

std::string firmwareList (const std::string& version)
{
    return "<FIRMWARE_LIST FIRMWARE_FILE_VERSION=\"" + version + "\"></FIRMWARE_LIST>\n";
}

std::string designList (const std::string& version)
{
    return "<DESIGN_LIST DESIGN_TEMPLATE_VERSION=\"" + version + "\"></DESIGN_LIST>\n";
}

// Has no lock: runPass waits for the checker's thread to end before a test reads the records.
class CheckerRecordingListener : public VVersionCheckerListener
{
public:
    struct Report
    {
        bool newSoftware, newFirmware;
        juce::String software, help, url, note;
    };

    void VnewVersionDetectedHandler (bool s, bool f, const juce::String& sw, const juce::String& help,
                                     const juce::String& url, const juce::String& note) override
    {
        reports.push_back ({ s, f, sw, help, url, note });
    }

    // Driver list news arrives through its own handler, apart from the version reports, so tests
    // can check that one came without the other.
    void VluaDriverListUpdatedHandler (const juce::String& note) override { luaNotes.add (note); }

    std::vector<Report> reports;
    juce::StringArray luaNotes;
};

/** A data folder whose held lists carry the versions of `Versions` and a checker
    pointed at the fake server. */
class VersionCheckerTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        data = VAppDataFolder::VgetDataFolder();
        data.createDirectory();
        seed (Versions {});
    }

    void TearDown() override
    {
        // Without this the next test in the same process would begin with the lists loaded here.
        VDeviceFirmwareInfo::Vclear();
        VDSPDesignInfo::Vclear();
        VTempDataFolder::TearDown();
    }

    // Writes both list files, loads them into the static holders and sets the held driver version.
    // That one is kept in the settings, so no driver list file is written and its absence can be
    // tested. The closing assertions stop a test whose starting state did not load.
    void seed (const Versions& v)
    {
        writeFile ("FirmwareVersion.xml", firmwareList (v.firmware));
        writeFile ("DSPTemplateList.xml", designList (v.design));
        VDeviceFirmwareInfo::VloadFirmwareListFromFile();
        VDSPDesignInfo::VloadDesignListFromFile();
        VSystemSettings::get().luaOfficialDriverVersion = juce::String (v.lua);
        ASSERT_EQ (VDeviceFirmwareInfo::VgetVersion(), juce::String (v.firmware));
        ASSERT_EQ (VDSPDesignInfo::VgetVersion(), juce::String (v.design));
    }

    /** Writes the bytes as they stand (no line-end conversion). */
    void writeFile (const char* name, const std::string& bytes) const
    {
        ASSERT_TRUE (VTestFiles::Vwrite (data.getChildFile (name), bytes.data(), bytes.size()));
    }

    void runPass()
    {
        // Each pass gets a new checker, so what carries over between passes is the data folder,
        // the static lists and the settings.
        VVersionChecker checker (juce::String (server.VbaseUrl()), 3000);
        checker.VaddListener (&listener);
        checker.startThread();
        // The wait makes the pass complete before the local checker is destroyed and before the
        // caller looks at the results.
        ASSERT_TRUE (checker.waitForThreadToExit (20000));
    }

    VFakeHttpServer server;
    CheckerRecordingListener listener;
    juce::File data;
};
} // namespace

TEST_F (VersionCheckerTest, UnchangedVersionsFetchOnlyTheVersionFileAndTellNobody)
{
    server.Vserve (versionPath, Response::ok (versionFile (Versions {})));
    runPass();

    EXPECT_EQ (server.VgetRequestLines(), std::vector<std::string> ({ std::string ("GET ") + versionPath }));
    EXPECT_TRUE (listener.reports.empty());
    EXPECT_TRUE (listener.luaNotes.isEmpty());
    // No local copy existed before, so the version file is stored even though no version in it
    // differs.
    EXPECT_EQ (VreadFile (data.getChildFile ("PeloraDivizuveVersion.xml")), versionFile (Versions {}));
}

TEST_F (VersionCheckerTest, AChangedFirmwareListIsStoredReloadedAndReportedEvenWhenItsDownloadFails)
{
    Versions served;
    served.firmware = "12";
    server.Vserve (versionPath, Response::ok (versionFile (served)));
    server.Vserve (firmwarePath, Response::ok (firmwareList ("12")));
    runPass();

    EXPECT_EQ (server.VgetRequestLines(), std::vector<std::string> ({ std::string ("GET ") + versionPath,
                                                                      std::string ("GET ") + firmwarePath }));
    EXPECT_EQ (VreadFile (data.getChildFile ("FirmwareVersion.xml")), firmwareList ("12"));
    // The new list must not leave its temporary file behind; the full listing below rules out
    // other leftovers too.
    EXPECT_FALSE (data.getChildFile ("temp_FirmwareVersion.xml").exists());
    EXPECT_EQ (VlistFiles (data), std::vector<std::string> ({ "DSPTemplateList.xml", "FirmwareVersion.xml",
                                                              "PeloraDivizuveVersion.xml" }));
    // The served list was loaded as well as stored: the held version moved from 11 to 12.
    EXPECT_EQ (VDeviceFirmwareInfo::VgetVersion(), "12");
    ASSERT_EQ (listener.reports.size(), 1u);
    EXPECT_FALSE (listener.reports[0].newSoftware);
    EXPECT_TRUE (listener.reports[0].newFirmware);

    // The same change with the list answering 404: still reported, old copy kept.
    seed (Versions {});
    listener.reports.clear();
    // Capturing starts after the successful pass, so the line looked for can only come from the
    // failing one.
    VLogCapture log;
    // The seed put the held list back to 11 while the stored version file still says 12, so 13
    // differs from both.
    served.firmware = "13";
    server.Vserve (versionPath, Response::ok (versionFile (served)));
    server.Vserve (firmwarePath, Response::withStatus (404, "<html>no</html>"));
    runPass();

    EXPECT_EQ (VreadFile (data.getChildFile ("FirmwareVersion.xml")), firmwareList ("11"));
    ASSERT_EQ (listener.reports.size(), 1u);
    // The report rests on the version file alone, so the failed list download does not suppress
    // it.
    EXPECT_TRUE (listener.reports[0].newFirmware);
    EXPECT_TRUE (log.lines().contains ("VVersionChecker::run: Cannot obtain firmware detail version XML file form web site. Skipping check!"));
}

TEST_F (VersionCheckerTest, NewSoftwareIsReportedWithTheJoinedReleaseNote)
{
    Versions served;
    served.software = "5.0.0.0";
    server.Vserve (versionPath, Response::ok (versionFile (served)));
    runPass();

    ASSERT_EQ (listener.reports.size(), 1u);
    const auto& r = listener.reports[0];
    EXPECT_TRUE (r.newSoftware);
    EXPECT_FALSE (r.newFirmware);
    EXPECT_EQ (r.software, "5.0.0.0");
    EXPECT_EQ (r.help, "41");
    EXPECT_EQ (r.url, "https://download.example/setup.zip");
    // The three NOTE texts a, b and c are joined in file order without a separator; the x of OTHER
    // is missing.
    EXPECT_EQ (r.note, "abc");
}

TEST_F (VersionCheckerTest, AVersionFileEqualToTheLocalCopyIsNotRewrittenAndAHelpChangeAloneTellsNobody)
{
    Versions served;
    served.help = "42";
    const char* versionFileName = "PeloraDivizuveVersion.xml";
    const auto local = data.getChildFile (versionFileName);
    // The local copy already equals what will be served, help version 42 included.
    writeFile (versionFileName, versionFile (served));
    // Months count from 0 here, so this is 1 January 2001. Any rewrite would replace it with the
    // current time.
    const juce::Time old (2001, 0, 1, 0, 0);
    ASSERT_TRUE (local.setLastModificationTime (old));

    server.Vserve (versionPath, Response::ok (versionFile (served)));
    runPass();

    EXPECT_EQ (local.getLastModificationTime(), old);
    EXPECT_TRUE (listener.reports.empty());
    // One request, the version file itself: a changed help version leads to no further download.
    EXPECT_EQ (server.VgetRequests().size(), 1u);
}

TEST_F (VersionCheckerTest, TheLuaListIsStoredAndAnnouncedOnlyWhenWellFormed)
{
    Versions served;
    served.lua = "32";
    server.Vserve (versionPath, Response::ok (versionFile (served)));
    // A second tag opens inside the first one, so the text cannot be parsed although it starts
    // like a driver list.
    server.Vserve (luaPath, Response::ok ("<LUA_DRIVER_LIST LUA_DRIVER_NOTE=\"note\" <broken"));
    runPass();

    EXPECT_EQ (server.VcountRequests ("GET", luaPath), 1);
    EXPECT_FALSE (data.getChildFile ("LuaOfficalDriver.xml").exists());
    EXPECT_TRUE (listener.luaNotes.isEmpty());
    // A changed driver version alone does not produce a version report, whether or not its list is
    // usable.
    EXPECT_TRUE (listener.reports.empty());

    const std::string good = "<LUA_DRIVER_LIST LUA_DRIVER_NOTE=\"new drivers\" DRIVER_FILE_VERSION=\"32\"/>";
    server.Vserve (luaPath, Response::ok (good));
    // The served version file is the same as in the first pass, yet the list must be fetched
    // again: the refused one may not count as received.
    runPass();
    EXPECT_EQ (VreadFile (data.getChildFile ("LuaOfficalDriver.xml")), good);
    EXPECT_EQ (listener.luaNotes, juce::StringArray ({ "new drivers" }));
}

TEST_F (VersionCheckerTest, AChangedTemplateListIsStoredAndReloadedWithoutAReport)
{
    Versions served;
    served.design = "22";
    server.Vserve (versionPath, Response::ok (versionFile (served)));
    server.Vserve (designPath, Response::ok (designList ("22")));
    runPass();

    // Comes from the static holder, so the new list was loaded and not just written to disk.
    EXPECT_EQ (VDSPDesignInfo::VgetVersion(), "22");
    EXPECT_EQ (VreadFile (data.getChildFile ("DSPTemplateList.xml")), designList ("22"));
    EXPECT_TRUE (listener.reports.empty());
}

TEST_F (VersionCheckerTest, WithoutAServerOrWithAWrongAnswerOnlyTheFirstLineIsLogged)
{
    VLogCapture log;
    VFakeHttpServer closed;
    const auto base = closed.VbaseUrl();
    closed.Vstop();
    {
        VVersionChecker checker (juce::String (base), 2000);
        checker.VaddListener (&listener);
        // Runs one check directly on the test thread, without starting the checker's own.
        checker.VcheckOnce();
    }
    EXPECT_TRUE (log.text().contains ("*ERROR  * VVersionChecker::run: Cannot obtain software version XML file form web site. Skipping check!"));

    // An answer without the marker, and a 404 whose page carries it, count as no answer.
    for (auto response : { Response::ok ("<html>hello</html>"), Response::withStatus (404, "</MARWEN_CONSOLE_VERSION>") })
    {
        // The 404 page carries the closing marker, so looking for the marker without checking the
        // status would accept it.
        server.Vserve (versionPath, response);
        runPass();
    }
    // One request for each of the two wrong answers; the stopped server is a separate one and adds
    // none.
    EXPECT_EQ (server.VgetRequests().size(), 2u);
    EXPECT_TRUE (listener.reports.empty());
    EXPECT_FALSE (data.getChildFile ("PeloraDivizuveVersion.xml").exists());
    // Three failed checks, one line each: the stopped server, the page without the marker and the
    // 404. A follow-up message in any of them would raise the count.
    EXPECT_EQ (log.lines().size(), 3);
}

TEST (VersionFileTest, ReadsTheSixAttributesAndJoinsTheNotes)
{
    VVersionFileInfo info;
    const juce::String text (versionFile (Versions {}));
    ASSERT_TRUE (VUtility::VreadVersionFile (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), info));
    EXPECT_EQ (info.softwareVersion, "4.9.0.1");
    EXPECT_EQ (info.firmwareFileVersion, "11");
    EXPECT_EQ (info.designTemplateVersion, "21");
    EXPECT_EQ (info.luaDriverListVersion, "31");
    EXPECT_EQ (info.helpFileVersion, "41");
    EXPECT_EQ (info.softwareUrl, "https://download.example/setup.zip");
    EXPECT_EQ (info.releaseNote, "abc");

    const juce::String bare ("<MARWEN_CONSOLE_VERSION/>");
    ASSERT_TRUE (VUtility::VreadVersionFile (juce::MemoryBlock (bare.toRawUTF8(), bare.getNumBytesAsUTF8()), info));
    EXPECT_TRUE (info.softwareVersion.isEmpty() && info.releaseNote.isEmpty());
    // The 11 bytes are the text without its terminating null, so the reader has to go by the size
    // of the block.
    EXPECT_FALSE (VUtility::VreadVersionFile (juce::MemoryBlock ("no xml here", 11), info));
    EXPECT_FALSE (VUtility::VreadVersionFile (juce::MemoryBlock(), info));
}
