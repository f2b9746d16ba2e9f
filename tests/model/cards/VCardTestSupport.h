/*
 * Gives card tests a known set of board definitions, written as XML text and read by the program's
 * own library loader. Before each test the base class prepares its folder, the shared manager is
 * emptied and the text from ioBoards() goes into the IO-board library; teardown undoes this in
 * reverse. Tests then look a board up by name and hand it to the object factory. The manager is a
 * singleton, so what one test loads would stay visible to the next without the clearing. Derived
 * fixtures can add further libraries through the same loading helper once this setup has run.
 */
#pragma once

#include "support/VTestEnvironment.h"

#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/object/VBaseObject.h"

/**
    A small library of IO boards (and, for the card component, card-based devices)
    loaded into the shared definition manager on a fresh data folder; emptied again
    afterwards. Card IDs lie in the factory's card ranges so that cards are built
    through the factory as in the application.
*/
class VCardTest : public VTempDataFolder
{
protected:
    // A failed load is a fatal failure here, so GoogleTest skips the test body instead of running
    // it against an empty library. A derived fixture must call this first and add its own
    // definitions afterwards, because the clearing step drops whatever was loaded before.
    void SetUp() override
    {
        // The base setup runs before the manager is touched, and the clearing comes before the
        // load, so leftovers from an earlier test cannot answer a lookup by name.
        VTempDataFolder::SetUp();
        manager().VclearAllLibraries();
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::ioBoardLibrary, ioBoards()));
    }

    // Mirrors the setup in reverse: the libraries are emptied while the base fixture is still in
    // place. Pointers obtained from VboardNamed must not be used after this.
    void TearDown() override
    {
        manager().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

public:
    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    // Wraps bare DEFINITION elements in the root, header and LIBRARY elements and passes the
    // result to the chosen slot. The text is inserted as it stands, so it must already be
    // well-formed XML with its attribute values escaped. The result is the loader's own success
    // flag.
    static bool VloadLibrary (VDefinitionLibraryManager::LibrarySlot slot, const juce::String& definitions)
    {
        const juce::String text = "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>" + definitions + "</LIBRARY></PELORA>";
        return manager().VgetLibrary (slot).VloadLibraryText (text, "test library");
    }

    // Looks the name up through the whole manager rather than one slot. The cast gives null when
    // the lookup finds nothing or finds a definition of another kind. The pointer does not own the
    // board, so callers must not delete it.
    static VIOBoardDefinition* VboardNamed (const juce::String& name)
    {
        return dynamic_cast<VIOBoardDefinition*> (manager().VgetDefinition (name));
    }

    // The tests depend on these exact numbers, so changing a board means updating their expected
    // totals. In a pin attribute such as G_3_T_4_IN, 3 is the group, 4 the point type and IN the
    // direction; a further _0 names the first pin. Cards count only group 3 pins.
    static juce::String ioBoards()
    {
        return
            // the custom master card that a device's own counts replace the master with
            "<DEFINITION ID=\"600000\" NAME=\"T_CUSTOM_MASTER\" DESC=\"Custom Master\" IOFIX=\"FALSE\" NUM_OF_POINTS=\"0\"/>"
            // a fixed master: named Audio points, an unnamed Logic in-out, a LAN port
            "<DEFINITION ID=\"600002\" NAME=\"T_MASTER\" DESC=\"Master 2x2\" IOFIX=\"TRUE\" NUM_OF_POINTS=\"2\" SKU=\"MB-22\">"
            "<IO G_3_T_4_IN=\"2\" G_3_T_4_IN_0=\"Mic 1\" G_3_T_4_IN_1=\"Mic 2\" G_3_T_4_OUT=\"2\" G_3_T_5_INOUT=\"1\""
            " G_3_T_9_INOUT=\"1\" G_3_T_9_INOUT_0=\"LAN\" G_0_T_4_IN=\"7\"/></DEFINITION>"
            // a configurable master with pins of its own
            "<DEFINITION ID=\"600003\" NAME=\"T_MASTER_CFG\" DESC=\"Configurable Master\" IOFIX=\"FALSE\" NUM_OF_POINTS=\"4\">"
            "<IO G_3_T_4_IN=\"4\" G_3_T_4_OUT=\"4\" G_3_T_2_IN=\"2\" G_3_T_2_OUT=\"2\"/></DEFINITION>"
            "<DEFINITION ID=\"600100\" NAME=\"T_AIN8\" DESC=\"Analog In 8\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65527\" NUM_OF_POINTS=\"8\" SKU=\"AIN-8\">"
            "<IO G_3_T_4_IN=\"8\"/></DEFINITION>"
            "<DEFINITION ID=\"600101\" NAME=\"T_AIN8_GPI\" DESC=\"Analog In 8 with GPI\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65527\" NUM_OF_POINTS=\"8\">"
            "<IO G_3_T_4_IN=\"8\" G_3_T_5_IN=\"2\"/></DEFINITION>"
            "<DEFINITION ID=\"600102\" NAME=\"T_AIN4\" DESC=\"Analog In 4\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65527\" NUM_OF_POINTS=\"4\">"
            "<IO G_3_T_4_IN=\"4\"/></DEFINITION>"
            "<DEFINITION ID=\"600103\" NAME=\"T_AOUT8\" DESC=\"Analog Out 8\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65526\" NUM_OF_POINTS=\"8\">"
            "<IO G_3_T_4_OUT=\"8\"/></DEFINITION>"
            "<DEFINITION ID=\"600104\" NAME=\"T_GPIO4\" DESC=\"GPIO 4\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65523\" NUM_OF_POINTS=\"4\">"
            "<IO G_3_T_5_IN=\"4\" G_3_T_5_OUT=\"4\"/></DEFINITION>"
            "<DEFINITION ID=\"600105\" NAME=\"T_AIN8_96K\" DESC=\"Analog In 8 96k\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65527\" NUM_OF_POINTS=\"8\" SUPPORT_RATE=\"1\">"
            "<IO G_3_T_4_IN=\"8\"/></DEFINITION>"
            "<DEFINITION ID=\"600106\" NAME=\"T_AOUT4_48K\" DESC=\"Analog Out 4 48k\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65526\" NUM_OF_POINTS=\"4\" SUPPORT_RATE=\"0\">"
            "<IO G_3_T_4_OUT=\"4\"/></DEFINITION>"
            "<DEFINITION ID=\"600107\" NAME=\"T_CUSTOM_IO\" DESC=\"Custom IO\" IOFIX=\"FALSE\" NUM_OF_POINTS=\"0\"/>"
            "<DEFINITION ID=\"600120\" NAME=\"T_DANTE64\" DESC=\"Dante 64 48k\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65525\" NUM_OF_POINTS=\"64\" MIN_NUM_OF_POINTS=\"2\" SUPPORT_RATE=\"0\" SKU=\"DNT-64\">"
            "<IO G_3_T_2_IN=\"64\" G_3_T_2_OUT=\"64\"/></DEFINITION>"
            "<DEFINITION ID=\"600121\" NAME=\"T_DANTE32_96K\" DESC=\"Dante 32 96k\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65525\" NUM_OF_POINTS=\"32\" MIN_NUM_OF_POINTS=\"2\" SUPPORT_RATE=\"1\">"
            "<IO G_3_T_2_IN=\"32\" G_3_T_2_OUT=\"32\"/></DEFINITION>"
            "<DEFINITION ID=\"600130\" NAME=\"T_NET_LOGIC\" DESC=\"Network Logic 16\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65510\" NUM_OF_POINTS=\"16\" MIN_NUM_OF_POINTS=\"4\">"
            "<IO G_3_T_3_IN=\"16\" G_3_T_3_OUT=\"16\"/></DEFINITION>"
            "<DEFINITION ID=\"600131\" NAME=\"T_NET_CONTROL\" DESC=\"Network Control 8\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65508\" NUM_OF_POINTS=\"8\" MIN_NUM_OF_POINTS=\"2\">"
            "<IO G_3_T_7_IN=\"8\" G_3_T_7_OUT=\"8\"/></DEFINITION>";
    }
};
