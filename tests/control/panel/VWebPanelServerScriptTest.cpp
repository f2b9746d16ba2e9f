// The web panel's server scripts as a unit's web server runs them: php-cgi with a
// web root, its configuration folder beside it and a session folder of its own.
#include "VWebPanelCgi.h"
#include "support/VTestFiles.h"

#include "support/VTestEnvironment.h"

#include <sys/stat.h>

namespace
{
// The first DSP entry of webserver.conf as the JSON answers name it: DEV, MT, MOD, CH, AUX and
// PARAM joined by colons. Device 0x00000000004D with 3, 3, 0, 0 and 1 gives this key.
const char* const webGainKey = "0x00000000004D:3:3:0:0:1";

// Text that is not JSON gives a void value, and looking up a name in that reads as 0 or false. The
// status is therefore worth checking before a value is trusted to be a real 0.
juce::var answerJson (const std::string& text)
{
    return juce::JSON::parse (juce::String (text));
}
} // namespace

/**
    A unit's folders in the test's own folder: "www" (the web root with the five
    server scripts in "cgi" and two pages, Main_Hall.html loading VObjectList_0.js
    and Side.html loading VObjectList_1.js) and "conf". The password list holds
    "Secret.html" (1234) and a page whose name and password need escaping in XML.
*/
class VWebPanelServerScriptTest : public VTempDataFolder
{
protected:
    // Lays out the unit's folders anew for each test, with "conf" beside the web root and not
    // below it. Neither "data" nor "sessions" is created here: sessions come with the first script
    // run, and a test that writes into "data" before any wrong password has to create it.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        phpCgi = VfindProgram ("php-cgi");
        ASSERT_FALSE (phpCgi.empty()) << "php-cgi is missing: run scripts/install-deps.sh";
        root = configRoot().getChildFile ("unit");
        www = root.getChildFile ("www");
        // The export also creates "www" and its "cgi" folder, in which the pages below and the
        // script runs depend on finding their place.
        VexportWebPanelFiles (www);
        ASSERT_TRUE (VTestFiles::VwriteText (www.getChildFile ("Main_Hall.html"), "<script src=\"javascript/VObjectList_0.js\"> </script>\n"));
        ASSERT_TRUE (VTestFiles::VwriteText (www.getChildFile ("Side.html"), "<script src=\"javascript/VObjectList_1.js\"> </script>\n"));
        // The number in the object list's name is the page number the DSP scripts are asked for:
        // Secret.html loads VObjectList_2.js, and the tests read its parameters with PAGE=2.
        ASSERT_TRUE (VTestFiles::VwriteText (www.getChildFile ("Secret.html"), "<script src=\"javascript/VObjectList_2.js\"> </script>\n"));
        // Main_Hall.html and Side.html have no entry and so open without a password. The second
        // entry decodes to the page "A&B.html" with the password p<&" and is what the login test
        // posts percent-encoded.
        conf ("password.conf", "<PELORA>\n<PAGE>\n  <PAGE_NAME>Secret.html</PAGE_NAME>\n  <PASSWORD>1234</PASSWORD>\n</PAGE>\n"
                               "<PAGE>\n  <PAGE_NAME>A&amp;B.html</PAGE_NAME>\n  <PASSWORD>p&lt;&amp;&quot;</PASSWORD>\n</PAGE>\n</PELORA>");
        // Gain on page 0, the mode on page 1, a second gain on both.
        conf ("webserver.conf", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<DSP_DATA>\n"
                                "<DSP DEV=\"0x00000000004D\" NAME=\"PanelGain\" MT=\"3\" MOD=\"3\" CH=\"0\" AUX=\"0\" PARAM=\"1\" PAGE=\"0\" ></DSP>\n"
                                "<DSP DEV=\"0x00000000004D\" NAME=\"PanelGain\" MT=\"3\" MOD=\"3\" CH=\"255\" AUX=\"0\" PARAM=\"4\" PAGE=\"1\" ></DSP>\n"
                                "<DSP DEV=\"0x0012AB34CD56\" NAME=\"Other\" MT=\"0\" MOD=\"7\" CH=\"1\" AUX=\"0\" PARAM=\"9\" PAGE=\"0, 1\" ></DSP>\n"
                                "</DSP_DATA>\n</PELORA>");
    }

    // Replaces a file of the same name. A test can swap a configuration between two requests,
    // because each request runs in a php-cgi process of its own and nothing is carried over in
    // memory.
    void conf (const juce::String& name, const juce::String& text)
    {
        ASSERT_TRUE (root.getChildFile ("conf").createDirectory());
        ASSERT_TRUE (VTestFiles::VwriteText (root.getChildFile ("conf").getChildFile (name), text));
    }

    // Besides returning the answer it requires that PHP reported nothing. Requests made through
    // the helpers below, including those meant to be refused, thus also fail the test on a mere
    // notice.
    VCgiAnswer run (const juce::String& script, VCgiRequest request)
    {
        auto answer = VrunPhpCgi (www.getChildFile ("cgi").getChildFile (script), request, root.getChildFile ("sessions"));
        EXPECT_EQ (answer.errors, "") << script << "?" << request.query;
        return answer;
    }

    // A GET of the login script. Without a cookie it acts as a browser that has no session yet;
    // the query must already be percent-encoded.
    VCgiAnswer login (const std::string& query, const std::string& cookie = {})
    {
        VCgiRequest request;
        request.query = query;
        request.cookie = cookie;
        return run ("VLogin.php", request);
    }

    // The query comes last and is separate from the body because a login posts only the password
    // as a form field, while the page name stays in the address.
    VCgiAnswer post (const juce::String& script, const std::string& body, const std::string& cookie, const std::string& query = {})
    {
        VCgiRequest request;
        request.method = "POST";
        request.body = body;
        request.cookie = cookie;
        request.query = query;
        return run (script, request);
    }

    VCgiAnswer get (const juce::String& script, const std::string& query, const std::string& cookie)
    {
        VCgiRequest request;
        request.query = query;
        request.cookie = cookie;
        return run (script, request);
    }

    /** A session that opened Main_Hall.html (page 0). */
    std::string openMainHall()
    {
        // Opening the page is what entitles the session to page 0, so DSP requests need the cookie
        // returned here. With another cookie, or none, they are refused.
        const auto answer = login ("PAGE=Main_Hall.html");
        EXPECT_EQ (answer.status, 303);
        return answer.cookie();
    }

    /** A password posted for Secret.html from a client address. */
    VCgiAnswer postPassword (const char* password, const std::string& client, const std::string& session)
    {
        // The password goes into the form body as it stands, so it must not contain characters
        // that need escaping. The client address matters here, since wrong passwords are counted
        // by it and not by session.
        VCgiRequest request;
        request.method = "POST";
        request.body = std::string ("PASSWORD=") + password;
        request.cookie = session;
        request.query = "PAGE=Secret.html";
        request.remoteAddress = client;
        return run ("VLogin.php", request);
    }

    juce::File attemptsFile() const { return root.getChildFile ("data").getChildFile ("VLoginAttempts.json"); }
    // Reads the file afresh on each call. An entry holds "failures", "until" (the end of the wait)
    // and "last", both times in seconds; the key "*" is the count of the whole unit. Changing the
    // returned value has no effect on the scripts until it is written back to the file.
    juce::var attempts() const { return juce::JSON::parse (attemptsFile().loadFileAsString()); }

    std::string phpCgi;
    juce::File root, www;
};

