// The Lua driver being edited: its setters, command list, driver file and pages.
#include "control/panel/VControlBaseComponent.h"
#include "support/VTestFiles.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VLuaDriverContainer.h"
#include "core/VChecksum.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VObjectPropertyTable.h"
#include "protocols/VDSPGenericParameterID.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Factory type of the control that the tests place on pages; both places that create it cast the
// result to VControlBaseComponent and expect that to succeed.
constexpr int32_t dialTypeID = 112000;
// Differs from the IDs 4500001 to 4500004 in the hand-written driver files, so an ID read from one
// of those cannot be mistaken for this one.
constexpr int testDriverID = 4500123;

/** A child that cannot be written: the save stops in the middle of the file. */
class VUnwritablePage : public VControlPanelLuaContainer
{
public:
    // Writes nothing and returns false, so the return value is what tells the saving driver about
    // the failure.
    bool VsaveXML (juce::OutputStream&, int, void*, void*) override { return false; }
};

/** A driver whose editors are plain objects, with a record of what each was made for. */
class VRecordingDriver : public VLuaDriverContainer
{
public:
    // Requests in call order, written as "editorType:target", for example "220008:Second". A
    // request answered with nullptr is listed too.
    juce::StringArray made;

protected:
    // The context arrives as a bare void*, so its address tells what the editor is for: first
    // compared with this driver, then with its pages.
    VBaseObject* vcreateEditor (int32_t editorType, VBaseObject*, void* context) override
    {
        // Stays "?" when the context is neither the driver nor one of its pages, which then shows
        // up as a mismatch in the expected string.
        juce::String target = "?";
        if (context == static_cast<void*> (this))
            target = "driver";
        else
            for (auto* page : VgetPages())
                if (context == static_cast<void*> (page))
                    target = page->VgetName();
        // Recorded before the result is chosen, so the refused script editor still leaves an
        // entry.
        made.add (juce::String (editorType) + ":" + target);
        // The nullptr for the script editor lets a test see that a missing editor is left out of
        // the list. The other objects belong to whoever receives them.
        return editorType == scriptEditorTypeID ? nullptr : new VBaseObject();
    }
};

class VLuaDriverContainerTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the log and the driver live
        // entirely within its lifetime.
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (2);
        driver = newDriver();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the driver
        // without checking it for null.
        ASSERT_NE (driver, nullptr);
        folder = configRoot().getChildFile ("drivers");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        // Reset by hand because members are destroyed only after TearDown has returned, which
        // would be after the base fixture is gone. The driver goes before the log, so the log
        // capture still exists while the driver is destroyed.
        driver.reset();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static std::unique_ptr<VLuaDriverContainer> newDriver()
    {
        // Holds the new object under its base type until the cast has succeeded. If the factory
        // returns another type, this pointer deletes the object and the caller gets null.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
        auto* made = dynamic_cast<VLuaDriverContainer*> (object.get());
        // Ownership moves to the returned pointer, so it must be given up here or the driver would
        // be deleted twice.
        if (made != nullptr)
            object.release();
        return std::unique_ptr<VLuaDriverContainer> (made);
    }

    /** A page added to the driver through the factory. */
    VControlPanelLuaContainer* addPage (VLuaDriverContainer& target, const juce::String& name)
    {
        auto* page = dynamic_cast<VControlPanelLuaContainer*> (
            VBaseObject::VcreateObject (VLuaDriverContainer::pageTypeID, &target, nullptr));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_NE (page, nullptr);
        page->VsetName (name);
        target.VaddChild (page);
        return page;
    }

    /** A dial on the page whose Lua parameter's first key attribute is the text. */
    static VControlBaseComponent* addLuaControl (VControlPanelLuaContainer& page, const juce::String& key)
    {
        auto* control = dynamic_cast<VControlBaseComponent*> (VBaseObject::VcreateObject (dialTypeID, &page, nullptr));
        EXPECT_NE (control, nullptr);
        // Must come before the parameter is fetched: it creates the parameter that is then cast to
        // VDSPGenericParameterID and given the key.
        control->VcreateDefaultLuaDriverParameter();
        auto* generic = dynamic_cast<VDSPGenericParameterID*> (control->VgetFirstParameterID());
        EXPECT_NE (generic, nullptr);
        // Key attribute 0 is the text that VrebuildCommandList later lists for this control.
        EXPECT_TRUE (generic->VgetKeyAttributes().VsetKeyAttributeString (0, key));
        page.VaddChild (control);
        return control;
    }

    static int protocolOf (const VControlBaseComponent& control)
    {
        // Gives -1 when the first parameter is missing or of another kind, so a comparison with a
        // driver ID fails instead of dereferencing null.
        auto* generic = dynamic_cast<VDSPGenericParameterID*> (control.VgetFirstParameterID());
        return generic != nullptr ? generic->VgetProtocolID() : -1;
    }

    static juce::StringArray pageNames (const VLuaDriverContainer& container)
    {
        // Keeps the order of VgetPages, so comparing the result checks the order of the pages as
        // well as their names.
        juce::StringArray names;
        for (auto* page : container.VgetPages())
            names.add (page->VgetName());
        return names;
    }

    /** A driver file around the given `LIBRARY` content. */
    juce::File driverFile (const juce::String& name, const juce::String& library, const juce::String& root = "PELORA")
    {
        const auto file = folder.getChildFile (name);
        // The root name goes into both the opening and the closing tag, so a file with another
        // root is still well-formed and differs from a driver file in that name alone. The header
        // carries the same XML_TYPE as a saved driver.
        EXPECT_TRUE (VTestFiles::VwriteText (file, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<" + root
                                           + "><PELORA_HEADER XML_TYPE=\"15\"/><LIBRARY>" + library + "</LIBRARY></" + root + ">"));
        return file;
    }

    std::unique_ptr<VLogCapture> log;
    std::unique_ptr<VLuaDriverContainer> driver;
    // Two tests count the files in this folder and expect exactly one, so a helper that left an
    // extra file here would break them.
    juce::File folder;
};
} // namespace

//==============================================================================
TEST_F (VLuaDriverContainerTest, SettersMarkTheDriverModifiedOnlyWhenAValueChanges)
{
    auto& d = *driver;
    // The rows run in order on one driver, and the CAT2 row depends on this: it also checks that
    // the "Video" set by the CAT1 row is still there. A new row needs a value that differs from
    // what the driver holds at that point, or the first call would change nothing and the modified
    // check would fail.
    const struct
    {
        const char* field;
        std::function<void()> set;
        std::function<bool()> stored;
    } cases[] = {
        { "NAME", [&] { d.VsetDriverName ("Projector"); }, [&] { return d.VgetDriverName() == "Projector"; } },
        { "DESC", [&] { d.VsetDriverDescription ("A projector"); }, [&] { return d.VgetDriverDescription() == "A projector"; } },
        { "CAT1", [&] { d.VsetDriverCategory1 ("Video"); }, [&] { return d.VgetDriverCategory1() == "Video"; } },
        { "CAT2", [&] { d.VsetDriverCategory2 ("Beamer"); }, [&] { return d.VgetDriverCategory2() == "Beamer" && d.VgetDriverCategory1() == "Video"; } },
        { "MANUFACTURER", [&] { d.VsetDriverManufacturer ("Maker"); }, [&] { return d.VgetDriverManufacturer() == "Maker"; } },
        { "VERSION", [&] { d.VsetDriverVersion ("2.0.1"); }, [&] { return d.VgetDriverVersion() == "2.0.1"; } },
        { "AUTHOR", [&] { d.VsetDriverAuthor ("someone"); }, [&] { return d.VgetDriverAuthor() == "someone"; } },
        { "LUA_SCRIPT", [&] { d.VsetScriptText ("return 1"); }, [&] { return d.VgetScriptText() == "return 1"; } },
        { "NUM_IN", [&] { d.VsetNumInputs (4); }, [&] { return d.VgetNumInputs() == 4; } },
        { "NUM_OUT", [&] { d.VsetNumOutputs (5); }, [&] { return d.VgetNumOutputs() == 5; } },
        { "NUM_NET_IN", [&] { d.VsetNumNetInputs (3); }, [&] { return d.VgetNumNetInputs() == 3; } },
        { "NUM_NET_OUT", [&] { d.VsetNumNetOutputs (2); }, [&] { return d.VgetNumNetOutputs() == 2; } },
        { "driver ID", [&] { d.VsetDriverDefinition (testDriverID); },
          [&] { return d.VgetDriverID() == testDriverID && d.VgetDriverDefinition().VgetControlProtocol() == testDriverID; } },
    };
    for (const auto& c : cases)
    {
        // Cleared before both calls of the setter, so the flag read afterwards comes from that
        // call and not from an earlier row.
        d.VsetModifiedWithChildren (false);
        c.set();
        EXPECT_TRUE (c.stored()) << c.field;
        EXPECT_TRUE (d.VisModified()) << c.field << " changed";
        // The second round stores the same value again; a setter that marks the driver without
        // comparing would fail here.
        d.VsetModifiedWithChildren (false);
        c.set();
        EXPECT_FALSE (d.VisModified()) << c.field << " set to its present value";
    }
}

