/*
 * Edits one control panel page: paints its background, switches its control views between edit and
 * run mode, and turns drops into new objects. itemDropped sends a drag by its kind to
 * dropDefinition, dropPreset or dropViews, and what these create reaches the container through
 * VdropOrPasteComponentToContainer. That last step refuses a first-line control without a message,
 * so dropDefinition and dropViews do their own checks and warn. The fill depends on whether a
 * picture is loaded, so the background is reloaded before the fill is derived.
 */
#include "ui/editors/VControlPanelEditor.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VControlPresetButtonComponent.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/connectivity/VDragableComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VControlDefinition.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/controls/VControlItemDrop.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/widgets/VDragAndDropData.h"
#include "ui/widgets/VLookAndFeel.h"

#include <limits>

namespace
{
constexpr int32_t panelPresetButtonTypeID = 112012;
constexpr int panelFirstLineDSPType = 1;
constexpr int panelFirstLineControlType = 1;
constexpr int panelHintInset = 10;
constexpr int panelHintMaximumLines = 10;
const char* const panelRefusedNamePrefix = "\n\n    - ";

// Saturates where a plain cast would change the value: 3,000,000,000 becomes 2,147,483,647.
// dropViews computes in 64 bits and needs this before it snaps and sets a position.
int clampPanelCoordinate (juce::int64 value)
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

/** A control of the first product line: control type 1 whose first parameter is a
    first-line parameter of DSP type 1. */
bool isFirstLineDSPControl (const VComponent* model)
{
    auto* control = dynamic_cast<const VControlBaseComponent*> (model);
    if (control == nullptr || control->VgetControlType() != panelFirstLineControlType || ! control->VhasParameters())
        return false;
    auto* parameter = dynamic_cast<const VDSPPeloraParameterID*> (control->VgetFirstParameterID());
    return parameter != nullptr && parameter->VgetDSPType() == panelFirstLineDSPType;
}

juce::String panelDefinitionNameOf (const VComponent& model)
{
    auto* definition = model.VgetDefinition();
    return definition != nullptr ? definition->VgetName() : juce::String();
}
} // namespace

// The cast from void* is unchecked, so the context must have been a VBaseContainer pointer when it
// was converted; a pointer to a derived class could hold another address.
VBaseObject* VcreateControlPanelEditorObject (void* context)
{
    return static_cast<VComponent*> (new VControlPanelEditor (static_cast<VBaseContainer*> (context)));
}

// For a container of another type page stays null and no picture is loaded, which is why the
// methods below test page before using it.
VControlPanelEditor::VControlPanelEditor (VBaseContainer* shownContainer)
    : VBaseEditor (shownContainer),
      page (dynamic_cast<VControlPanelContainer*> (shownContainer))
{
    zoomable = true;
    if (page != nullptr)
    {
        background.Vreload (*page);
        applyBackground (page->VgetBackgroundColour());
    }
}

VControlPanelEditor::~VControlPanelEditor()
{
    background.Vrelease();
}

//==============================================================================
void VControlPanelEditor::VsetEditable (bool newEditable)
{
    VBaseEditor::VsetEditable (newEditable);
    VsetOnlineMode (newEditable ? 0 : 1);
}

void VControlPanelEditor::VsetOnlineMode (int mode)
{
    VBaseEditor::VsetOnlineMode (mode);
    // Other modes still reach the base class but leave the control bindings as they are.
    if (mode != 0 && mode != 1)
        return;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* view = dynamic_cast<VGUIControlComponent*> (VgetChild (i));
        if (view == nullptr || view->VgetControlModel() == nullptr)
            continue;
        if (mode == 1)
            view->VbindControlOnline();
        else
            view->VunbindControlOffline();
    }
    repaint();
}

void VControlPanelEditor::VaddChild (VBaseObject* child)
{
    VBaseEditor::VaddChild (child);
    // A view added after the last mode change missed the loop in VsetOnlineMode, so it gets the
    // current mode here.
    if (auto* view = dynamic_cast<VGUIControlComponent*> (child))
        view->VsetDisplayMode (VgetOnlineMode(), VgetSuperUserMode());
    if (VgetChildCount() == 1)
        repaint();
}

void VControlPanelEditor::VremoveChild (VBaseObject* child)
{
    VBaseEditor::VremoveChild (child);
    if (VgetChildCount() == 0)
        repaint();
}

void VControlPanelEditor::vpollingActiveChanged (bool active)
{
    meterReading = active;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUIControlComponent*> (VgetChild (i)); view != nullptr && view->VgetDisplayMode() == 1)
            if (auto* control = view->VgetControlModel())
                control->VenableProxyMeterReading (active);
}