TEST_F (VWebPanelServerScriptTest, EveryServerScriptPassesThePhpSyntaxCheck)
{
    int checked = 0;
    for (const auto& file : VUtility::VgetWebPanelFiles())
    {
        if (juce::String (file.folder) != "cgi")
            continue;
        const auto path = www.getChildFile ("cgi").getChildFile (file.fileName).getFullPathName().toStdString();
        // "php -l" only parses the script and does not run it, so errors in branches the other
        // tests never reach are found too. It needs the php command line program, which is a
        // different one from php-cgi.
        const auto lint = VrunChildProcess ({ "php", "-l", path });
        ASSERT_TRUE (lint.started) << "php is missing: run scripts/install-deps.sh";
        EXPECT_EQ (lint.exitCode, 0) << file.fileName << "\n" << lint.output << lint.errors;
        ++checked;
    }
    // Keeps the test from passing with nothing checked, for example if the folder name in the file
    // list changed.
    EXPECT_EQ (checked, 5);
}

// The redirect depends on the name alone: "Main Hall #2.html" does not exist in the web root and
// has no password entry, yet the login sends the browser there. This is why the form of the name
// has to be checked strictly.
TEST_F (VWebPanelServerScriptTest, LoginOpensPagesWithoutPasswordAndRefusesNamesThatAreNotPlainPages)
{
    const auto open = login ("PAGE=Main_Hall.html");
    EXPECT_EQ (open.status, 303);
    EXPECT_EQ (open.header ("location"), "../Main_Hall.html");
    // Names are redirected percent-encoded.
    EXPECT_EQ (login ("PAGE=Main%20Hall%20%232.html").header ("location"), "../Main%20Hall%20%232.html");

    // The cases are a parent path, plain and encoded, a backslash, a wrong extension, an empty and
    // an absent name, a line break that would start a second header, an array instead of a string,
    // a byte that is not UTF-8, and an absolute path.
    const char* const refused[] = { "PAGE=../x.html", "PAGE=..%2Fx.html", "PAGE=a%5Cb.html", "PAGE=x.htm", "PAGE=",
                                    "", "PAGE=%0D%0ALocation:%20http://elsewhere/.html", "PAGE[]=x.html", "PAGE=%FF.html",
                                    "PAGE=/etc/passwd.html" };
    for (const auto* query : refused)
    {
        const auto answer = login (query);
        EXPECT_EQ (answer.status, 400) << query;
        // A refused name must not appear in a redirect at all, not even in an escaped form.
        EXPECT_EQ (answer.header ("location"), "") << query;
        EXPECT_NE (answer.body.find ("This page name is not valid."), std::string::npos) << query;
    }
}

