/*
 * Checks that the built-in libraries come out the same whether they are loaded plainly, from
 * documents parsed beforehand, or by a build started ahead. The describe helpers turn the loaded
 * definitions into lines of text, which are compared together with the log lines of each load. All
 * loads fill the same manager instance, so a description must be taken before the libraries are
 * cleared for the next load. Further tests change a resource between its parse and the load, or
 * drop the prepared objects unused.
 */
#include "VDefinitionTestSupport.h"

#include "core/VEmbeddedResources.h"
#include "core/VXmlReader.h"
#include "model/definitions/VCardBasedDeviceDefinition.h"
#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionDocuments.h"
#include "model/definitions/VDefinitionLibraryBuild.h"
#include "model/definitions/VParameterDefinition.h"

#include <thread>
#include <typeinfo>

namespace
{
using Manager = VDefinitionLibraryManager;

/** Every library resource, in load order. */
juce::StringArray allResourceNames()
{
    juce::StringArray names;
    for (int slot = 0; slot < Manager::numLibrarySlots; ++slot)
        names.addArray (Manager::VgetResourceNames ((Manager::LibrarySlot) slot));
    return names;
}

void describeParameter (juce::String& out, const VParameterDefinition& p)
{
    out << " P" << p.VgetDefinitionID() << ":" << p.VgetName() << "," << p.VgetValueType() << ","
        << p.VgetDefaultValue().toString() << "," << p.VgetMaximum() << "," << p.VgetMinimum() << "," << p.VgetStep()
        << "," << p.VgetUnit() << "," << (int) p.VgetPrecision() << "," << p.VgetDisplayFormat() << "," << p.VgetScope()
        << "," << (int) p.VgetModuleType() << "," << p.VgetChoiceTexts().joinIntoString ("|");
    // Values without a mapped text are left out. The value is written beside its text, so the same
    // text under another value counts as a difference.
    for (int v = 0; v <= VParameterDefinition::maxMappedValue; ++v)
        if (const auto* text = p.VgetStringMapEntry (v))
            out << " S" << v << "=" << *text;
}

/** What a definition holds, as far as its readers can see: its class, its saved form,
    its points, parameters and card choices. */
juce::String describe (const VObjectDefinition& d)
{
    juce::MemoryOutputStream saved;
    d.VsaveXML (saved);
    juce::String out;
    // typeid of a reference gives the object's actual class, so two definitions with equal content
    // but different classes still get different lines.
    out << typeid (d).name() << saved.toString() << " H" << (int) d.VisHidden();

    if (const auto* c = dynamic_cast<const VConnectivityObjectDefinition*> (&d))
    {
        out << " IO" << (int) c->VsupportsPropagation() << "," << c->VgetIOOffset();
        // Only dimensions that have points are written, as group.type.direction=count and the
        // names. One point named Priority in G_0_T_0_IN gives D0.0.0=1,Priority.
        for (int g = 0; g < VConnectivityObjectDefinition::numPointGroups; ++g)
            for (int t = 0; t < VConnectivityObjectDefinition::numPointTypes; ++t)
                for (int dir = 0; dir < VConnectivityObjectDefinition::numDirections; ++dir)
                    if (const int count = c->VgetPinCount (g, t, dir); count > 0)
                    {
                        out << " D" << g << "." << t << "." << dir << "=" << count;
                        for (int i = 0; i < count; ++i)
                            out << "," << c->VgetPinName (g, t, dir, i);
                    }
        out << " IN" << c->VgetInputCountTexts().joinIntoString ("|") << " OUT" << c->VgetOutputCountTexts().joinIntoString ("|");
    }
    // The class checks are independent of each other, so a definition that fits several of them
    // gets each part. Parameters are walked by the definition's own list of numbers, because these
    // can have gaps.
    if (const auto* m = d.VasDSPModuleDefinition())
    {
        out << " F" << m->VgetFrequencyTexts().joinIntoString ("|") << " L" << m->VgetDelayTexts().joinIntoString ("|");
        for (auto number : m->VgetParameterNumbers())
            describeParameter (out, *m->VgetParameterDefinition (number));
    }
    if (const auto* card = dynamic_cast<const VCardBasedDeviceDefinition*> (&d))
    {
        for (int s = 0; s < VCardBasedDeviceDefinition::numSlots; ++s)
            for (int m = 0; m < VCardBasedDeviceDefinition::numSamplingRates; ++m)
                out << " C" << s << "." << m << "=" << card->VgetSlotCardNames (s, m).joinIntoString ("|") << "/"
                    << card->VgetSlotCardCaptions (s, m).joinIntoString ("|");
        for (int m = 0; m < VCardBasedDeviceDefinition::numSamplingRates; ++m)
            out << " DC" << m << "=" << card->VgetDanteCardNames (m).joinIntoString ("|") << "/" << card->VgetDanteDefaultCard (m);
    }
    return out;
}

/** Every library, slot by slot, its definitions in the library's order. */
juce::StringArray describeLibraries()
{
    juce::StringArray lines;
    for (int slot = 0; slot < Manager::numLibrarySlots; ++slot)
    {
        auto& library = Manager::VgetInstance().VgetLibrary ((Manager::LibrarySlot) slot);
        // The library's own order is kept, not sorted, so definitions loaded in another order also
        // show up as a difference.
        for (int id : library.VgetDefinitionIDList())
            lines.add (juce::String (slot) + " " + describe (*library.VgetDefinitionByID (id)));
    }
    return lines;
}
} // namespace