TEST_F (VLuaDriverContainerTest, TheNetworkIOFlagFollowsBothNetworkCounts)
{
    // The flag is true while at least one count is above zero. From step two to step three the
    // inputs drop from 3 to 0 while the outputs stay at 2, so a setter that looked at its own
    // count alone would wrongly clear the flag. Step four then brings both to 0, and step five
    // raises the inputs alone.
    const struct
    {
        juce::uint16 in, out;
        bool flag;
    } steps[] = { { 0, 2, true }, { 3, 2, true }, { 0, 2, true }, { 0, 0, false }, { 1, 0, true } };
    for (const auto& s : steps)
    {
        driver->VsetNumNetOutputs (s.out);
        driver->VsetNumNetInputs (s.in);
        EXPECT_EQ (driver->VhasNetworkIO(), s.flag) << s.in << "/" << s.out;
    }
}

TEST_F (VLuaDriverContainerTest, ParametersAndAuthorshipForwardToTheDefinition)
{
    // VaddParameter overwrites this with the position of the new parameter; starting at -1 makes
    // sure the 0 expected below was really written.
    int index = -1;
    driver->VsetModifiedWithChildren (false);
    auto* first = driver->VaddParameter (index);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (index, 0);
    EXPECT_TRUE (driver->VisModified());
    ASSERT_NE (driver->VaddParameter (index), nullptr);
    EXPECT_EQ (index, 1);
    EXPECT_EQ (driver->VgetNumParameters(), 2);
    // With two parameters the valid positions are 0 and 1, so 2 is the first one past the end.
    // Reading outside the range gives null, and removing there gives false.
    EXPECT_EQ (driver->VgetParameter (2), nullptr);
    EXPECT_EQ (driver->VgetParameter (-1), nullptr);
    EXPECT_FALSE (driver->VremoveParameter (2));
    EXPECT_TRUE (driver->VremoveParameter (0));
    EXPECT_EQ (driver->VgetNumParameters(), 1);

    // A name set by hand, so the check below shows that VupdateAuthorAndDate replaces the author
    // with the current user.
    driver->VsetDriverAuthor ("someone else");
    driver->VupdateAuthorAndDate();
    EXPECT_EQ (driver->VgetDriverAuthor(), VLuaDeviceDriverDefinition::VgetCurrentUserName());
    EXPECT_EQ (driver->VgetCreateDate(), driver->VgetModifiedDate());
}