//==============================================================================
bool VControlPanelEditor::refusesFirstLineControls() const
{
    // Without a page there is no owner to ask and nothing is refused here; dropViews therefore
    // tests page separately before it accepts everything.
    return page != nullptr && ! page->VisOwnerFeatureEnabled();
}

// The object passes to the container only when this returns true. On false it still belongs to the
// caller, which is why placeNewObject and dropViews delete it then.
bool VControlPanelEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    if (object == nullptr || container == nullptr)
    {
        VUtility::VlogMessage (1, "VControlPanelEditor::VdropOrPasteComponentToContainer: Null object or container");
        return false;
    }
    if (refusesFirstLineControls())
    {
        if (auto* dragable = dynamic_cast<VDragableComponent*> (object); dragable != nullptr && dragable->VisMarwenOnly())
            return false;
        // A control without parameters has no DSP type to judge by, so only the flag tested above
        // can refuse it.
        if (auto* control = dynamic_cast<VControlBaseComponent*> (object); control != nullptr && control->VhasParameters()
            && control->VgetParameterDSPType() == panelFirstLineDSPType)
            return false;
    }
    if (auto* sizable = dynamic_cast<VSizableComponent*> (object))
        vkeepInsideContainer (*sizable);
    container->VaddChild (object);
    return true;
}

//==============================================================================
void VControlPanelEditor::VbackgroundChanged (const juce::String& colourText, const juce::String&)
{
    VcontainerChangedHandler (colourText);
}

void VControlPanelEditor::VcontainerChangedHandler (const juce::String& colourText)
{
    // Reloading comes first because the fill looks at its result. When the picture name has been
    // cleared, the reload releases the picture and the colour text takes effect in the same call;
    // in the other order the old picture would still suppress the colour.
    if (page != nullptr)
        background.Vreload (*page);
    applyBackground (colourText);
    repaint();
}

void VControlPanelEditor::applyBackground (const juce::String& colourText)
{
    const auto fill = VControlPanelBackground::VderiveFill (colourText, background.VisLoaded());
    // A fill without colour has to clear the earlier one, or a colour set before the picture was
    // loaded would remain.
    if (fill.colourSet)
        VsetBackgroundColour (fill.colour);
    else
        VclearBackgroundColour();
    VsetDarkTile (fill.darkTile);
}

// Paints from back to front: picture or colour, then the base class, then the hint. The picture is
// stretched without keeping its proportions, so 400 x 300 pixels fill an editor of 800 x 400. The
// colour is filled here only in online mode 0.
void VControlPanelEditor::paint (juce::Graphics& g)
{
    if (background.VisLoaded())
        g.drawImage (background.VgetImage(), 0, 0, getWidth(), getHeight(), 0, 0, background.VgetWidth(), background.VgetHeight());
    else if (VisBackgroundColourSet() && VgetOnlineMode() == 0)
    {
        g.setColour (VgetBackgroundColour());
        g.fillRect (g.getClipBounds());
    }

    VBaseEditor::paint (g);

    if (VshowsEmptyPageHint())
    {
        g.setColour (juce::Colour (hintColour));
        g.setFont (juce::Font (gUIFontHeight18));
        g.drawFittedText (VUtility::VgetMessageText (emptyPageHintMessage), panelHintInset, panelHintInset, getWidth(), getHeight(),
                          juce::Justification::topLeft, panelHintMaximumLines, 0.0f);
    }
}

//==============================================================================
// Drops

bool VControlPanelEditor::isInterestedInDragSource (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return false;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr)
        return false;
    // For the kinds accepted here, except viewListKind and projectPresetKind, itemDropped reads
    // the drag ID as a VObjectDefinition pointer. A new kind whose ID means something else needs a
    // case of its own there.
    switch (data->VgetKind())
    {
        case VDragAndDropData::panelControlKind:
        case VDragAndDropData::viewListKind:
        case VDragAndDropData::thirdPartyControlKind:
        case VDragAndDropData::genericProtocolControlKind:
        case VDragAndDropData::luaUIComponentKind:
        case VDragAndDropData::projectPresetKind:
            return true;
        default:
            return false;
    }
}

void VControlPanelEditor::itemDropped (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr || ! isInterestedInDragSource (details))
        return;

    vtellSelectionChanged();
    VresetSelectionLists();
    VautoSelectNewComponentRequestHandler (true);

    const auto at = details.localPosition;
    switch (data->VgetKind())
    {
        case VDragAndDropData::viewListKind:
            if (VControlItemDrop::VgetDraggedViews (data) != nullptr)
                dropViews (at);
            break;
        case VDragAndDropData::projectPresetKind:
            dropPreset (data->VgetID(), at);
            break;
        default:
            // The palette's drags carry their definition.
            if (auto* definition = reinterpret_cast<VObjectDefinition*> (data->VgetID()))
                dropDefinition (data->VgetKind(), *definition, at);
            break;
    }

    // Pairs with the call made with true before the switch. The helpers return early when they
    // refuse, yet control comes back here; a return inside the switch would skip this call.
    VautoSelectNewComponentRequestHandler (false);
    VupdatePropertyPanel (editable);
    if (isShowing())
        grabKeyboardFocus();
}

