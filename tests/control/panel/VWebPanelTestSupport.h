/*
 * Builds panel pages whose items write prepared script and HTML text, so that page generation can
 * be tested against known output. A test takes an entry from the static table, and the fixture's
 * addItem hangs an item holding a pointer to it on a page made by newPage. When the item
 * generates, it appends its entry to the script stream and then its lines to the HTML stream,
 * numbering the entry from a counter that the caller shares through the last context pointer. The
 * fixture's SetUp has to run first, because the parameter children made by gain refer to the
 * module definition it registers. TearDown then releases the pages before the shared managers they
 * were built with.
 */
#pragma once

// The web panel tests: an item that writes the web entry and HTML of any control
// or drawing kind (the kinds themselves come with their own classes; the item
// writes what they write, through the landed common block), a table of every
// kind the page scripts draw, and a fixture with the definitions they need.
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
#include "core/VWebPanelFiles.h"
#include "core/VXmlEnvelope.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "VControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/** What one kind writes: its entry's leading line (none for an entry without type
    and name), whether the parameter block follows the
    geometry (controls) or not (drawing elements), its trailing properties and its
    HTML lines, "{n}" standing for the object ID. */
struct VTestWebKind
{
    // Also the key that kind() searches by; it stays empty for the entry without a leading line.
    juce::String objType;
    // When false, the line with objType and objName is left out and the entry begins directly with
    // the common output.
    bool named = true;
    bool parameters = true;
    // Written as it stands, so it must carry its own separators: the non-empty texts of parameter
    // kinds begin with a comma, those of drawing elements do not.
    juce::String trailing;
    juce::StringArray html;
    // Not used while writing; addItem passes it to VsetObjectTypeID.
    int32_t typeID = 112000;
};

/** A page item that writes a `VTestWebKind`: the entry's frame around the common
    block, the page-map registration of its parameters, then the HTML. Without a
    kind it adds no object (as a graph does); with `refuse` it answers false. */
class VTestWebItem : public VControlBaseComponent
{
public:
    // contextC must point to an int32_t holding the next free list index; it is dereferenced
    // unchecked once a kind is set. contextA and contextB are only passed on. A false from one of
    // the inner writers ends the method at once, leaving the opened entry in the script, the index
    // already advanced and this item's own HTML lines unwritten.
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                            void* contextC) override
    {
        // Counted before the refusal, so a refused call is counted too.
        ++calls;
        // Refusing comes before any output, so neither stream nor the index has changed.
        if (refuse)
            return false;
        if (kind == nullptr)
            return VControlBaseComponent::VgenerateWebFiles (html, script, contextA, contextB, contextC);
        // A reference, so the increment below is seen by whoever generates the next item.
        auto& index = *static_cast<int32_t*> (contextC);
        const auto id = juce::String ((int) VgetObjectID());
        juce::String head;
        // The index is used first and advanced after: with a counter of 0 this writes
        // G_objectList[0] and leaves 1 behind for the next entry.
        head << "G_objectList[" << index++ << "] =\n{\n";
        if (kind->named)
            head << "objType:\"" << kind->objType << "\", objName:\"V_" << id << "\", \n";
        VUtility::VwriteToStream (*script, head);
        if (kind->parameters)
        {
            // The common block has to precede the base class output, which supplies the parameter
            // part; the short circuit skips the latter if the former fails.
            if (! VwriteWebCommonBlock (html, script)
                || ! VControlBaseComponent::VgenerateWebFiles (html, script, contextA, contextB, contextC))
                return false;
        }
        else if (! VSizableComponent::VgenerateWebFiles (html, script, nullptr, nullptr, nullptr))
        {
            // Drawing elements call the VSizableComponent version directly, bypassing the
            // VControlBaseComponent override and so its parameter output; the contexts are null
            // there.
            return false;
        }
        // Closes the object literal opened with the head, so the trailing text must not contain
        // the closing brace itself.
        VUtility::VwriteToStream (*script, kind->trailing + "\n};\n");
        // The placeholder is replaced after joining, so one pass covers all lines: for object ID
        // 12, V_{n}_Obj becomes V_12_Obj, matching the objName V_12 in the script entry.
        VUtility::VwriteToStream (*html, kind->html.joinIntoString ("\n").replace ("{n}", id) + "\n");
        return true;
    }

    // Not owned; the entry pointed to must outlive the item's last generation. Entries from
    // kinds() do.
    const VTestWebKind* kind = nullptr;
    bool refuse = false;
    int calls = 0;
};