//==============================================================================
TEST_F (VLuaDriverContainerTest, TheCommandListHoldsEachLuaKeyOnceInCodePointOrder)
{
    auto* first = addPage (*driver, "First");
    auto* second = addPage (*driver, "Second");
    // The key "alpha" is used on both pages to show that the list joins duplicates across pages,
    // not just within one.
    addLuaControl (*first, "alpha");
    addLuaControl (*first, "power");
    // The capital letter tells the two sort orders apart: "Z" is code point 90 and "a" is 97, so
    // Zeta comes first here, while a sort that ignores case would put it last.
    addLuaControl (*second, "Zeta");
    addLuaControl (*second, "alpha");
    // Neither a control of another kind nor a key that is no text adds a line.
    auto* dsp = addLuaControl (*second, "ignored");
    // The control keeps its generic parameter and its text key, so its control type is the one
    // thing that can keep "ignored" off the list.
    dsp->VsetControlType (VControlBaseComponent::dspControl);
    // Built step by step because addLuaControl would give it a text key.
    auto* numeric = dynamic_cast<VControlBaseComponent*> (VBaseObject::VcreateObject (dialTypeID, second, nullptr));
    ASSERT_NE (numeric, nullptr);
    numeric->VcreateDefaultLuaDriverParameter();
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (numeric->VgetFirstParameterID());
    ASSERT_NE (generic, nullptr);
    // The default attributes must go first, so that the number 7 becomes attribute 0, the place
    // where the list looks for its text.
    generic->VgetKeyAttributes().VclearKeyAttributes();
    generic->VgetKeyAttributes().VaddKeyAttributeUInt8 (7);
    second->VaddChild (numeric);

    driver->VrebuildCommandList();
    EXPECT_EQ (driver->VgetCommandList(), "Zeta\nalpha\npower\n");

    VObjectPropertyTable table;
    ASSERT_TRUE (driver->VfillObjectProperties (table, true, true));
    EXPECT_EQ (table.VgetEntry (VLuaDriverContainer::commandListEntry).VgetValue().toString(), "Zeta\nalpha\npower\n");
    // The list is derived from the controls on the pages, so the property table offers it for
    // reading and not for editing.
    EXPECT_TRUE (table.VgetEntry (VLuaDriverContainer::commandListEntry).VisReadOnly());

    // Rebuilding starts afresh.
    second->VremoveAllChildren();
    driver->VrebuildCommandList();
    // Zeta leaves with the second page's controls, but alpha stays because the first page still
    // has a control with that key.
    EXPECT_EQ (driver->VgetCommandList(), "alpha\npower\n");
}