// Until release() the unique_ptr disposes of an object that has no size, and a null object ends
// the call early, so callers may pass the result of a failed creation. The position is set before
// the hand-over because the next step corrects it against the page.
void VControlPanelEditor::placeNewObject (std::unique_ptr<VBaseObject> object, juce::Point<int> at)
{
    auto* sizable = dynamic_cast<VSizableComponent*> (object.get());
    if (sizable == nullptr)
        return;
    int x = at.x, y = at.y;
    VUtility::VsnapPointToGrid (x, y);
    sizable->VsetPosition (x, y);
    object.release();
    if (! VdropOrPasteComponentToContainer (sizable))
        delete sizable;
}

// With listAll false only names[0] is shown, so the caller passes the single refused name;
// otherwise every name is listed and a closing message follows.
void VControlPanelEditor::warnRefused (const juce::StringArray& names, bool listAll)
{
    juce::String text = VUtility::VgetMessageText (notSupportedMessage);
    if (! listAll)
    {
        text << panelRefusedNamePrefix << names[0];
    }
    else
    {
        for (const auto& name : names)
            text << panelRefusedNamePrefix << name << "\n";
        text << "\n" << VUtility::VgetMessageText (someNotAddedMessage);
    }
    VshowWarningOkCancelBox (text);
}

// Checks before creating anything, because a later refusal would be silent. On a page that refuses
// first-line controls, a panel control is turned away here only when its definition is marked, the
// other kinds whatever their definition says.
void VControlPanelEditor::dropDefinition (int kind, const VObjectDefinition& definition, juce::Point<int> at)
{
    const bool refusesFirstLine = refusesFirstLineControls();
    if (kind == VDragAndDropData::panelControlKind)
    {
        auto* control = dynamic_cast<const VControlDefinition*> (&definition);
        if (refusesFirstLine && control != nullptr && control->VisMarwenOnly())
        {
            warnRefused ({ definition.VgetName() }, false);
            return;
        }
    }
    else if (refusesFirstLine)
    {
        warnRefused ({ definition.VgetName() }, false);
        return;
    }

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (definition.VgetDefinitionID(), dynamic_cast<VComponent*> (container), nullptr));
    if (auto* control = dynamic_cast<VControlBaseComponent*> (object.get()))
    {
        switch (kind)
        {
            case VDragAndDropData::thirdPartyControlKind:      control->VcreateThirdPartyParameter(); break;
            case VDragAndDropData::genericProtocolControlKind: control->VcreateGenericParameter(); break;
            case VDragAndDropData::luaUIComponentKind:         control->VcreateDefaultLuaDriverParameter(); break;
            default: break;
        }
    }
    placeNewObject (std::move (object), at);
}

// The ID serves only as an address to compare. It counts as a preset only if the project's
// container lists the same address, so a stale or foreign value is not dereferenced.
void VControlPanelEditor::dropPreset (intptr_t presetID, juce::Point<int> at)
{
    // The drag carries the preset itself; only a preset of this project is taken.
    auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr;
    if (presets == nullptr || presetID == 0)
        return;
    VProjectPreset* preset = nullptr;
    for (auto* candidate : presets->VgetPresets())
        if (reinterpret_cast<intptr_t> (candidate) == presetID)
            preset = candidate;
    if (preset == nullptr)
        return;

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (panelPresetButtonTypeID, dynamic_cast<VComponent*> (container), nullptr));
    auto* button = dynamic_cast<VControlPresetButtonComponent*> (object.get());
    if (button == nullptr)
        return;
    // The button is given the preset's name and number, not the address from the drag, which is
    // good only while that preset object lives.
    button->VsetPresetName (preset->VgetPresetName());
    button->VsetPresetID (preset->VgetPresetNumber());
    button->VsetToAllDevices (true);
    button->VaddDSPParameterID (VControlItemDrop::VmakePresetRecallParameter());
    placeNewObject (std::move (object), at);
}

