/*
 * Keeps a project's timed presets, saves them as XML and writes them out as a scheduler
 * configuration file. A schedule component holds a preset ID, a start and end in milliseconds, and
 * a type; the container holds the components as children. VgetSchedules is the common way in:
 * writing, sorting, renaming and removing go through it. VcompileScheduler picks the target file,
 * VwriteSchedulerFile wraps the schedule lines in a header and footer, and an MD5 digest of the
 * finished file goes back to the caller.
 */
#include "project/VProjectScheduleContainer.h"

#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

namespace
{
// A missing PRESET_ID loads as this value, and a schedule holding it is saved without its preset,
// dates and type.
constexpr uint16_t scheduleWithoutPreset = 200;
constexpr int schedulerEditorKind = 3;

// Millisecond times such as 1700000000000 do not fit in 32 bits, so the attribute is parsed from
// its text as a 64-bit number. A missing attribute gives 0.
int64_t scheduleReadInt64 (const juce::XmlElement& element, const char* name)
{
    return element.hasAttribute (name) ? element.getStringAttribute (name).trim().getLargeIntValue() : 0;
}

juce::String scheduleDateText (const juce::Time& time)
{
    // JUCE counts months from 0, hence the + 1: 5 March 2024 has month 2 and gives "2024-03-05".
    // The parts are in local time.
    return juce::String::formatted ("%04d-%02d-%02d", time.getYear(), time.getMonth() + 1, time.getDayOfMonth());
}
} // namespace

//==============================================================================
VProjectScheduleComponent::VProjectScheduleComponent() = default;
VProjectScheduleComponent::~VProjectScheduleComponent() = default;

// The clock is read once, so start and end are exactly equal. The preset ID differs from
// scheduleWithoutPreset, which means a new schedule is saved with its dates.
void VProjectScheduleComponent::VobjectInitialize()
{
    presetID = 1000;
    start = end = juce::Time::currentTimeMillis();
    type = 0;
    VNamedComponent::VobjectInitialize();
}

// The base class copies its part before the type is tested, so a target of the wrong type is
// logged only after that step and gets none of the schedule fields.
void VProjectScheduleComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VNamedComponent::VobjectClone (target, deep);
    auto* schedule = dynamic_cast<VProjectScheduleComponent*> (target);
    if (schedule == nullptr)
    {
        VUtility::VlogMessage (1, "VProjectScheduleComponent::VobjectClone: Invalid object type!");
        return;
    }
    schedule->presetID = presetID;
    schedule->start = start;
    schedule->end = end;
    schedule->type = type;
}

bool VProjectScheduleComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VNamedComponent::VloadXMLAttribute (element))
        return false;
    // Limiting comes before the narrowing cast: 70000 becomes 65535, where the cast alone would
    // wrap it to 4464.
    presetID = (uint16_t) juce::jlimit (0, 65535, VXmlAttribute::VreadInt (element, "PRESET_ID", scheduleWithoutPreset));
    start = scheduleReadInt64 (element, "DATETIME");
    type = VXmlAttribute::VreadInt (element, "TYPE", 0);
    end = scheduleReadInt64 (element, "END_DATE");
    return true;
}

// The opening tag is left unfinished on purpose for the base class call between the two writes.
// The && chain fixes the order and stops at the first write that fails.
bool VProjectScheduleComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<SCHEDULE_OBJECT")
        && VNamedComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</SCHEDULE_OBJECT>");
}

bool VProjectScheduleComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VNamedComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // Leaving early is a success, not an error. On loading, the absent attributes come back as
    // preset 200, both times 0 and type 0.
    if (presetID == scheduleWithoutPreset)
        return true;
    return VXmlAttribute::VwriteInt (stream, "PRESET_ID", presetID)
        && VXmlAttribute::VwriteInt (stream, "DATETIME", start)
        && VXmlAttribute::VwriteInt (stream, "END_DATE", end)
        && VXmlAttribute::VwriteInt (stream, "TYPE", type);
}

void VProjectScheduleComponent::VsetStartDateTime (int64_t ms)
{
    start = ms;
    VsetModified (true);
}

void VProjectScheduleComponent::VsetEndDate (int64_t ms)
{
    end = ms;
    VsetModified (true);
}