//==============================================================================
TEST_F (VLuaDriverContainerTest, ASavedDriverFileHasTheLayoutAndLoadsBackToTheSameDriver)
{
    driver->VsetDriverDefinition (testDriverID);
    driver->VsetDriverName ("Projector");
    // Holds the characters XML must escape, so the test can check both the escaped form in the
    // file and the plain form after loading.
    driver->VsetDriverDescription ("Projector <A&B>");
    driver->VsetDriverManufacturer ("Maker");
    driver->VsetDriverVersion ("1.2.3");
    // The quotes inside the script check that it survives the round trip unchanged.
    driver->VsetScriptText ("function Init() return \"x\" end");
    driver->VsetNumInputs (2);
    driver->VsetNumNetOutputs (1);
    int index = 0;
    driver->VaddParameter (index);
    driver->VupdateAuthorAndDate();
    ASSERT_TRUE (driver->VcreateDefaultChild());
    auto* control = addLuaControl (*driver->VgetPages()[0], "power");
    addPage (*driver, "Settings");
    // An old date, set after VupdateAuthorAndDate because that call writes the modified date as
    // well. The dates are written to the second, so without it a save within the same second could
    // look as if the date had not been renewed.
    driver->VgetDriverDefinition().VsetModifiedDate ("2000-01-01 00:00:00");

    const auto target = folder.getChildFile ("Projector.xml");
    ASSERT_TRUE (driver->VsaveDriverXML (target));
    EXPECT_FALSE (driver->VisModified());
    EXPECT_EQ (protocolOf (*control), testDriverID) << "saving binds the pages' Lua controls to the driver";
    EXPECT_NE (driver->VgetModifiedDate(), "2000-01-01 00:00:00");
    const auto& d = driver->VgetDriverDefinition();
    // The signature is the lowercase MD5 hex of description, manufacturer, author and creation
    // date joined without separators, so here the text begins "Projector <A&B>Maker". Name,
    // version, script and modified date are not part of it. The fields are read after the save, as
    // it may renew them.
    const auto signed_ = d.VgetDescription() + d.VgetManufacturer() + d.VgetAuthor() + d.VgetCreateDate();
    EXPECT_EQ (d.VgetSign(), VUtility::VgetMD5HexString (signed_.toRawUTF8(), signed_.getNumBytesAsUTF8()).toLowerCase());
    EXPECT_EQ (d.VgetAuthor(), VLuaDeviceDriverDefinition::VgetCurrentUserName());

    const auto text = target.loadFileAsString();
    // Each part is searched for after the end of the one before, so the list fixes the order and
    // the two "<LUA_PANEL" entries must match two different panels. Where one part ends with a
    // line break and the next begins with one, the file needs two breaks, as between "<LIBRARY>"
    // and "<DRIVER_DEF>".
    const juce::String inOrder[] = { "<PELORA>", "<PELORA_HEADER", "XML_TYPE=\"15\"", "\n<LIBRARY>\n", "\n<DRIVER_DEF>\n",
                                     "\n<DEFINITION", "ID=\"" + juce::String (testDriverID) + "\"", "SIGN=\"" + d.VgetSign() + "\"",
                                     "M_DATE=\"" + d.VgetModifiedDate() + "\"", "\n</DEFINITION>", "\n</DRIVER_DEF>\n",
                                     "\n<LUA_INTERFACE_DEF", "<LUA_PANEL", "NAME=\"Page 1\"", "<LUA_PANEL", "NAME=\"Settings\"",
                                     "\n</LUA_INTERFACE_DEF>\n", "\n</LIBRARY>\n", "</PELORA>" };
    int at = 0;
    for (const auto& part : inOrder)
    {
        const int found = text.indexOf (at, part);
        // Stops at the first missing part, because a result of -1 would send the following
        // searches back to a wrong position.
        ASSERT_GE (found, 0) << part << "\n" << text;
        at = found + part.length();
    }
    EXPECT_TRUE (text.contains ("Projector &lt;A&amp;B&gt;"));

    // No temporary file stays, neither beside the target nor in the data folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_FALSE (VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("temp_LuaDriver.xml").exists());

    // A fresh driver, so the values compared below must come from the file and not from the driver
    // that was saved.
    auto loaded = newDriver();
    ASSERT_NE (loaded, nullptr);
    ASSERT_TRUE (loaded->VloadDriverXML (target)) << log->text();
    EXPECT_FALSE (loaded->VisModified());
    const auto& l = loaded->VgetDriverDefinition();
    EXPECT_EQ (l.VgetDefinitionID(), testDriverID);
    EXPECT_EQ (l.VgetName(), "Projector");
    EXPECT_EQ (l.VgetDescription(), "Projector <A&B>");
    EXPECT_EQ (l.VgetManufacturer(), "Maker");
    EXPECT_EQ (l.VgetVersion(), "1.2.3");
    EXPECT_EQ (l.VgetLuaScript(), "function Init() return \"x\" end");
    // The signature and the dates are compared with the saved driver, which shows that loading
    // keeps them and does not compute new ones.
    EXPECT_EQ (l.VgetSign(), d.VgetSign());
    EXPECT_EQ (l.VgetCreateDate(), d.VgetCreateDate());
    EXPECT_EQ (l.VgetModifiedDate(), d.VgetModifiedDate());
    EXPECT_EQ (l.VgetNumIn(), 2);
    EXPECT_EQ (l.VgetNumNetOut(), 1);
    // The test calls no setter on the loaded driver, so the flag has to follow from the loaded
    // counts, here one network output.
    EXPECT_TRUE (loaded->VhasNetworkIO());
    EXPECT_EQ (l.VgetNumParameters(), 1);
    EXPECT_EQ (pageNames (*loaded), (juce::StringArray { "Page 1", "Settings" }));
    loaded->VrebuildCommandList();
    // The list is rebuilt from the loaded pages, so this shows that the control, its kind and its
    // text key came through the file.
    EXPECT_EQ (loaded->VgetCommandList(), "power\n");
}