namespace VWebPanelTest
{
// Leaves its div open. The closing line comes from off(), or is written out by kinds that have no
// off mask.
inline juce::String box (const char* c) { return juce::String ("   <div class=\"") + c + "\" id=\"V_{n}_Obj\" >"; }
inline juce::String part (const char* c, const char* s) { return juce::String ("   <div class=\"") + c + "\" id=\"V_{n}_" + s + "\" ></div>"; }
// Differs from part() only in having no space before the closing bracket; the two are kept apart
// because the text is reproduced character for character.
inline juce::String slot (const char* c, const char* s) { return juce::String ("   <div class=\"") + c + "\" id=\"V_{n}_" + s + "\"></div>"; }
// Leaves its div open for the input that follows; value() ends with the matching close, so the two
// belong together and in this order.
inline juce::String holder (const char* c) { return juce::String ("   <div class=\"") + c + "\" id=\"V_{n}_ValueHolder\">"; }
inline juce::String value (const char* c) { return juce::String ("   <input class=\"") + c + "\" id=\"V_{n}_Value\" type=\"text\" ></div>"; }
// The first line is the off mask, the second closes the div opened by box(), so this pair must
// come last.
inline juce::StringArray off() { return { "   <div class=\"VControlOff\" id=\"V_{n}_Off\"></div>", "   </div>" }; }

// Appends the off mask and closing line unless another ending is given, which keeps the div opened
// by box() balanced.
inline juce::StringArray lines (std::initializer_list<juce::String> first, const juce::StringArray& last = off())
{
    juce::StringArray result;
    for (const auto& line : first)
        result.add (line);
    result.addArray (last);
    return result;
}

/** Every kind the page scripts draw, in the forms the control and drawing kinds
    write them. */
inline const std::vector<VTestWebKind>& kinds()
{
    // Built once on first use and constant afterwards, so pointers and references to entries stay
    // valid across tests.
    static const std::vector<VTestWebKind> table = [] {
        std::vector<VTestWebKind> k;
        // Empty, so these entries end right after the parameter block.
        const auto dialTail = juce::String();
        const auto simpleTail = juce::String (",\nobjKnobColor:\"Gold\", objRailColor:\"\"");
        k.push_back ({ "Dial", true, true, dialTail,
                       lines ({ "   <!-- Round Dial -->", box ("VDialObject"), part ("VDialRotateThumb", "RotateThumb"),
                                part ("VDialUp", "Up"), part ("VDialDown", "Down"), holder ("VDialValueHolder"), value ("VDialValue") }) });
        k.push_back ({ "VerticalSlider", true, true, dialTail,
                       lines ({ "   <!-- Vertical Slider -->", box ("VVerticalSliderObject"), slot ("VVerticalSliderSlit", "Slit"),
                                slot ("VVerticalSliderThumb", "Thumb"), holder ("VVerticalSliderValueHolder"), value ("VVerticalSliderValue") }) });
        k.push_back ({ "HorizontalSlider", true, true, dialTail,
                       lines ({ "   <!-- Horizontal Slider -->", box ("VHorizontalSliderObject"), slot ("VHorizontalSliderSlit", "Slit"),
                                slot ("VHorizontalSliderThumb", "Thumb"), holder ("VHorizontalSliderValueHolder"), value ("VHorizontalSliderValue") }) });
        k.push_back ({ "TextDial", true, true, dialTail,
                       lines ({ "   <!-- Text Dial -->", box ("VDialObject"), part ("VDialThumb", "Thumb"), part ("VDialIndicator", "Indicator"),
                                holder ("VDialValueHolder"), value ("VDialValue") }) });
        k.push_back ({ "UpDownScaleDial", true, true, dialTail,
                       lines ({ "   <!-- Up Down Scale Dial -->", box ("VDialObject"), part ("VDialUp", "Up"), part ("VDialDown", "Down"),
                                part ("VDial1X", "1X"), part ("VDial5X", "5X"), part ("VDial10X", "10X"),
                                holder ("VDialValueHolder"), value ("VDialValue") }) });
        // Has no value holder; the select element takes the place of the thumb and the input.
        k.push_back ({ "OptionDial", true, true, dialTail,
                       lines ({ "   <!-- Option Dial -->", box ("VOptionObject"),
                                "   <select class=\"VOptionSelect\" id=\"V_{n}_Select\" ></select>" }) });
        k.push_back ({ "VerticalSimpleSlider", true, true, simpleTail,
                       lines ({ "   <!-- Vertical Simple Slider -->", box ("VVerticalSliderObject"), slot ("VVerticalSliderSlit", "Slit"),
                                slot ("VVerticalSimpleSliderThumb", "Thumb"), holder ("VVerticalSliderValueHolder"), value ("VVerticalSliderValue") }) });
        // The mark is nested inside the thumb, so the thumb's div stays open for one line and is
        // closed by the unindented line after it.
        k.push_back ({ "SimpleDial", true, true, simpleTail,
                       lines ({ "   <!-- Simple Round Dial -->", box ("VDialObject"),
                                "   <div class=\"VDialSimpleRotateThumb\" id=\"V_{n}_RotateThumb\" >",
                                "        <div class=\"VDialSimpleRotateMark\" id=\"V_{n}_RotateMark\" ></div>", "</div>",
                                part ("VDialUp", "Up"), part ("VDialDown", "Down"), holder ("VDialValueHolder"), value ("VDialValue") }) });
        const juce::StringArray buttonBlock { box ("VButtonObject"), slot ("VButtonOffMask", "OffMask"), slot ("VButtonName", "Name"),
                                              slot ("VButtonAction", "Action") };
        // Works on a copy of the shared block, putting the comment in front and the off mask and
        // closing line behind, so the button kinds do not affect one another.
        auto button = [&] (const char* comment) { auto b = buttonBlock; b.insert (0, comment); b.addArray (off()); return b; };
        k.push_back ({ "ActionButton", true, true, ",\nobjLabel:\"Mute\", actionValue:1\n", button ("   <!-- Action Button -->"), 112005 });
        // The three toggle kinds share the same HTML, even the same comment line; only the script
        // properties tell them apart.
        k.push_back ({ "ToggleColorButton", true, true, ",\nobjLabel:\"Off\", objOnLabel:\"On\", objOffColor:\"DimGrey\", reverse:false\n",
                       button ("   <!-- Toggle Button -->"), 112005 });
        k.push_back ({ "ToggleButton", true, true, ",\nobjLabel:\"Off\", objOnLabel:\"On\", objOffColor:\"\", reverse:true\n",
                       button ("   <!-- Toggle Button -->"), 112005 });
        k.push_back ({ "ToggleImageButton", true, true,
                       ",\nimage:\"PanelImage_1\", onImage:\"PanelImage_2\",\nobjLabel:\"\", objOnLabel:\"\", objOffColor:\"\", reverse:false\n",
                       button ("   <!-- Toggle Button -->"), 112005 });
        // The input is written out here because it is readonly, which value() does not produce; it
        // still has to close the holder's div itself.
        k.push_back ({ "VerticalPeakMeter", true, true, ",\nobjLEDColor:\"Lime\", objLEDOffColor:\"DarkGreen\"",
                       lines ({ "   <!-- Vertical Meter -->", box ("VVerticalMeterObject"), slot ("VVerticalMeterScale", "Scale"),
                                slot ("VVerticalMeterMask", "Mask"), slot ("VVerticalMeterOffMask", "OffMask"), slot ("VVerticalMeterPeak", "Peak"),
                                holder ("VVerticalMeterValueHolder"),
                                "   <input class=\"VVerticalMeterValue\" id=\"V_{n}_Value\" type=\"text\" readonly></div>" }), 112003 });
        k.push_back ({ "HorizontalMeter", true, true, ",\nobjLEDColor:\"\", objLEDOffColor:\"\"",
                       lines ({ "   <!-- Horizontal Meter -->", box ("VHorizontalMeterObject"), slot ("VHorizontalMeterScale", "Scale"),
                                slot ("VHorizontalMeterMask", "Mask"), slot ("VHorizontalMeterOffMask", "OffMask"), slot ("VHorizontalMeterPeak", "Peak"),
                                holder ("VHorizontalMeterValueHolder"),
                                "   <input class=\"VHorizontalMeterValue\" id=\"V_{n}_Value\" type=\"text\" readonly></div>" }), 112003 });
        k.push_back ({ "Led", true, true, ",\nreverse:false, threshold:50, ledColor:\"Red\"\n",
                       lines ({ "   <!-- Led -->", box ("VLedObject"), slot ("VLedOnMask", "OnMask"), slot ("VLedOffMask", "OffMask"),
                                holder ("VLedValueHolder"), value ("VLedValue") }), 112006 });
        k.push_back ({ "TextBox", true, true, "",
                       lines ({ "   <!-- Text Box -->", box ("VLedObject"), slot ("VLedOnMask", "OnMask"), slot ("VLedOffMask", "OffMask"),
                                holder ("VLedValueHolder"), value ("VLedValue") }), 112006 });
        // An entry without type and name finds its elements all the same.
        k.push_back ({ "", false, true, "",
                       lines ({ "   <!-- Text Box -->", box ("VLedObject"), slot ("VLedOnMask", "OnMask"), slot ("VLedOffMask", "OffMask"),
                                holder ("VLedValueHolder"), value ("VLedValue") }), 112006 });
        k.push_back ({ "PresetButton", true, true, ",\npresetID:2, presetNameString:\"Evening \\u003Cquiet\\u003E\"\n",
                       { "   <!-- Preset Button -->", box ("VPresetObject"), slot ("VPresetNumber", "Number"), slot ("VPresetName", "Name"),
                         slot ("VPresetAction", "Action"), "   </div>" }, 112012 });
        k.push_back ({ "Label", true, false, "objLabel:\"Zone \\\"A\\\" \\u003C/script\\u003E\", labelText:\"Zone \\\"A\\\" \\u003C/script\\u003E\"",
                       { "   <!-- Label -->", box ("VLabelObject"), "   <div class=\"VLabelName\" id=\"V_{n}_Name\"></div>", "   </div>" }, 112100 });
        k.push_back ({ "SolidRectangle", true, false, "lineThickness:2\n",
                       { "   <!-- Rectangle -->", "   <div class=\"VRectangleObject\" id=\"V_{n}_Obj\" ></div>" }, 112102 });
        // The halves are fixed text and do not follow the item's bounds: 30 and 20 fit an item of
        // 60 by 40, whereas addItem's default size is 60 by 100.
        k.push_back ({ "Ellipse", true, false, "lineThickness:1, halfWidth:30, halfHeight:20\n",
                       { "   <!-- Ellipse -->", "   <div class=\"VEllipseObject\" id=\"V_{n}_Obj\" ></div>" }, 112102 });
        k.push_back ({ "Line", true, false, "lineThickness:3\n",
                       { "   <!-- Line -->", "   <div class=\"VLineObject\" id=\"V_{n}_Obj\" ></div>" }, 112102 });
        k.push_back ({ "Image", true, false, "image:\"PanelImage_1\"\n",
                       { "   <!-- Image -->", "   <div class=\"VImageObject\" id=\"V_{n}_Obj\" ></div>" }, 112101 });
        k.push_back ({ "PageButton", true, false, "objLabel:\"Second\", page:\"cgi/VLogin.php?PAGE=Second_Page.html\"\n",
                       { "   <!-- Page Button -->", box ("VButtonObject"), "   <div class=\"VButtonName\" id=\"V_{n}_Name\"></div>",
                         "   <div class=\"VButtonAction\" id=\"V_{n}_Action\"></div>", "   </div>" }, 112016 });
        return k;
    }();
    return table;
}

/** The kind of a type name ("" for the text box). */
inline const VTestWebKind& kind (const juce::String& objType)
{
    // The first match wins, so type names in the table need to stay unique.
    for (const auto& k : kinds())
        if (k.objType == objType)
            return k;
    // Records a failure without stopping the test, then returns the first entry, the Dial, because
    // a reference has to refer to something.
    ADD_FAILURE() << "no test kind " << objType;
    return kinds().front();
}
} // namespace VWebPanelTest