TEST_F (VWebPanelServerScriptTest, LoginAsksForAPasswordAndTheSessionRemembersACorrectOne)
{
    // Asking for a guarded page already starts a session, although nothing is opened in it yet.
    // Its cookie is used for the attempts that follow.
    const auto asked = login ("PAGE=Secret.html");
    EXPECT_EQ (asked.status, 200);
    EXPECT_EQ (asked.header ("location"), "");
    EXPECT_NE (asked.body.find ("type=\"password\""), std::string::npos) << asked.body;
    EXPECT_NE (asked.body.find ("action=\"VLogin.php?PAGE=Secret.html\""), std::string::npos);
    const auto session = asked.cookie();
    ASSERT_FALSE (session.empty());

    // "123" is the beginning of the right password, so a comparison that stops at the shorter text
    // would let it through.
    const auto wrong = post ("VLogin.php", "PASSWORD=123", session, "PAGE=Secret.html");
    EXPECT_EQ (wrong.status, 403);
    EXPECT_EQ (wrong.header ("location"), "");
    EXPECT_NE (wrong.body.find ("The password is not correct."), std::string::npos);
    // The DSP scripts still refuse the page's parameters.
    EXPECT_EQ (get ("VDSPReadPage.php", "PAGE=2", session).status, 403);

    // A 303 makes the browser fetch the page with GET, so reloading it does not post the password
    // again.
    const auto right = post ("VLogin.php", "PASSWORD=1234", session, "PAGE=Secret.html");
    EXPECT_EQ (right.status, 303);
    EXPECT_EQ (right.header ("location"), "../Secret.html");
    const auto renewed = right.cookie();
    ASSERT_FALSE (renewed.empty()) << "a login starts a new session ID";
    // The opened page belongs to the new ID only. An ID that was known before the login gains
    // nothing from it, which the request with the old cookie below confirms.
    EXPECT_NE (renewed, session);

    const auto again = login ("PAGE=Secret.html", renewed);
    EXPECT_EQ (again.status, 303) << "the same session is not asked again";
    EXPECT_EQ (again.header ("location"), "../Secret.html");
    EXPECT_EQ (get ("VDSPReadPage.php", "PAGE=2", renewed).status, 200);
    EXPECT_EQ (login ("PAGE=Secret.html", session).status, 200) << "the old session ID is gone";
    EXPECT_EQ (login ("PAGE=Secret.html").status, 200) << "another browser is asked";

    // Names and passwords are compared as the XML holds them, decoded.
    const auto escaped = login ("PAGE=A%26B.html");
    EXPECT_EQ (escaped.status, 200);
    EXPECT_NE (escaped.body.find ("<p>A&amp;B.html</p>"), std::string::npos) << escaped.body;
    EXPECT_EQ (post ("VLogin.php", "PASSWORD=p%3C%26%22", escaped.cookie(), "PAGE=A%26B.html").header ("location"), "../A%26B.html");

    // The logout link ends the session and returns home.
    const auto out = login ("PAGE=.html", renewed);
    // A name consisting of the extension alone is the logout and not an invalid page: it answers
    // 303 where other malformed names get 400.
    EXPECT_EQ (out.status, 303);
    EXPECT_EQ (out.header ("location"), "../index.html");
    EXPECT_EQ (login ("PAGE=Secret.html", renewed).status, 200);
}