TEST_F (VLuaDriverContainerTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    const auto target = folder.getChildFile ("Old.xml");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "old driver bytes"));
    // The factory would create the ordinary page class, so this one is made directly and given its
    // type ID, parent and initialization by hand before it joins the driver.
    auto* page = new VUnwritablePage();
    page->VsetObjectTypeID (VLuaDriverContainer::pageTypeID);
    page->VsetParent (driver.get());
    page->VobjectInitialize();
    driver->VaddChild (page);

    EXPECT_FALSE (driver->VsaveDriverXML (target));
    // The page fails after writing has begun, so the old bytes can survive only if the new content
    // is not written straight into the target.
    EXPECT_EQ (target.loadFileAsString(), "old driver bytes");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (log->count ("VLuaDriverContainer::VsaveDriverXML: Error writing container data"), 1);
    // A failed save must leave the driver marked, otherwise its unsaved changes would look stored.
    EXPECT_TRUE (driver->VisModified());

    EXPECT_FALSE (driver->VsaveDriverXML (folder)) << "a folder is no driver file";
    EXPECT_TRUE (folder.isDirectory());
}

//==============================================================================
TEST_F (VLuaDriverContainerTest, LoadingRefusesWhatIsNotADriverFile)
{
    // This definition and the interface below are both acceptable, so a case fails because of the
    // one thing it changes or leaves out.
    const juce::String definition = "<DEFINITION ID=\"4500001\" NAME=\"Good\" DESC=\"Good driver\"/>";
    const juce::String interfaceDef = "<LUA_INTERFACE_DEF><LUA_PANEL DEF_ID=\"130027\" NAME=\"P\"/></LUA_INTERFACE_DEF>";
    // A wrong root is refused without a log line, while the other cases name their reason. In the
    // "no definition" case a DEFINITION element is present but has no ID, which counts as not
    // found.
    const struct
    {
        const char* what;
        juce::File file;
        juce::String logged; // empty: no log line at all
    } cases[] = {
        { "another root", driverFile ("root.xml", "<DRIVER_DEF>" + definition + "</DRIVER_DEF>" + interfaceDef, "OTHER"), {} },
        { "no interface", driverFile ("nointerface.xml", "<DRIVER_DEF>" + definition + "</DRIVER_DEF>"),
          "VLuaDriverContainer::VloadXML: Interface tag not found!" },
        { "no definition", driverFile ("nodefinition.xml", "<DRIVER_DEF><DEFINITION NAME=\"x\"/></DRIVER_DEF>" + interfaceDef),
          "VLuaDriverContainer::VloadXML: Driver tag not found!" },
        { "missing", folder.getChildFile ("missing.xml"),
          "VLuaDriverContainer::VloadDriverXML: Driver file does not exists :" + folder.getChildFile ("missing.xml").getFullPathName() },
        { "unparsable", [this] { auto f = folder.getChildFile ("broken.xml"); VTestFiles::VwriteText (f, "<PELORA><LIBRARY>"); return f; }(),
          "VLuaDriverContainer::VloadDriverXML: Cannot Parse XML from file:broken.xml *** Error : " },
    };
    for (const auto& c : cases)
    {
        auto target = newDriver();
        // Cleared after the driver is created, so lines logged during its creation are not counted
        // for this case.
        log->clear();
        EXPECT_FALSE (target->VloadDriverXML (c.file)) << c.what;
        if (c.logged.isEmpty())
        {
            EXPECT_EQ (log->text(), "") << c.what;
        }
        else
        {
            // Looks for the expected text inside the log, as more may follow it: the message for
            // the broken file stops just before the parser's own error text.
            EXPECT_TRUE (log->contains (c.logged)) << c.what << "\n" << log->text();
        }
    }
}