// Copies the dragged models onto the page as one group, keeping their relative places where they
// fit: check for refusal, measure the common bounding box, fit its origin to the page, then clone
// item by item.
void VControlPanelEditor::dropViews (juce::Point<int> at)
{
    using Wide = juce::int64;
    if (container == nullptr)
        return;
    // Plain auto copies the list, so the deselect requests below cannot disturb the loops even if
    // they alter the shared list.
    const auto dragged = VGUIDragableComponent::VgetComponentDragList();
    const bool refusesFirstLine = refusesFirstLineControls();

    // One first-line control cancels the whole drop, before the page has changed. Refusals further
    // down concern single items and let the rest through.
    if (refusesFirstLine)
        for (auto* view : dragged)
            if (auto* dragable = dynamic_cast<VGUIDragableComponent*> (view); dragable != nullptr && isFirstLineDSPControl (dragable->VgetModelObject()))
            {
                VshowWarningOkCancelBox (VUtility::VgetMessageText (noFirstLineControlsMessage));
                return;
            }

    int x0 = at.x, y0 = at.y;
    VUtility::VsnapPointToGrid (x0, y0);

    // The edges start inverted so that the first model sets all four. The any flag keeps these
    // extremes out of the arithmetic below when no view has a model.
    Wide left = std::numeric_limits<Wide>::max(), top = std::numeric_limits<Wide>::max();
    Wide right = std::numeric_limits<Wide>::min(), bottom = std::numeric_limits<Wide>::min();
    bool any = false;
    for (auto* view : dragged)
        if (auto* model = dynamic_cast<VDragableComponent*> (view != nullptr ? view->VgetModelObject() : nullptr))
        {
            any = true;
            left = juce::jmin (left, (Wide) model->VgetX());
            top = juce::jmin (top, (Wide) model->VgetY());
            right = juce::jmax (right, (Wide) model->VgetX() + model->VgetWidth());
            bottom = juce::jmax (bottom, (Wide) model->VgetY() + model->VgetHeight());
        }
    if (! any)
        return;

    const Wide pageWidth = container->VgetContainerWidth(), pageHeight = container->VgetContainerHeight();
    Wide originX = x0, originY = y0;
    // Pulls the group back from the right edge. On a page 800 wide, a group spanning 100 to 300
    // and dropped at 700 would end at 900, so the origin becomes 800 - 200 = 600. A group as wide
    // as the page or wider keeps the drop point, and its items are fitted singly below. The height
    // works alike.
    if (right - left + originX > pageWidth && pageWidth - (right - left) > 0)
        originX = pageWidth - (right - left);
    if (bottom - top + originY > pageHeight && pageHeight - (bottom - top) > 0)
        originY = pageHeight - (bottom - top);

    const bool ownerTakesAll = page != nullptr && ! refusesFirstLine;
    juce::StringArray refused;
    for (auto* view : dragged)
    {
        auto* model = dynamic_cast<VDragableComponent*> (view != nullptr ? view->VgetModelObject() : nullptr);
        if (model == nullptr)
            continue;

        // Offset within the group plus the origin: in the example above, an item at 250 lands at
        // 250 - 100 + 600 = 750. The far edge is tested after the limit of 0, so an item wider
        // than the page gets a negative position, 800 - 900 = -100, and goes on to
        // vkeepInsideContainer.
        Wide x = juce::jmax ((Wide) 0, model->VgetX() - left + originX);
        Wide y = juce::jmax ((Wide) 0, model->VgetY() - top + originY);
        if (x + model->VgetWidth() > pageWidth)
            x = pageWidth - model->VgetWidth();
        if (y + model->VgetHeight() > pageHeight)
            y = pageHeight - model->VgetHeight();

        // Without a page, or with an owner that does not take first-line controls, an item needs a
        // VControlDefinition and must be unmarked.
        const bool accepted = ownerTakesAll
                           || (dynamic_cast<const VControlDefinition*> (model->VgetDefinition()) != nullptr && ! model->VisMarwenOnly());
        if (accepted)
        {
            std::unique_ptr<VBaseObject> created (VBaseObject::VcreateObject (model->VgetObjectTypeID(), dynamic_cast<VComponent*> (container), nullptr));
            if (auto* copy = dynamic_cast<VSizableComponent*> (created.get()))
            {
                model->VobjectClone (copy, true);
                // Set after the clone, so that an ID, order or position carried over from the
                // source does not stand.
                copy->VsetObjectID (0);
                copy->VsetDisplayOrder (-1);
                int cx = clampPanelCoordinate (x), cy = clampPanelCoordinate (y);
                VUtility::VsnapPointToGrid (cx, cy);
                copy->VsetPosition (cx, cy);
                created.release();
                if (! VdropOrPasteComponentToContainer (copy))
                    delete copy;
            }
        }
        else
        {
            refused.add (panelDefinitionNameOf (*model));
        }
        view->VrequestDeSelect();
    }

    // Shown once after the loop, when the accepted items are already on the page.
    if (! refused.isEmpty())
        warnRefused (refused, true);
}