using VDefinitionDocumentsTest = VDefinitionTest;

TEST_F (VDefinitionDocumentsTest, TheLoadFromPreparedDocumentsGivesWhatThePlainLoadGives)
{
    VLogCapture plainLog (4);
    ASSERT_TRUE (manager().VloadAllDefinitions());
    const auto plain = describeLibraries();
    const auto plainLines = plainLog.lines();
    // Without a minimum size, two loads that both left the libraries empty would pass as equal.
    ASSERT_GT (plain.size(), 300);

    // The clear comes after the plain result was copied and before the second capture begins, so
    // whatever it logs is in neither set of lines.
    manager().VclearAllLibraries();
    VLogCapture preparedLog (4);
    VDefinitionDocuments prepared;
    ASSERT_TRUE (manager().VloadAllDefinitions (prepared));
    const auto fromPrepared = describeLibraries();

    ASSERT_EQ (fromPrepared.size(), plain.size());
    for (int i = 0; i < plain.size(); ++i)
        EXPECT_EQ (fromPrepared[i], plain[i]);
    EXPECT_EQ (preparedLog.lines(), plainLines);
}

TEST_F (VDefinitionDocumentsTest, EveryPreparedDocumentIsThePlainParseOfItsResource)
{
    // With no worker every resource is parsed by the taker; with one, by the worker.
    for (int workers : { 0, 1 })
    {
        VDefinitionDocuments prepared (workers);
        for (auto& name : allResourceNames())
        {
            // Taking hands the document over: the first take must give it, and a second take of
            // the same name must give null, as must a name that is no library resource.
            const auto root = prepared.Vtake (name);
            const auto plain = VUtility::VparseXml (VObjectDefinitionLibrary::VreadResourceText (name));
            ASSERT_NE (root, nullptr) << name;
            ASSERT_NE (plain, nullptr) << name;
            // The argument false makes the order of attributes count too, so this is stricter than
            // equal content.
            EXPECT_TRUE (root->isEquivalentTo (plain.get(), false)) << name;
            EXPECT_EQ (prepared.Vtake (name), nullptr) << name << ": taken twice";
        }
        EXPECT_EQ (prepared.Vtake ("NotALibrary_xml"), nullptr);
    }
}

TEST_F (VDefinitionDocumentsTest, AResourceChangedSinceItsParseIsLoadedFromItsNewBytes)
{
    VDefinitionDocuments prepared (0);
    // With 0 workers nothing has to be parsed before it is taken. This call forces the parse of
    // the old bytes, without which the change below would come too early to test anything.
    prepared.VfinishParsing();
    const juce::String name ("PeloraMiniPanelConf_xml");
    auto text = VObjectDefinitionLibrary::VreadResourceText (name);
    // If the ID were absent, the replacement would change nothing and the test would lose its
    // point.
    ASSERT_TRUE (text.contains ("210005"));
    text = text.replace ("210005", "210099");

    // The resource changes after its parse: the load must see the change.
    VUtility::VScopedTestResource changed (name, text);
    ASSERT_TRUE (manager().VloadAllDefinitions (prepared));
    auto& miniPanels = manager().VgetLibrary (Manager::miniPanelLibrary);
    EXPECT_NE (miniPanels.VgetDefinitionByID (210099), nullptr);
    EXPECT_EQ (miniPanels.VgetDefinitionByID (210005), nullptr);
}

TEST_F (VDefinitionDocumentsTest, PreparedDocumentsNeverTakenEndWithTheirOwner)
{
    // Made and dropped at once (a start-up that quits before step 2), and dropped after
    // one resource was taken: the workers end, nothing leaks.
    {
        VDefinitionDocuments prepared;
    }
    VDefinitionDocuments prepared;
    EXPECT_NE (prepared.Vtake ("PeloraIOConf_xml"), nullptr);
}

//==============================================================================
// The libraries built ahead on a thread of their own, for step 2 to wait for.

using VDefinitionLibraryBuildTest = VDefinitionTest;