void VProjectScheduleComponent::VsetType (int32_t newType)
{
    // Only a change away from type 0 resets the end, to one oneDayMs after the start; going from 1
    // to 2 keeps the end already set. The test needs the old type, so it must come before the
    // assignment.
    if (type == 0 && newType != type)
        end = start + oneDayMs;
    type = newType;
    VsetModified (true);
}

// The type number is the index into the names, so 1 gives "Daily", and their order must not
// change. Numbers outside 0 to 4 give an empty string; a new name also needs the bound raised.
juce::String VProjectScheduleComponent::VgetFileTypeName (int32_t kind)
{
    static const char* const names[] = { "OneTime", "Daily", "Weekly", "Monthly", "Yearly" };
    return kind >= 0 && kind < 5 ? juce::String (names[kind]) : juce::String();
}

bool VProjectScheduleComponent::VwriteScheduleLine (juce::OutputStream& stream) const
{
    const juce::Time first (start);
    // A one-time schedule ends on the day it starts, so its stored end is ignored and START_DATE
    // and END_DATE come out equal.
    const juce::Time last (type == 0 ? start : end);
    juce::String line ("<SCHEDULE");
    // Values go in without XML escaping, which works because they are numbers, formatted dates or
    // fixed type names. Free text such as a schedule name would need escaping first.
    auto add = [&line] (const char* name, const juce::String& value) { line << " " << name << "=\"" << value << "\""; };
    add ("TYPE", VgetFileTypeName (type));
    add ("PRESET", juce::String (presetID));
    add ("START_DATE", scheduleDateText (first));
    add ("END_DATE", scheduleDateText (last));
    add ("TIME", juce::String::formatted ("%02d:%02d", first.getHours(), first.getMinutes()));
    add ("MONTH", juce::String (first.getMonth() + 1));
    add ("DAY", juce::String (first.getDayOfMonth()));
    // JUCE numbers weekdays from 0 for Sunday and the value is written unshifted, unlike the
    // month: Tuesday 5 March 2024 gives MONTH 3 and DAY_OF_WEEK 2.
    add ("DAY_OF_WEEK", juce::String (first.getDayOfWeek()));
    line << "></SCHEDULE>\n";
    return VUtility::VwriteToStream (stream, line);
}

//==============================================================================
VProjectScheduleContainer::VProjectScheduleContainer()
{
    // This must match the tag that VProjectScheduleComponent::VsaveXML writes.
    vsetAcceptedChildElementNames ({ "SCHEDULE_OBJECT" });
    VsetPaletteLibraryType (5);
}

VProjectScheduleContainer::~VProjectScheduleContainer() = default;

// The editor kind is stored in value even if creation fails; the list grows only when an editor
// was really made.
bool VProjectScheduleContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value,
                                                     juce::Array<VBaseObject*>& editors)
{
    value = schedulerEditorKind;
    auto* editor = VBaseObject::VcreateObject (editorTypeID, editorParent, this);
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

bool VProjectScheduleContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<SCHEDULER")
        && VNamedContainer::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</SCHEDULER>");
}

// Builds a new array on each call, in child order and without children of other types. The array
// does not own the schedules, so removing one leaves earlier results out of date.
juce::Array<VProjectScheduleComponent*> VProjectScheduleContainer::VgetSchedules() const
{
    juce::Array<VProjectScheduleComponent*> schedules;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schedule = dynamic_cast<VProjectScheduleComponent*> (VgetChild (i)))
            schedules.add (schedule);
    return schedules;
}

bool VProjectScheduleContainer::VwriteScheduleLines (juce::OutputStream& stream) const
{
    for (auto* schedule : VgetSchedules())
        if (! schedule->VwriteScheduleLine (stream))
            return false;
    return true;
}

bool VProjectScheduleContainer::VcompileScheduler (juce::String& digest, int& messageLevel, juce::String& messageText)
{
    const auto target = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("systemScheduler.conf");
    return VwriteSchedulerFile (target, digest, messageLevel, messageText);
}

