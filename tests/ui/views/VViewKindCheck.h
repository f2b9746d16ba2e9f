#pragma once

#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "model/object/VComponent.h"
#include "model/object/VObjectTypeTable.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/wiring/VGUILink.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

/**
    Walks every view a display holds (its blocks, their point views and the link
    views that start at those points) and compares each view's class with the class
    the object-type table names for its model's GUI object type: a display that fell
    back to a base view, or made none, shows up as a mismatch.
*/
struct VViewKindCheck
{
    int blocks = 0, points = 0, links = 0;
    /** One line per view whose class is not the one its model's type names. */
    juce::StringArray mismatches;
    /** The GUI object types seen, each once. */
    juce::Array<int32_t> typesSeen;

    static juce::String VclassNameOf (const void* object, const std::type_info& type)
    {
        juce::ignoreUnused (object);
        int status = 0;
        std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (type.name(), nullptr, nullptr, &status), std::free);
        return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (type.name());
    }

    void Vcheck (const VGUIComponent* view, const char* what)
    {
        auto* model = view->VgetModelObject();
        if (model == nullptr)
        {
            mismatches.add (juce::String (what) + " without a model");
            return;
        }
        const auto type = model->VgetGUIObjectTypeID();
        typesSeen.addIfNotAlreadyThere (type);
        const auto* row = VObjectTypeTable::VfindRow (type);
        const juce::String expected = row != nullptr && row->objectClass != nullptr ? row->objectClass->name : "?";
        const auto actual = VclassNameOf (view, typeid (*view));
        if (actual != expected)
            mismatches.add (juce::String (what) + " of type " + juce::String (type) + " is a " + actual + ", not a " + expected);
    }

    void VcheckPoint (const VGUIIO* point)
    {
        ++points;
        Vcheck (point, "a point");
        for (auto* list : { &point->VgetOutputLinks(), &point->VgetInOutSourceLinks() })
            for (auto* link : *list)
                if (link != nullptr)
                {
                    ++links;
                    Vcheck (link, "a link");
                }
    }

    /** Checks every view of the display. */
    static VViewKindCheck Vof (VSelectableDisplay& display)
    {
        VViewKindCheck check;
        for (int i = 0; i < display.VgetChildCount(); ++i)
        {
            auto* view = dynamic_cast<VGUIComponent*> (display.VgetChild (i));
            if (view == nullptr || dynamic_cast<VGUILink*> (view) != nullptr)
                continue;
            ++check.blocks;
            check.Vcheck (view, "a block");
            auto* owner = dynamic_cast<VGUIConnectivityComponent*> (view);
            auto* model = dynamic_cast<VConnectivityComponent*> (view->VgetModelObject());
            if (owner == nullptr || model == nullptr)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                const int count = side == 0 ? model->VgetInputCount() : model->VgetOutputCount();
                for (int n = 0; n < count; ++n)
                {
                    auto* io = side == 0 ? model->VgetInputPoint (n) : model->VgetOutputPoint (n);
                    auto* point = side == 0 ? owner->VgetInputPoint (n) : owner->VgetOutputPoint (n);
                    if (point != nullptr)
                        check.VcheckPoint (point);
                    else if (io != nullptr && io->VgetGUIObjectTypeID() != VBaseObject::noObjectType)
                        check.mismatches.add ("a point of type " + juce::String (io->VgetGUIObjectTypeID()) + " has no view");
                }
            }
        }
        return check;
    }
};