/**
    A fresh data folder, the log captured, the control definitions and one DSP
    module, "PanelGain" (66301): parameter 1 Gain per channel, -600 to 120 in steps
    of 5 with one decimal and unit "dB", and parameter 4 Mode with two value labels.
*/
class VWebPanelFixture : public VTempDataFolder
{
protected:
    // A failed ASSERT leaves this method early; GoogleTest then skips the test body but still runs
    // TearDown, which therefore has to cope with a half-finished setup.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        // The manager is a shared instance that outlives a single test, so definitions left by an
        // earlier one are dropped before loading.
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::controlLibrary).VloadLibraryXML ("PeloraControlComponentConf_xml"));
        // Gain runs from -600 to 120 in steps of 5, which makes 144 steps or 145 values. Its
        // duplicate policy is CHANNEL while Mode has MODULE.
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66301\" NAME=\"PanelGain\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"-600\" D_MAX=\"120\""
            " D_STEP=\"5\" PRECISION=\"1\" UNIT=\"dB\"/>"
            "<DSP_PARAMETER ID=\"4\" NAME=\"Mode\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"1\""
            " MAP_STR=\"TRUE\" STR_0=\"Quiet\" STR_1=\"Loud\"/>"
            "</DEFINITION>");
        // parseXML returns null for malformed text, so this must precede the use of element below.
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), 66301);
        // Hands ownership to the library; the local pointer is empty afterwards.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    void TearDown() override
    {
        // Pages go first, while the proxy pool, proxy manager and definitions they were used with
        // still exist. The data folder goes last, after the writes have finished and the log
        // capture has ended.
        pages.clear();
        VProxyProcessorPool::VdeleteInstance(); // waits for the proxies' running writes
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    VControlPanelWebContainer& newPage (const juce::String& name)
    {
        auto page = VmakePanelPage<VControlPanelWebContainer> (130015);
        EXPECT_NE (page, nullptr);
        page->VsetName (name);
        pages.push_back (std::move (page));
        // The vector holds pointers, so adding further pages moves only those and earlier
        // references stay valid until TearDown clears the list.
        return *pages.back();
    }

    /** An item of a kind (or of none) on the page, at a place, bound to the
        parameter children given (`DSP_CONTROL` elements). */
    VTestWebItem& addItem (VControlPanelWebContainer& page, const VTestWebKind* kindOfItem, juce::Rectangle<int> bounds = { 10, 20, 60, 100 },
                           const juce::String& parameters = {})
    {
        // Handed to the page at the end through VaddChild; the fixture keeps no pointer of its
        // own.
        auto* item = new VTestWebItem();
        item->VsetParent (&page);
        item->VobjectInitialize();
        if (parameters.isNotEmpty())
        {
            // The wrapper supplies the single root that XML requires, so several children can be
            // joined, for instance gain (1) + gain (4).
            auto element = juce::parseXML ("<COMPONENT>" + parameters + "</COMPONENT>");
            EXPECT_NE (element, nullptr);
            // EXPECT does not stop the method, and ASSERT cannot be used in one that returns a
            // value, so the null check has to guard the dereference.
            if (element != nullptr)
                EXPECT_TRUE (item->VloadXML (*element));
        }
        // Type, position and size are set after the XML is loaded, so the values given here are
        // the last ones applied.
        item->VsetObjectTypeID (kindOfItem != nullptr ? kindOfItem->typeID : 112000);
        item->kind = kindOfItem;
        item->VsetPosition (bounds.getX(), bounds.getY());
        item->VsetSize (bounds.getWidth(), bounds.getHeight());
        // Added only once it is fully set up, so the page receives an item with its parameters,
        // kind and bounds in place.
        page.VaddChild (item);
        return *item;
    }

    /** A `DSP_CONTROL` child naming a parameter of the PanelGain module 3 on device 0x4D. */
    static juce::String gain (int parameter = 1, int channel = 0)
    {
        // The device ID is written in decimal: 0x4D is 4 * 16 + 13 = 77. Despite the name, gain
        // (4) addresses the Mode parameter; neither argument is checked against the definition.
        return "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"" + juce::String (channel)
             + "\" A=\"0\" P=\"" + juce::String (parameter) + "\"/>";
    }

public:
    /** The folder the pages are written to. */
    static juce::File webFolder() { return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("web"); }

protected:
    // Lives from just after the data folder is set up until just before it is torn down.
    std::unique_ptr<VLogCapture> log;
    // Owns the pages handed out by newPage as references.
    std::vector<std::unique_ptr<VControlPanelWebContainer>> pages;
};