// The digest is cleared first, so it stays empty on failure. Only a failed schedule line sets
// messageLevel and messageText; a bad folder or a failed file write is just logged, and the caller
// sees no more than false.
bool VProjectScheduleContainer::VwriteSchedulerFile (const juce::File& target, juce::String& digest, int& messageLevel,
                                                     juce::String& messageText)
{
    digest.clear();
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
    {
        VUtility::VlogMessage (1, "VProjectScheduleContainer::VcompileScheduler: Cannot create config files. Scheduler NOT saved!");
        return false;
    }

    // Set from inside the writer, this tells a failed schedule line from other write failures,
    // which both come back as a plain false.
    bool lineFailed = false;
    const auto written = VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        if (! VUtility::VwriteToStream (out, juce::String (VUtility::xmlDeclaration) + "\n<PELORA>\n<SCHEDULE_LIST>\n"))
            return false;
        if (! VwriteScheduleLines (out))
        {
            lineFailed = true;
            return false;
        }
        return VUtility::VwriteToStream (out, "</SCHEDULE_LIST>\n</PELORA>");
    });

    if (! written)
    {
        if (lineFailed)
        {
            messageLevel = 2;
            messageText << "\nError generating config file.";
        }
        else
        {
            VUtility::VlogMessage (1, "VProjectScheduleContainer::VcompileScheduler: Cannot create config files. Scheduler NOT saved!");
        }
        return false;
    }
    // The digest is taken from the file on disk, so it covers the header and footer as well as the
    // schedules.
    digest = VUtility::VgetFileMD5 (target);
    return true;
}

//==============================================================================
namespace
{
constexpr int scheduleNotFoundForRenameMessage = 273;
constexpr int scheduleNameEmptyMessage = 274;
constexpr int scheduleNotFoundForRemovalMessage = 278;
constexpr int scheduleNameTakenMessage = 279;
} // namespace

// The list is not cleared, so it should be empty or already sorted by the same key. Names compare
// case-sensitively, which puts "Zeta" before "alpha".
void VProjectScheduleContainer::VgetSortedScheduleComponents (juce::Array<VProjectScheduleComponent*>& list, bool byName) const
{
    // Binary search for the first entry that sorts after the schedule (upper bound),
    // so schedules with equal keys stay in the order they were inserted.
    const auto sortsBefore = [byName] (VProjectScheduleComponent* a, VProjectScheduleComponent* b)
    {
        if (byName)
            return a->VgetName().compare (b->VgetName()) < 0;
        return a->VgetStartDateTime() < b->VgetStartDateTime();
    };
    for (auto* schedule : VgetSchedules())
    {
        // Inserting B, A, B by name: A goes to index 0 before B, then the second B finds no later
        // entry and lands at index 2, behind its equal.
        int low = 0, high = list.size();
        while (low < high)
        {
            const int middle = low + (high - low) / 2;
            if (sortsBefore (schedule, list.getUnchecked (middle)))
                high = middle;
            else
                low = middle + 1;
        }
        list.insert (low, schedule);
    }
}

bool VProjectScheduleContainer::VrenameScheduleComponent (VProjectScheduleComponent* schedule, const juce::String& newName,
                                                          juce::String& message)
{
    // Membership is checked by comparing pointers, before the schedule is dereferenced.
    if (schedule == nullptr || ! VgetSchedules().contains (schedule))
    {
        message = VUtility::VgetMessageText (scheduleNotFoundForRenameMessage);
        return false;
    }
    if (newName.isEmpty())
    {
        message = VUtility::VgetMessageText (scheduleNameEmptyMessage);
        return false;
    }
    // Keeping the same name must succeed before the uniqueness test, which would otherwise meet
    // the schedule's own name among the children.
    if (newName == schedule->VgetName())
        return true;
    // A name counts as free when VgetUniqueChildName hands it back unchanged.
    if (VgetUniqueChildName (newName) != newName)
    {
        message = VUtility::VgetMessageText (scheduleNameTakenMessage);
        return false;
    }
    return schedule->VreplaceName (newName);
}

// Only a schedule that is currently a child can be removed; null or a foreign pointer sets the
// message and changes nothing.
bool VProjectScheduleContainer::VremoveScheduleComponent (VProjectScheduleComponent* schedule, juce::String& message)
{
    if (schedule == nullptr || ! VgetSchedules().contains (schedule))
    {
        message = VUtility::VgetMessageText (scheduleNotFoundForRemovalMessage);
        return false;
    }
    VremoveChild (schedule);
    return true;
}