TEST_F (VLuaDriverContainerTest, TheFirstAcceptedDefinitionWinsAndTheFilesPagesReplaceThePresentOnes)
{
    // The definition without an ID is passed over, so the search goes on into the second
    // DRIVER_DEF and takes 4500002. Third, in the same block, and Fourth, in a later one, are then
    // ignored. Likewise the pages come from the first LUA_INTERFACE_DEF, and "Later" is not added.
    const auto file = driverFile (
        "two.xml", "<DRIVER_DEF><DEFINITION NAME=\"no ID\"/></DRIVER_DEF>"
                   "<DRIVER_DEF><DEFINITION ID=\"4500002\" NAME=\"Second\"/><DEFINITION ID=\"4500003\" NAME=\"Third\"/></DRIVER_DEF>"
                   "<DRIVER_DEF><DEFINITION ID=\"4500004\" NAME=\"Fourth\"/></DRIVER_DEF>"
                   "<LUA_INTERFACE_DEF><LUA_PANEL DEF_ID=\"130027\" NAME=\"From file\"/></LUA_INTERFACE_DEF>"
                   "<LUA_INTERFACE_DEF><LUA_PANEL DEF_ID=\"130027\" NAME=\"Later\"/></LUA_INTERFACE_DEF>");
    // Gives the driver a "Page 1" before loading, so the final list shows that the present pages
    // are removed and not added to.
    ASSERT_TRUE (driver->VcreateDefaultChild());
    ASSERT_TRUE (driver->VloadDriverXML (file)) << log->text();
    EXPECT_EQ (driver->VgetDriverName(), "Second");
    EXPECT_EQ (driver->VgetDriverID(), 4500002);
    EXPECT_EQ (pageNames (*driver), juce::StringArray { "From file" });
}

TEST_F (VLuaDriverContainerTest, LuaPagesUseTheLuaPaletteAndTheDriverNone)
{
    EXPECT_EQ (driver->VgetPaletteLibraryType(), 0);
    ASSERT_TRUE (driver->VcreateDefaultChild());
    ASSERT_EQ (driver->VgetPages().size(), 1);
    EXPECT_EQ (driver->VgetPages()[0]->VgetName(), "Page 1");
    EXPECT_EQ (driver->VgetPages()[0]->VgetPaletteLibraryType(), 6);

    // Pages read from a file are created on another path than the default page, so the palette
    // type is checked for them separately.
    auto loaded = newDriver();
    ASSERT_TRUE (loaded->VloadDriverXML (driverFile (
        "palette.xml", "<DRIVER_DEF><DEFINITION ID=\"4500001\" NAME=\"P\"/></DRIVER_DEF>"
                       "<LUA_INTERFACE_DEF><LUA_PANEL DEF_ID=\"130027\" NAME=\"P\"/></LUA_INTERFACE_DEF>")));
    ASSERT_EQ (loaded->VgetPages().size(), 1);
    EXPECT_EQ (loaded->VgetPages()[0]->VgetPaletteLibraryType(), 6);
    EXPECT_EQ (loaded->VgetPaletteLibraryType(), 0);
}

