#pragma once

#include "model/containers/VNamedContainer.h"
#include "model/devices/boreline/VSiteMasterScheduler.h"

/**
    One planned preset recall (`SCHEDULE_OBJECT`, object type 78103): the project
    preset to recall, the start (date and time of day) and the end date as
    milliseconds since 1970-01-01 UTC, and the kind: 0 one time, 1 daily, 2 weekly,
    3 monthly, 4 yearly. A schedule read without `PRESET_ID` has preset 200 and is
    written back with its name attributes only. Message thread only.
*/
class VProjectScheduleComponent : public VNamedComponent
{
public:
    static constexpr int32_t objectTypeID = 78103;
    static constexpr int64_t oneDayMs = 86400000;

    VProjectScheduleComponent();
    ~VProjectScheduleComponent() override;

    /** Preset 1000, start and end now, one time. */
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The named component's, then `PRESET_ID` (200), `DATETIME` (0), `TYPE` (0), `END_DATE` (0). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<SCHEDULE_OBJECT", the attributes, ">\n</SCHEDULE_OBJECT>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** The schedule's line of a scheduler file, dates and times in local time. */
    bool VwriteScheduleLine (juce::OutputStream& stream) const;

    uint16_t VgetPresetID() const noexcept              { return presetID; }
    void VsetPresetID (uint16_t id) noexcept            { presetID = id; }
    int64_t VgetStartDateTime() const noexcept          { return start; }
    int64_t VgetEndDate() const noexcept                { return end; }
    int32_t VgetType() const noexcept                   { return type; }
    void VsetStartDateTime (int64_t ms);
    void VsetEndDate (int64_t ms);
    /** Leaving one-time first sets the end to the start plus one day. */
    void VsetType (int32_t newType);

    /** "OneTime", "Daily", "Weekly", "Monthly", "Yearly"; empty for another number. */
    static juce::String VgetFileTypeName (int32_t type);

private:
    uint16_t presetID = 1000;
    int64_t start = 0;
    int64_t end = 0;
    int32_t type = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectScheduleComponent)
};

/**
    The project's scheduler (`SCHEDULER`, object type 130017): its schedules in child
    order, with unique names. Compiled into "systemScheduler.conf" in the data folder
    when the project goes online; a site-master device's own scheduler writes its
    lines into the device's scheduler file. Message thread only.
*/
class VProjectScheduleContainer : public VNamedContainer,
                                  public VSiteMasterScheduler
{
public:
    static constexpr int32_t objectTypeID = 130017;
    static constexpr int32_t editorTypeID = 220015;

    VProjectScheduleContainer();
    ~VProjectScheduleContainer() override;

    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    /** Writes "systemScheduler.conf" in the data folder and gives its MD5 digest. */
    bool VcompileScheduler (juce::String& digest, int& messageLevel, juce::String& messageText);
    /** The same file at any path (the site-master devices write their own). */
    bool VwriteSchedulerFile (const juce::File& target, juce::String& digest, int& messageLevel,
                              juce::String& messageText);

    juce::Array<VProjectScheduleComponent*> VgetSchedules() const;

    //==============================================================================
    // List editing (the scheduler table). Every refusal writes its message text into
    // `message` and answers false.

    /** Inserts every schedule into the list (which may hold entries already) at its
        sorted place: by name in code-point order when `byName`, else by start time.
        Equal keys keep their insertion order. */
    void VgetSortedScheduleComponents (juce::Array<VProjectScheduleComponent*>& list, bool byName) const;
    /** Renames a schedule of this list: message 273 when it is not one, 274 for an
        empty name, 279 when another child has the name; the present name answers true
        and changes nothing. */
    bool VrenameScheduleComponent (VProjectScheduleComponent* schedule, const juce::String& newName, juce::String& message);
    /** Removes a schedule of this list; message 278 when it is not one. */
    bool VremoveScheduleComponent (VProjectScheduleComponent* schedule, juce::String& message);
    /** The line of every schedule, in child order; other children are skipped. */
    bool VwriteScheduleLines (juce::OutputStream& stream) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectScheduleContainer)
};