TEST_F (VDefinitionLibraryBuildTest, TheBuildAheadGivesWhatThePlainLoadGivesAlsoWhenAResourceIsBroken)
{
    struct Case
    {
        const char* what;
        const char* brokenResource;   // replaced by text that does not parse, or null
    };
    const Case cases[] = {
        { "every resource good", nullptr },
        { "the first library broken", "PeloraIOConf_xml" },
        { "a later library broken", "PeloraMarwenDeviceComponentConf_xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The replacement is optional and has to last through both loads of a case, hence the
        // pointer outside the if. It ends with the iteration, so the next case starts from the
        // good resource again.
        std::unique_ptr<VUtility::VScopedTestResource> broken;
        if (c.brokenResource != nullptr)
            broken = std::make_unique<VUtility::VScopedTestResource> (c.brokenResource, "<PELORA><DEFINITION");

        manager().VclearAllLibraries();
        VLogCapture plainLog (4);
        const bool plainLoaded = manager().VloadAllDefinitions();
        const auto plain = describeLibraries();
        const auto plainLines = plainLog.lines();
        EXPECT_EQ (plainLoaded, c.brokenResource == nullptr);

        manager().VclearAllLibraries();
        VLogCapture aheadLog (4);
        VDefinitionLibraryBuild build;
        // The libraries must have been cleared by now, because a build runs ahead only when they
        // are empty; the last test shows the other case. The capture already exists, so lines
        // written by the build are caught from its start.
        build.VbeginBuild();
        EXPECT_TRUE (build.VbuildsAhead());
        // This waits for the build and must report what the plain load reported, which is false
        // for the cases with a broken resource.
        EXPECT_EQ (build.VfinishLoad(), plainLoaded);
        const auto ahead = describeLibraries();

        ASSERT_EQ (ahead.size(), plain.size());
        for (int i = 0; i < plain.size(); ++i)
            EXPECT_EQ (ahead[i], plain[i]);
        EXPECT_EQ (aheadLog.lines(), plainLines);
    }
}

TEST_F (VDefinitionLibraryBuildTest, AResourceChangedWhileTheBuildRunsIsLoadedFromItsNewBytes)
{
    const juce::String name ("PeloraMiniPanelConf_xml");
    auto text = VObjectDefinitionLibrary::VreadResourceText (name);
    ASSERT_TRUE (text.contains ("210005"));

    VDefinitionLibraryBuild build;
    build.VbeginBuild();
    // The build may have read the old bytes already, or not yet: either way the
    // libraries must end with the new ones.
    VUtility::VScopedTestResource changed (name, text.replace ("210005", "210099"));
    ASSERT_TRUE (build.VfinishLoad());
    auto& miniPanels = manager().VgetLibrary (Manager::miniPanelLibrary);
    EXPECT_NE (miniPanels.VgetDefinitionByID (210099), nullptr);
    EXPECT_EQ (miniPanels.VgetDefinitionByID (210005), nullptr);
    // Another library must be filled as well, so the changed resource may not cost the load its
    // other definitions.
    EXPECT_GT (manager().VgetLibrary (Manager::dspLibrary).VgetNumDefinitions(), 0);
}

TEST_F (VDefinitionLibraryBuildTest, ABuildNeverWaitedForLeavesTheLibrariesEmpty)
{
    // Dropped at once, and dropped once a reader has waited for the build to end (a
    // start-up that quits before step 2): the thread ends, nothing leaks, and the
    // libraries are as empty as they were.
    {
        VDefinitionLibraryBuild build;
        build.VbeginBuild();
    }
    EXPECT_TRUE (manager().VareBuiltInLibrariesEmpty());
    {
        VDefinitionLibraryBuild build;
        build.VbeginBuild();
        // This has to be an ASSERT: if no build were running, nothing would fill the libraries and
        // the loop below would never end.
        ASSERT_TRUE (build.VbuildsAhead());
        // A reader waits for the build that holds the libraries, and then sees them full.
        while (manager().VareBuiltInLibrariesEmpty())
            std::this_thread::yield();
    }
    // The build had filled the libraries by the time it was dropped, so its end has to empty them
    // again.
    EXPECT_TRUE (manager().VareBuiltInLibrariesEmpty());
}

TEST_F (VDefinitionLibraryBuildTest, AReloadIsBuiltOnTheCallingThreadAsThePlainLoadBuildsIt)
{
    // The second load runs over libraries that are already full, and its result is the standard
    // for the reload. Below, the same state is made again with one load, and the build takes the
    // place of the second.
    ASSERT_TRUE (manager().VloadAllDefinitions());
    ASSERT_TRUE (manager().VloadAllDefinitions());
    const auto plainReload = describeLibraries();

    manager().VclearAllLibraries();
    ASSERT_TRUE (manager().VloadAllDefinitions());
    VDefinitionLibraryBuild build;
    build.VbeginBuild();
    // The libraries are full, so VbeginBuild must not start anything ahead, and the loading is
    // left to VfinishLoad.
    EXPECT_FALSE (build.VbuildsAhead());
    ASSERT_TRUE (build.VfinishLoad());
    EXPECT_EQ (describeLibraries(), plainReload);
}