TEST_F (VLuaDriverContainerTest, EditorsComeForTheDriverOnlyForItsOwnPages)
{
    ASSERT_TRUE (driver->VcreateDefaultChild());
    // A page of the right type that was never added, so the refusal rests on whether it belongs to
    // the driver and not on its class.
    VControlPanelLuaContainer stranger;
    EXPECT_EQ (driver->VcreateObjectEditorForChild (nullptr, &stranger), nullptr);
    EXPECT_EQ (log->count ("VMarwenControlDevice->VcreateObjectEditorForChild: Child not found!"), 1);

    // Made directly and not by the factory, which would return the plain driver class; type ID and
    // initialization are therefore set by hand.
    VRecordingDriver recording;
    recording.VsetObjectTypeID (VLuaDriverContainer::objectTypeID);
    recording.VobjectInitialize();
    ASSERT_TRUE (recording.VcreateDefaultChild());
    addPage (recording, "Second");
    int multiPage = 0;
    juce::Array<VBaseObject*> editors;
    // A leftover entry that must be gone afterwards, proving that the call empties the list first.
    editors.add (nullptr);
    EXPECT_TRUE (recording.VcreateObjectEditor (nullptr, multiPage, editors));
    EXPECT_EQ (multiPage, 1);
    // Two editors are requested for the driver itself, then one for each page in page order. One
    // of the four requests is the script editor, which returns nullptr, so three editors end up in
    // the list.
    EXPECT_EQ (recording.made.joinIntoString (","), "220021:driver,220020:driver,220008:Page 1,220008:Second");
    EXPECT_EQ (editors.size(), 3) << "the list starts empty and takes the editors that were made";
    EXPECT_FALSE (editors.contains (nullptr));
    // The editors belong to the caller, and the array holds plain pointers, so they must be
    // deleted here.
    for (auto* editor : editors)
        delete editor;

    // Drops the earlier requests, so the next check sees just the one made for the second page.
    recording.made.clear();
    std::unique_ptr<VBaseObject> editor (recording.VcreateObjectEditorForChild (nullptr, recording.VgetPages()[1]));
    EXPECT_NE (editor, nullptr);
    EXPECT_EQ (recording.made.joinIntoString (","), "220008:Second");
}

TEST_F (VLuaDriverContainerTest, ACloneTakesTheWholeDriverAndItsPages)
{
    driver->VsetDriverDefinition (testDriverID);
    driver->VsetDriverName ("Original");
    driver->VsetDriverVersion ("3.1");
    driver->VsetNumInputs (6);
    driver->VsetNumNetInputs (2);
    // Computed before cloning, so the comparison of the signatures below works with a value that
    // was really calculated.
    driver->VcomputeSignature();
    ASSERT_TRUE (driver->VcreateDefaultChild());

    auto copy = newDriver();
    // In spite of its name the call also carries over the driver definition, as the checks on ID,
    // name, version and counts show.
    ASSERT_TRUE (driver->VcloneChildrenTo (copy.get()));
    const auto& c = copy->VgetDriverDefinition();
    EXPECT_EQ (c.VgetDefinitionID(), testDriverID);
    EXPECT_EQ (c.VgetName(), "Original");
    EXPECT_EQ (c.VgetVersion(), "3.1");
    EXPECT_EQ (c.VgetNumIn(), 6);
    EXPECT_EQ (c.VgetNumNetIn(), 2);
    EXPECT_EQ (c.VgetSign(), driver->VgetDriverDefinition().VgetSign());
    EXPECT_EQ (c.VgetAuthor(), driver->VgetDriverAuthor());
    EXPECT_EQ (pageNames (*copy), juce::StringArray { "Page 1" });
    // The names match but the objects differ: the copy has a page of its own and does not share
    // the original's.
    EXPECT_NE (copy->VgetPages()[0], driver->VgetPages()[0]);
}