// Passwords cannot be guessed at full speed: after three wrong ones a client waits,
// longer after each further one, and while it waits no password of it is checked.
// Another client is not held up; a correct password clears the count.
TEST_F (VWebPanelServerScriptTest, WrongPasswordsMakeTheClientWaitLongerEachTime)
{
    // This local file hides the fixture's attempts() for the rest of the test, so the lambdas
    // below read and parse it themselves.
    const auto attempts = root.getChildFile ("data").getChildFile ("VLoginAttempts.json");
    const auto session = login ("PAGE=Secret.html").cookie();
    // Both clients post with the same session cookie. Their different results therefore come from
    // the address alone.
    const auto tryPassword = [&] (const char* password, const std::string& client)
    {
        VCgiRequest request;
        request.method = "POST";
        request.body = std::string ("PASSWORD=") + password;
        request.cookie = session;
        request.query = "PAGE=Secret.html";
        request.remoteAddress = client;
        return run ("VLogin.php", request);
    };
    // Time moves by setting the end of the client's wait: into the past (the wait is
    // over) or ten minutes ahead (still waiting, however slow the machine).
    const auto setWaitEnd = [&] (const char* client, juce::int64 until)
    {
        // Objects inside a parsed value are shared by reference, so setting the property on the
        // entry changes the table that is written back. The entry must exist, which means the
        // client has to have failed before.
        auto table = juce::JSON::parse (attempts.loadFileAsString());
        auto* entry = table[client].getDynamicObject();
        ASSERT_NE (entry, nullptr) << attempts.loadFileAsString();
        entry->setProperty ("until", until);
        ASSERT_TRUE (VTestFiles::VwriteText (attempts, juce::JSON::toString (table)));
    };
    const auto waitIsOver = [&] (const char* client) { setWaitEnd (client, 0); };
    const auto stillWaiting = [&] (const char* client)
    {
        setWaitEnd (client, juce::Time::currentTimeMillis() / 1000 + 600);
    };
    // Taking the difference of the two stored times gives the length of the wait without depending
    // on how long the test itself has taken. A result of 0 means that no wait was set.
    const auto waitOf = [&] (const char* client)
    {
        const auto table = juce::JSON::parse (attempts.loadFileAsString());
        return (juce::int64) table[client]["until"] - (juce::int64) table[client]["last"];
    };

    // The first three failures set no wait and the fourth sets one second. From there it doubles:
    // the fifth gives 2, the sixth 4 and the seventh 8.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tryPassword ("0000", "192.0.2.7").status, 403) << "free attempt " << i;
    EXPECT_EQ (waitOf ("192.0.2.7"), 0);
    EXPECT_EQ (tryPassword ("0000", "192.0.2.7").status, 403);
    EXPECT_EQ (waitOf ("192.0.2.7"), 1);

    // Waiting: even the right password is not checked.
    stillWaiting ("192.0.2.7");
    const auto held = tryPassword ("1234", "192.0.2.7");
    EXPECT_EQ (held.status, 429);
    // The wait was set to 600 seconds; the margin of 100 allows for the time php-cgi takes to
    // start.
    EXPECT_GT (std::atoi (held.header ("retry-after").c_str()), 500);
    EXPECT_EQ (held.header ("location"), "");
    EXPECT_EQ (tryPassword ("1234", "192.0.2.8").status, 303) << "another client is not held up";

    // Each further wrong password doubles the wait.
    for (const int expected : { 2, 4, 8 })
    {
        // Without ending the wait first, the next attempt would get 429 and its password would not
        // be checked.
        waitIsOver ("192.0.2.7");
        EXPECT_EQ (tryPassword ("0000", "192.0.2.7").status, 403);
        EXPECT_EQ (waitOf ("192.0.2.7"), expected);
        stillWaiting ("192.0.2.7");
        // An attempt made while waiting is not counted. If it were, the failure after the 2-second
        // wait would be the seventh instead of the sixth and would give 8 seconds, not the
        // expected 4.
        EXPECT_EQ (tryPassword ("0000", "192.0.2.7").status, 429);
    }

    waitIsOver ("192.0.2.7");
    EXPECT_EQ (tryPassword ("1234", "192.0.2.7").status, 303);
    EXPECT_FALSE (juce::JSON::parse (attempts.loadFileAsString()).hasProperty ("192.0.2.7")) << "a correct password clears the count";
    struct stat info {};
    ASSERT_EQ (::stat (attempts.getFullPathName().toRawUTF8(), &info), 0);
    // The mask strips the file type bits from the mode; what remains must be read and write for
    // the owner and nothing for others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

// One IPv6 host commonly holds a whole /64: its addresses are one client. An
// IPv4-mapped address is the IPv4 client.
TEST_F (VWebPanelServerScriptTest, IPv6AddressesOfOneNetworkShareOneCount)
{
    const auto session = login ("PAGE=Secret.html").cookie();
    // Four spellings that share the first 64 bits, 2001:db8:1:2, the last written without "::".
    // Together they pass the three free failures, so the fourth sets a wait of one second although
    // each address failed only once.
    const char* const sameNetwork[] = { "2001:db8:1:2::a", "2001:db8:1:2:ffff::1", "2001:db8:1:2::c", "2001:db8:1:2:0:0:0:d" };
    for (const auto* address : sameNetwork)
        EXPECT_EQ (postPassword ("0000", address, session).status, 403) << address;
    EXPECT_EQ ((int) attempts()["2001:db8:1:2::/64"]["failures"], 4) << attemptsFile().loadFileAsString();
    EXPECT_EQ ((juce::int64) attempts()["2001:db8:1:2::/64"]["until"] - (juce::int64) attempts()["2001:db8:1:2::/64"]["last"], 1);

    EXPECT_EQ (postPassword ("0000", "2001:db8:1:3::a", session).status, 403);
    EXPECT_EQ ((int) attempts()["2001:db8:1:3::/64"]["failures"], 1) << "another network is another client";
    EXPECT_EQ (postPassword ("0000", "::ffff:192.0.2.9", session).status, 403);
    EXPECT_EQ (postPassword ("0000", "fe80::1%eth0", session).status, 403);
    EXPECT_EQ ((int) attempts()["192.0.2.9"]["failures"], 1) << attemptsFile().loadFileAsString();
    EXPECT_EQ ((int) attempts()["fe80::/64"]["failures"], 1) << attemptsFile().loadFileAsString();
}

// A full table drops the longest quiet clients that are not waiting: a thousand
// other addresses do not give a waiting client its free tries back. The file is
// replaced whole, never rewritten in place.
TEST_F (VWebPanelServerScriptTest, AWaitingClientStaysWhenOtherAddressesFillTheTable)
{
    const auto session = login ("PAGE=Secret.html").cookie();
    const juce::int64 now = juce::Time::currentTimeMillis() / 1000;
    auto* table = new juce::DynamicObject();
    // Builds one entry in the scripts' own form. An `until` of 0 lies in the past, so such a
    // client is known but not waiting.
    const auto entry = [] (int failures, juce::int64 until, juce::int64 last)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("failures", failures);
        object->setProperty ("until", until);
        object->setProperty ("last", last);
        return juce::var (object);
    };
    // The waiting client is the quietest of all: it failed long ago and waits long.
    table->setProperty ("192.0.2.7", entry (12, now + 600, now - 3000));
    for (int i = 0; i < 1000; ++i)
        table->setProperty ("198.51." + juce::String (i / 250) + "." + juce::String (i % 250), entry (1, 0, now - 2000 + i));
    ASSERT_TRUE (attemptsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (attemptsFile(), juce::JSON::toString (juce::var (table))));
    // Taken before the next failure so that the inode can be compared afterwards.
    struct stat before {};
    ASSERT_EQ (::stat (attemptsFile().getFullPathName().toRawUTF8(), &before), 0);

    // The table holds 1001 clients and this failure adds another, making 1002. With room for 1000,
    // two have to go; the unit's own "*" entry is not counted among them, hence 1001 properties
    // below.
    EXPECT_EQ (postPassword ("0000", "203.0.113.1", session).status, 403);
    const auto after = attempts();
    ASSERT_NE (after.getDynamicObject(), nullptr);
    EXPECT_TRUE (after.hasProperty ("192.0.2.7"));
    EXPECT_TRUE (after.hasProperty ("203.0.113.1"));
    // Two over: the two quietest clients that do not wait go.
    EXPECT_FALSE (after.hasProperty ("198.51.0.0"));
    EXPECT_FALSE (after.hasProperty ("198.51.0.1"));
    EXPECT_TRUE (after.hasProperty ("198.51.0.2"));
    EXPECT_EQ (after.getDynamicObject()->getProperties().size(), 1000 + 1) << "a thousand clients and the unit's count";
    // Shows that the kept entry still works and was not merely left in the file: its wait has 600
    // seconds to run, so even the right password gets 429.
    EXPECT_EQ (postPassword ("1234", "192.0.2.7", session).status, 429);

    struct stat replaced {};
    ASSERT_EQ (::stat (attemptsFile().getFullPathName().toRawUTF8(), &replaced), 0);
    // A file written in place would keep its inode. While the new file is being written the old
    // one still exists, so the two cannot share a number.
    EXPECT_NE (replaced.st_ino, before.st_ino) << "a new file renamed over the old one";
    EXPECT_EQ (replaced.st_mode & 0777, 0600u);
    EXPECT_EQ (attemptsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

// Many addresses buy no more guesses than one: past the unit's free failures every
// client waits, also one that never failed, even with the right password.
TEST_F (VWebPanelServerScriptTest, WrongPasswordsFromManyClientsMakeTheWholeUnitWait)
{
    const auto session = login ("PAGE=Secret.html").cookie();
    // Each address fails once and stays within its own three free attempts, so no client is held
    // up. Only the count under "*" grows, and 30 failures are still free for the unit.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ (postPassword ("0000", "198.51.100." + std::to_string (i), session).status, 403) << i;
    EXPECT_EQ ((int) attempts()["*"]["failures"], 30);
    EXPECT_EQ ((juce::int64) attempts()["*"]["until"] - (juce::int64) attempts()["*"]["last"], 0);
    // A fresh address makes the unit's thirty-first failure, the first one that sets a wait.
    EXPECT_EQ (postPassword ("0000", "198.51.100.200", session).status, 403);
    EXPECT_EQ ((juce::int64) attempts()["*"]["until"] - (juce::int64) attempts()["*"]["last"], 1);

    // Still waiting, however slow the machine: the unit's wait is set ten minutes ahead.
    auto table = attempts();
    table["*"].getDynamicObject()->setProperty ("until", juce::Time::currentTimeMillis() / 1000 + 600);
    ASSERT_TRUE (VTestFiles::VwriteText (attemptsFile(), juce::JSON::toString (table)));
    // This address has no failure of its own, so the 429 can only come from the unit's wait.
    const auto held = postPassword ("1234", "192.0.2.50", session);
    EXPECT_EQ (held.status, 429);
    EXPECT_GT (std::atoi (held.header ("retry-after").c_str()), 500);

    table = attempts();
    table["*"].getDynamicObject()->setProperty ("until", 0);
    ASSERT_TRUE (VTestFiles::VwriteText (attemptsFile(), juce::JSON::toString (table)));
    EXPECT_EQ (postPassword ("1234", "192.0.2.50", session).status, 303);
    // Thirty failures from the loop and one more make 31; the held attempt added none. Clearing it
    // on success would let a client that knows one password reset the limit for the others.
    EXPECT_EQ ((int) attempts()["*"]["failures"], 31) << "a correct password does not clear the unit's count";
}

TEST_F (VWebPanelServerScriptTest, UnreadablePasswordListOpensNoPage)
{
    // The first text is cut off, the second is well formed but declares an entity that supplies
    // the password. Main_Hall.html is free in the usual list, so the 500 shows that an unreadable
    // list is not taken for one without passwords.
    for (const char* text : { "<PELORA><PAGE>", "<!DOCTYPE x [<!ENTITY e \"1234\">]><PELORA><PAGE><PAGE_NAME>Main_Hall.html</PAGE_NAME>"
                                                "<PASSWORD>&e;</PASSWORD></PAGE></PELORA>" })
    {
        conf ("password.conf", text);
        const auto answer = login ("PAGE=Main_Hall.html");
        EXPECT_EQ (answer.status, 500) << text;
        EXPECT_EQ (answer.header ("location"), "") << text;
    }
}

TEST_F (VWebPanelServerScriptTest, DspScriptsServeOnlyListedParametersOfOpenedPages)
{
    // Without a page opened nothing is read or written.
    EXPECT_EQ (get ("VDSPReadPage.php", "PAGE=0", "").status, 403);
    // The six fields that identify the listed gain, used as form body for a write and as query for
    // a read. They have to match a DSP entry of webserver.conf.
    const auto gain = std::string ("DEV=0x00000000004D&MT=3&MOD=3&CH=0&AUX=0&PARAM=1");
    EXPECT_EQ (post ("VDSPWrite.php", gain + "&VALUE=5", "").status, 403);

    const auto session = openMainHall();
    const auto page = get ("VDSPReadPage.php", "PAGE=0", session);
    ASSERT_EQ (page.status, 200) << page.body;
    EXPECT_EQ (page.header ("content-type"), "application/json; charset=utf-8");
    auto answer = answerJson (page.body);
    EXPECT_TRUE ((bool) answer["ok"]);
    // Nothing has been written yet and no value file exists, so a listed parameter reads as 0
    // instead of being left out.
    EXPECT_EQ ((int) answer["values"][webGainKey], 0);
    // This entry is listed with PAGE="0, 1", so it has to be found in a list of pages and not only
    // as a single number.
    EXPECT_TRUE (answer["values"].hasProperty ("0x0012AB34CD56:0:7:1:0:9"));
    EXPECT_FALSE (answer["values"].hasProperty ("0x00000000004D:3:3:255:0:4")) << "the mode is on page 1 only";
    EXPECT_EQ (get ("VDSPReadPage.php", "PAGE=1", session).status, 403);

    // A write reads back, and the update answers only what changed since a stamp.
    const auto written = post ("VDSPWrite.php", gain + "&VALUE=-125", session);
    ASSERT_EQ (written.status, 200) << written.body;
    // The stamp of this write marks a point in the sequence of changes, which the two updates
    // below approach from either side.
    const int stamp = (int) answerJson (written.body)["stamp"];
    EXPECT_EQ ((int) answerJson (written.body)["values"][webGainKey], -125);
    EXPECT_EQ ((int) answerJson (get ("VDSPRead.php", gain, session).body)["values"][webGainKey], -125);
    // Asking from one stamp earlier returns the write, while asking from the write's own stamp
    // returns nothing. Only changes with a higher stamp are sent, so a page that passes its latest
    // stamp gets no value twice.
    const auto since = answerJson (get ("VDSPUpdate.php", "PAGE=0&STAMP=" + std::to_string (stamp - 1), session).body);
    EXPECT_EQ ((int) since["values"][webGainKey], -125);
    const auto none = answerJson (get ("VDSPUpdate.php", "PAGE=0&STAMP=" + std::to_string (stamp), session).body);
    EXPECT_EQ (none["values"].getDynamicObject()->getProperties().size(), 0);
}

TEST_F (VWebPanelServerScriptTest, DspScriptsRefuseMalformedAndForeignRequestsWithoutWriting)
{
    const auto session = openMainHall();
    const auto gain = std::string ("DEV=0x00000000004D&MT=3&MOD=3&CH=0&AUX=0&PARAM=1");
    // Stores a known value first. None of the refused requests carries -125, so reading it back at
    // the end proves that none of them was carried out.
    ASSERT_EQ (post ("VDSPWrite.php", gain + "&VALUE=-125", session).status, 200);

    struct Refusal
    {
        const char* script;
        std::string method, fields;
        int status;
    };
    // The status tells the reasons apart: 404 for a parameter that is not listed, 403 for one on a
    // page the session has not opened, 405 for a write by GET and 400 for malformed fields. "1e3"
    // is a number but not a plain integer, and 2147483648 is one above the largest signed 32-bit
    // value.
    const Refusal refusals[] = {
        { "VDSPWrite.php", "POST", "DEV=0x00000000004D&MT=3&MOD=3&CH=1&AUX=0&PARAM=1&VALUE=5", 404 },   // not listed
        { "VDSPWrite.php", "POST", "DEV=0x00000000004D&MT=3&MOD=3&CH=255&AUX=0&PARAM=4&VALUE=1", 403 }, // page 1 only
        { "VDSPWrite.php", "POST", "DEV=0x4D&MT=3&MOD=3&CH=0&AUX=0&PARAM=1&VALUE=5", 400 },
        { "VDSPWrite.php", "POST", "DEV=0x00000000004D%22%3B&MT=3&MOD=3&CH=0&AUX=0&PARAM=1&VALUE=5", 400 },
        { "VDSPWrite.php", "POST", "DEV=0x00000000004D&MT=3&MOD=3&CH=..%2F..&AUX=0&PARAM=1&VALUE=5", 400 },
        { "VDSPWrite.php", "POST", gain + "&VALUE=1e3", 400 },
        { "VDSPWrite.php", "POST", gain + "&VALUE=2147483648", 400 },
        { "VDSPWrite.php", "POST", gain, 400 },
        { "VDSPWrite.php", "GET", gain + "&VALUE=5", 405 },
        { "VDSPRead.php", "GET", "DEV=0x00000000004D&MT=3&MOD=3&CH=0&AUX=0&PARAM=256", 400 },
        { "VDSPReadPage.php", "GET", "PAGE=-1", 400 },
        { "VDSPUpdate.php", "GET", "PAGE=0&STAMP=x", 400 },
    };
    for (const auto& r : refusals)
    {
        // The same fields travel in the body for POST and in the query for GET, so the write by
        // GET carries otherwise valid fields and fails for its method alone.
        const auto refused = r.method == "POST" ? post (r.script, r.fields, session) : get (r.script, r.fields, session);
        EXPECT_EQ (refused.status, r.status) << r.script << " " << r.fields;
        EXPECT_FALSE ((bool) answerJson (refused.body)["ok"]) << refused.body;
    }
    EXPECT_EQ ((int) answerJson (get ("VDSPRead.php", gain, session).body)["values"][webGainKey], -125) << "no refusal wrote";

    // A configuration that declares entities is not read at all.
    conf ("webserver.conf", "<!DOCTYPE PELORA [<!ENTITY p \"0\">]><PELORA><DSP_DATA>"
                            "<DSP DEV=\"0x00000000004D\" MT=\"3\" MOD=\"3\" CH=\"0\" AUX=\"0\" PARAM=\"1\" PAGE=\"&p;\" ></DSP></DSP_DATA></PELORA>");
    // Expanded, the entity would be "0" and would list the gain on the opened page, making this
    // read succeed. The 500 shows that the file is refused before that happens.
    EXPECT_EQ (get ("VDSPRead.php", gain, session).status, 500);
}
