#pragma once

// Controls of any class bound offline to a real module of a device in a project,
// shown in a test editor; the scripted prompt service answers the alerts.
#include "ui/protocols/V3rdPartyControlTestSupport.h"

#include "support/VViewRenderHarness.h"
#include "ui/views/core/VViewTestDisplays.h"

class VControlViewTest : public V3rdPartyControlTest
{
protected:
    /** A control of the class bound offline to Alpha's main gain (a parameter with a
        definition, so it takes text, numbers and bytes), with the attributes. */
    template <class Control>
    Control* boundControl (const juce::String& attributes)
    {
        auto* control = new Control();
        controls.add (control);
        control->VobjectInitialize();
        auto element = juce::parseXML ("<COMPONENT " + attributes + "><DSP_CONTROL DSP_TYPE=\"0\" MN=\""
                                       + alphaMain->VgetDefinitionName() + "\" MID=\"" + juce::String (alphaMain->VgetObjectID())
                                       + "\" DEVICE_PERM_ID=\"" + juce::String (alpha->VgetObjectID())
                                       + "\" MT=\"3\" C=\"0\" A=\"0\" P=\"" + juce::String (gainParameter)
                                       + "\"/></COMPONENT>");
        EXPECT_NE (element, nullptr);
        if (element != nullptr)
            EXPECT_TRUE (control->VloadXML (*element));
        control->VassignDSPModuleObject (alphaMain);
        control->VsetParent (project.get());
        return control;
    }

    template <class View>
    View* show (VComponent* model)
    {
        return display.addViewOf<View> (model);
    }

    VViewTestEditor display;
};
