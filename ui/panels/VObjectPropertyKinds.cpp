#include "ui/panels/VObjectPropertyKinds.h"

#include "texts/VTextTables.h"

namespace VObjectPropertyKinds
{
namespace
{
// caption, suffix, group, editor type, list, several objects, tooltip
const Kind kindTable[numKinds] = {
    { 113, nullptr,  0,  2, noList    , true , 43              }, // 0 ID
    { 114, nullptr,  0,  0, noList    , true , 44              }, // 1 Name
    { 115, nullptr,  0,  0, noList    , true , 45              }, // 2 Type
    { 116, nullptr,  2,  2, noList    , true , 46              }, // 3 X
    { 117, nullptr,  2,  2, noList    , true , 46              }, // 4 Y
    { 118, nullptr,  2,  2, noList    , true , 47              }, // 5 Width
    { 119, nullptr,  2,  2, noList    , true , 47              }, // 6 Height
    { 121, nullptr,  3,  4, noList    , true , 48              }, // 7 Object Color
    { 395, nullptr,  3,  4, noList    , true , 49              }, // 8 Border Color
    { 120, nullptr,  3,  4, noList    , true , 50              }, // 9 Text Color
    { 122, nullptr,  4,  5, choiceList, true , 51              }, // 10 # of Input
    { 123, nullptr,  4,  5, choiceList, true , 52              }, // 11 # of Output
    { 124, nullptr,  5,  5, choiceList, true , 53              }, // 12 # of Bands
    { 131, nullptr, 29,  0, noList    , true , 56              }, // 13 Device Name
    { 130, nullptr, 29,  0, noList    , true , 57              }, // 14 Module Name (ID)
    { 129, nullptr, 29,  0, noList    , true , 58              }, // 15 Parameter (ID)
    { 126, nullptr, 29,  2, noList    , true , 59              }, // 16 Module Type #
    { 127, nullptr, 29,  2, noList    , true , 60              }, // 17 Channel ID
    { 128, nullptr, 29,  2, noList    , true , 61              }, // 18 Aux ID
    { 627, nullptr, 29, 13, noList    , false, 62              }, // 19 Control List
    { 134, nullptr,  1,  0, noList    , true , 63              }, // 20 Manufacturer
    { 135, nullptr, 30,  0, noList    , true , 64              }, // 21 Screen Name
    { 136, nullptr,  3,  5, 1         , true , 65              }, // 22 Font Size
    { 138, nullptr, 19,  0, noList    , true , 66              }, // 23 UI Max Value
    { 139, nullptr, 19,  0, noList    , true , 67              }, // 24 UI Min Value
    { 140, nullptr, 19,  0, noList    , true , 68              }, // 25 UI Step Size
    { 141, nullptr, 19,  0, noList    , true , 69              }, // 26 Control Action Value
    { 141, nullptr, 19,  6, choiceList, true , 69              }, // 27 Control Action Value
    { 780, nullptr, 12,  6, 19        , true , 173             }, // 28 Act as action button
    { 142, nullptr, 15,  2, noList    , true , 70              }, // 29 LED Threshold
    { 143, nullptr, 15,  4, noList    , true , 71              }, // 30 LED Color
    { 144, nullptr, 31, 11, noList    , true , 72              }, // 31 Image File Name
    { 145, nullptr, 18,  7, noList    , true , 73              }, // 32 Invert
    { 146, nullptr, 13,  1, noList    , true , 74              }, // 33 Label Text
    { 147, nullptr, 22,  0, noList    , true , 75              }, // 34 Cable ID
    { 148, nullptr, 21,  0, noList    , true , 76              }, // 35 Source Label
    { 149, nullptr, 21,  0, noList    , true , 77              }, // 36 Dest. Label
    { 150, nullptr, 21,  0, noList    , true , 78              }, // 37 Propagate Label
    { 151, nullptr, 22,  0, noList    , true , 79              }, // 38 Type
    { 447, nullptr, 22,  0, noList    , true , 80              }, // 39 Length
    { 559, nullptr, 22,  0, noList    , true , 81              }, // 40 Description
    { 796, nullptr, 22,  4, noList    , true , 184             }, // 41 Cable Color
    { 152, nullptr,  1,  0, noList    , true , 82              }, // 42 Model/Part
    { 200, nullptr, 23,  5, choiceList, true , 83              }, // 43 Sampling Rate :
    { 160, nullptr, 25, 14, noList    , true , resourceTooltip }, // 44 MIPs %
    { 160, nullptr, 26, 14, noList    , true , resourceTooltip }, // 45 MIPs %
    { 161, "A"     , 25, 14, noList    , true , resourceTooltip }, // 46 Data Mem A
    { 161, "A"     , 26, 14, noList    , true , resourceTooltip }, // 47 Data Mem A
    { 161, "B"     , 25, 14, noList    , true , resourceTooltip }, // 48 Data Mem B
    { 161, "B"     , 26, 14, noList    , true , resourceTooltip }, // 49 Data Mem B
    { 162, "A"     , 25, 14, noList    , true , resourceTooltip }, // 50 Program Mem A
    { 162, "A"     , 26, 14, noList    , true , resourceTooltip }, // 51 Program Mem A
    { 162, "B"     , 25, 14, noList    , true , -1              }, // 52 Program Mem B
    { 162, "B"     , 26, 14, noList    , true , -1              }, // 53 Program Mem B
    { 722, "A"     , 25, 14, noList    , true , -1              }, // 54 Instruction Mem A
    { 722, "A"     , 26, 14, noList    , true , -1              }, // 55 Instruction Mem A
    { 722, "B"     , 25, 14, noList    , true , -1              }, // 56 Instruction Mem B
    { 722, "B"     , 26, 14, noList    , true , -1              }, // 57 Instruction Mem B
    { 163, nullptr, 25, 14, noList    , true , -1              }, // 58 External Mem 
    { 163, nullptr, 26, 14, noList    , true , -1              }, // 59 External Mem 
    { 692, nullptr, 24,  2, noList    , true , 92              }, // 60 DSP Core
    { 160, nullptr, 24, 14, noList    , true , resourceTooltip }, // 61 MIPs %
    { 161, "A"     , 24, 14, noList    , true , resourceTooltip }, // 62 Data Mem A
    { 161, "B"     , 24, 14, noList    , true , resourceTooltip }, // 63 Data Mem B
    { 162, "A"     , 24, 14, noList    , true , resourceTooltip }, // 64 Program Mem A
    { 162, "B"     , 24, 14, noList    , true , -1              }, // 65 Program Mem B
    { 722, "A"     , 24, 14, noList    , true , -1              }, // 66 Instruction Mem A
    { 722, "B"     , 24, 14, noList    , true , -1              }, // 67 Instruction Mem B
    { 163, nullptr, 24, 14, noList    , true , -1              }, // 68 External Mem 
    { 829, nullptr, 28,  0, noList    , true , 191             }, // 69 Panel Settings Password
    { 164, nullptr, 28,  0, noList    , true , 93              }, // 70 Control Interface Password
    { 208, nullptr, 32,  5, 7         , true , 94              }, // 71 Line Thickness
    { 399, nullptr, 32,  7, noList    , true , 95              }, // 72 Fill Area
    { 112, nullptr, 20,  0, noList    , true , 96              }, // 73 Label
    { 150, nullptr, 20,  0, noList    , true , 97              }, // 74 Propagate Label
    { 295, nullptr, 16,  5, 2         , true , 98              }, // 75 # of LEDs
    { 143, nullptr, 16,  4, noList    , true , 99              }, // 76 LED Color
    { 762, nullptr, 16,  4, noList    , true , 100             }, // 77 LED Color
    { 296, nullptr, 14,  1, noList    , true , 101             }, // 78 ON Label
    { 297, nullptr, 14,  1, noList    , true , 102             }, // 79 OFF Label
    { 527, nullptr, 14, 11, noList    , true , 103             }, // 80 On Image Name
    { 528, nullptr, 14, 11, noList    , true , 104             }, // 81 Off Image Name
    { 758, nullptr, 14,  4, noList    , true , 105             }, // 82 Off Color
    { 529, nullptr, 30,  1, noList    , true , 106             }, // 83 Button Label
    { 530, nullptr, 30, 11, noList    , true , 107             }, // 84 Button Image Name
    { 531, nullptr, 12,  5, 3         , true , 108             }, // 85 Page Button Type
    { 322, nullptr, 12,  5, 4         , true , 109             }, // 86 Dial Type
    { 324, nullptr, 12,  5, 5         , true , 110             }, // 87 Meter Type
    { 325, nullptr, 12,  5, 6         , true , 111             }, // 88 Button Type
    { 400, nullptr, 12,  5, 8         , true , 112             }, // 89 Line Type
    { 535, nullptr, 19,  0, noList    , true , 113             }, // 90 Max Value Display
    { 536, nullptr, 19,  0, noList    , true , 114             }, // 91 Min Value Display
    { 537, nullptr, 19,  0, noList    , true , 115             }, // 92 Option Value Display
    { 760, nullptr, 17,  4, noList    , true , 116             }, // 93 Knob Color
    { 761, nullptr, 17,  4, noList    , true , 117             }, // 94 Rail Color
    { 763, nullptr, 19,  8, noList    , true , 118             }, // 95 Show Value Unit
    { 333, nullptr,  7,  5, 11        , true , 119             }, // 96 Ethernet
    { 334, nullptr,  7,  5, 10        , true , 120             }, // 97 RS232
    { 335, nullptr,  7,  5, 10        , true , 121             }, // 98 RS485
    { 336, nullptr,  7,  5, 10        , true , 122             }, // 99 POT
    { 984, nullptr,  7,  5, 10        , true , 227             }, // 100 USB
    { 330, nullptr,  8,  5, 10        , true , 123             }, // 101 Audio
    { 330, nullptr,  9,  5, 10        , true , 124             }, // 102 Audio
    { 331, nullptr,  8,  5, 10        , true , 125             }, // 103 Logic
    { 331, nullptr,  9,  5, 10        , true , 126             }, // 104 Logic
    { 332, nullptr,  8,  5, 10        , true , 127             }, // 105 Control
    { 332, nullptr,  9,  5, 10        , true , 128             }, // 106 Control
    { 327, nullptr,  8,  5, 9         , true , 129             }, // 107 Dante Audio
    { 327, nullptr,  9,  5, 9         , true , 130             }, // 108 Dante Audio
    { 339, nullptr,  8,  5, 10        , true , 131             }, // 109 Network Logic
    { 339, nullptr,  9,  5, 10        , true , 132             }, // 110 Network Logic
    { 340, nullptr,  8,  5, 10        , true , 133             }, // 111 Network Control
    { 340, nullptr,  9,  5, 10        , true , 134             }, // 112 Network Control
    { 693, nullptr, 38,  6, choiceList, true , 135             }, // 113 Power ON Preset
    { 338, "1"     , 10,  6, choiceList, true , 136             }, // 114 Card Slot 1
    { 338, "2"     , 10,  6, choiceList, true , 136             }, // 115 Card Slot 2
    { 338, "3"     , 10,  6, choiceList, true , 136             }, // 116 Card Slot 3
    { 338, "4"     , 10,  6, choiceList, true , 136             }, // 117 Card Slot 4
    { 338, "5"     , 10,  6, choiceList, true , 136             }, // 118 Card Slot 5
    { 338, "6"     , 10,  6, choiceList, true , 136             }, // 119 Card Slot 6
    { 338, "7"     , 10,  6, choiceList, true , 136             }, // 120 Card Slot 7
    { 338, "8"     , 10,  6, choiceList, true , 136             }, // 121 Card Slot 8
    { 338, "9"     , 10,  6, choiceList, true , -1              }, // 122 Card Slot 9
    { 338, "10"    , 10,  6, choiceList, true , -1              }, // 123 Card Slot 10
    { 338, "11"    , 10,  6, choiceList, true , -1              }, // 124 Card Slot 11
    { 338, "12"    , 10,  6, choiceList, true , -1              }, // 125 Card Slot 12
    { 338, "13"    , 10,  6, choiceList, true , -1              }, // 126 Card Slot 13
    { 338, "14"    , 10,  6, choiceList, true , -1              }, // 127 Card Slot 14
    { 338, "15"    , 10,  6, choiceList, true , -1              }, // 128 Card Slot 15
    { 338, "16"    , 10,  6, choiceList, true , -1              }, // 129 Card Slot 16
    { 338, "17"    , 10,  6, choiceList, true , -1              }, // 130 Card Slot 17
    { 338, "18"    , 10,  6, choiceList, true , -1              }, // 131 Card Slot 18
    { 338, "19"    , 10,  6, choiceList, true , -1              }, // 132 Card Slot 19
    { 338, "20"    , 10,  6, choiceList, true , -1              }, // 133 Card Slot 20
    { 338, "21"    , 10,  6, choiceList, true , -1              }, // 134 Card Slot 21
    { 338, "22"    , 10,  6, choiceList, true , -1              }, // 135 Card Slot 22
    { 338, "23"    , 10,  6, choiceList, true , -1              }, // 136 Card Slot 23
    { 338, "24"    , 10,  6, choiceList, true , -1              }, // 137 Card Slot 24
    { 559, nullptr, 33,  0, noList    , false, 137             }, // 138 Description
    { 429, nullptr, 33,  0, noList    , true , 138             }, // 139 Device IP
    { 430, nullptr, 33,  2, noList    , true , 139             }, // 140 Port
    { 431, nullptr, 33,  5, 12        , true , 140             }, // 141 Protocol
    { 450, nullptr, 33,  8, noList    , true , 141             }, // 142 Keep connected
    { 646, nullptr, 33,  8, noList    , true , 142             }, // 143 Periodic Read
    { 472, nullptr, 19,  5, 13        , true , 143             }, // 144 Num of Decimal
    { 473, nullptr, 19,  0, noList    , true , 144             }, // 145 Display Unit
    { 470, nullptr, 33, 12, noList    , false, 145             }, // 146 Detail Config
    { 539, nullptr, 34,  0, noList    , true , 146             }, // 147 Home URL
    { 540, nullptr, 34,  8, noList    , true , 147             }, // 148 Show Menu Bar
    { 542, nullptr, 34,  8, noList    , true , 148             }, // 149 Back Button
    { 543, nullptr, 34,  8, noList    , true , 149             }, // 150 Forward Button
    { 541, nullptr, 34,  8, noList    , true , 150             }, // 151 Reload Button
    { 561, nullptr, 28,  8, noList    , true , 151             }, // 152 Auto Logout
    { 562, nullptr, 28,  8, noList    , true , 152             }, // 153 Timeout Logout
    { 649, nullptr, 36,  4, noList    , true , 153             }, // 154 BG Color
    { 650, nullptr, 36, 11, noList    , true , 154             }, // 155 BG Image
    { 574, nullptr, 35,  0, noList    , false, 155             }, // 156 Title
    { 490, nullptr, 35,  0, noList    , false, 156             }, // 157 Number
    { 572, nullptr, 35,  0, noList    , false, 157             }, // 158 Date
    { 573, nullptr, 35, 12, noList    , false, 158             }, // 159 Document Details
    { 653, nullptr, 37,  2, noList    , true , 159             }, // 160 Network Delay ms
    { 655, nullptr, 41,  8, noList    , true , 160             }, // 161 Non-Controllable
    { 657, nullptr, 10,  6, choiceList, true , 161             }, // 162 Dante Option Card
    { 559, nullptr, 29,  0, noList    , true , 162             }, // 163 Description
    { 658, nullptr, 17,  8, noList    , true , 163             }, // 164 Disable Text Input
    { 718, nullptr, 39,  6, 18        , false, 164             }, // 165 Project Web Interface
    { 719, nullptr, 39,  6, 18        , false, 165             }, // 166 Project Scheduler
    { 720, nullptr, 39,  6, 18        , false, 166             }, // 167 Project Controller
    { 756, nullptr,  6,  5, choiceList, true , 167             }, // 168 # Of Groups
    { 835, nullptr, 19,  0, noList    , true , 189             }, // 169 Remap to Max Value
    { 836, nullptr, 19,  0, noList    , true , 189             }, // 170 Remap to Min Value
    { 472, nullptr, 19,  5, 13        , true , 143             }, // 171 Num of Decimal
    { 473, nullptr, 19,  0, noList    , true , 144             }, // 172 Display Unit
    { 837, nullptr, 28,  0, noList    , true , 190             }, // 173 Remote Loading Password
    { 976, nullptr, 28,  0, noList    , true , 223             }, // 174 Panel Master Password
    { 977, nullptr, 28,  5, 16        , true , 224             }, // 175 Master Timeout
    { 839, nullptr, 14,  2, noList    , true , 192             }, // 176 Min. ON Hold Time (ms)
    { 840, nullptr, 14,  2, noList    , true , 193             }, // 177 ON/OFF Repeat Time (ms)
    { 849, nullptr, 14,  5, 15        , true , 197             }, // 178 Wall Control Type
    { 988, nullptr, 14,  5, 17        , true , 229             }, // 179 Timeout
    { 845, nullptr, 40,  5, 14        , true , 194             }, // 180 Number Of Taps
    { 846, nullptr, 40, 12, noList    , false, 195             }, // 181 Load Coefficients
    { 848, nullptr, 40,  2, noList    , false, 196             }, // 182 # of Taps in coef. data
    { 859, nullptr, 14,  8, noList    , true , 201             }, // 183 Advance Mode Only
    { 861, nullptr, 11,  5, choiceList, true , 204             }, // 184 Num Of Dante
    { 862, nullptr, 11,  5, choiceList, true , 204             }, // 185 Num Of Network Logic
    { 863, nullptr, 11,  5, choiceList, true , 204             }, // 186 Num Of Network Voltage
    { 875, nullptr,  4,  5, 10        , true , 204             }, // 187 # of Audio In
    { 876, nullptr,  4,  5, 10        , true , 204             }, // 188 # of Audio Out
    { 877, nullptr,  4,  5, 10        , true , 204             }, // 189 # of Logic In
    { 878, nullptr,  4,  5, 10        , true , 204             }, // 190 # of Logic Out
    { 879, nullptr,  4,  5, 10        , true , 204             }, // 191 # of Voltage In
    { 880, nullptr,  4,  5, 10        , true , 204             }, // 192 # of Voltage Out
    { 877, nullptr,  4,  5, 10        , true , 204             }, // 193 # of Logic In
    { 878, nullptr,  4,  5, 10        , true , 204             }, // 194 # of Logic Out
    { 881, nullptr,  4,  5, 10        , true , 204             }, // 195 # of Numeric In
    { 882, nullptr,  4,  5, 10        , true , 204             }, // 196 # of Numeric Out
    { 883, nullptr,  4,  5, 10        , true , 204             }, // 197 # of Binary In
    { 884, nullptr,  4,  5, 10        , true , 204             }, // 198 # of Binary Out
    { 886, nullptr, 21,  0, noList    , false, 208             }, // 199 Wire Tag Label
    { 889, nullptr, 28,  8, noList    , true , 209             }, // 200 Show Launchpad
    { 890, nullptr, 28,  8, noList    , true , 210             }, // 201 Timeout Home
    { 918, nullptr, 41,  0, noList    , false, 213             }, // 202 Lua UI Object Name
    { 919, nullptr, 41, 15, noList    , false, 214             }, // 203 Available UI Names
    { 953, nullptr, 19,  1, noList    , true , -1              }, // 204 Override Button Label
    { 959, nullptr, 13,  8, noList    , true , 222             }, // 205 Use bitmap as label
    { 112, nullptr, 13,  0, noList    , true , 74              }, // 206 Label
    { 144, nullptr, 13, 11, noList    , true , 72              }, // 207 Image File Name
    { 144, nullptr, 42, 11, noList    , true , 72              }, // 208 Image File Name
    { 987, nullptr, 28,  2, noList    , true , 228             }, // 209 Timeout Time(s)
    { 989, nullptr, 27, 14, noList    , true , 230             }, // 210 Phantom Power
    { 615, nullptr, 40, 12, noList    , false, 195             }, // 211 Modify Config
};

const Group groupTable[numGroups] = {
    { 90, nullptr },  { 111, nullptr }, { 91, nullptr },  { 92, nullptr },  { 93, nullptr },
    { 94, nullptr },  { 755, nullptr }, { 326, nullptr }, { 328, nullptr }, { 329, nullptr },
    { 337, nullptr }, { 860, nullptr }, { 323, nullptr }, { 112, nullptr }, { 294, nullptr },
    { 95, nullptr },  { 293, nullptr }, { 759, nullptr }, { 96, nullptr },  { 98, nullptr },
    { 292, nullptr }, { 99, nullptr },  { 100, nullptr }, { 694, nullptr }, { 101, nullptr },
    { 102, " (Core 1)" }, { 102, " (Core 2)" }, { 990, nullptr }, { 104, nullptr }, { 106, nullptr },
    { 109, nullptr }, { 97, nullptr },  { 207, nullptr }, { 427, nullptr }, { 538, nullptr },
    { 571, nullptr }, { 648, nullptr }, { -1, "SuperUser" }, { 695, nullptr }, { 717, nullptr },
    { 844, nullptr }, { 917, nullptr }, { 961, nullptr }
};

// Pool sizes and row heights per editor type. The pools of the types that kinds use
// equal their kind counts (checked by the tests); 3, 9 and 10 hold one unused editor.
const int poolSizes[numEditorTypes] = { 42, 5, 16, 1, 11, 52, 31, 2, 15, 1, 1, 7, 4, 1, 25, 1 };
const int rowHeights[numEditorTypes] = { 18, 36, 18, 18, 20, 18, 18, 18, 18, 18, 18, 36, 18, 136, 18, 500 };
} // namespace

const Kind& VgetKind (int kind)
{
    jassert (kind >= 0 && kind < numKinds);
    return kindTable[juce::jlimit (0, numKinds - 1, kind)];
}

const Group& VgetGroup (int group)
{
    jassert (group >= 0 && group < numGroups);
    return groupTable[juce::jlimit (0, numGroups - 1, group)];
}

int VgetPoolSize (int editorType)
{
    return editorType >= 0 && editorType < numEditorTypes ? poolSizes[editorType] : 0;
}

int VgetRowHeight (int editorType)
{
    return editorType >= 0 && editorType < numEditorTypes ? rowHeights[editorType] : 0;
}
} // namespace VObjectPropertyKinds

//==============================================================================
namespace VObjectPropertyKinds
{
namespace
{

constexpr int componentResourceGroup = 24;
constexpr int core1ResourceGroup = 25;
constexpr int core2ResourceGroup = 26;

/** The tooltip of a resource row: the texts 84 to 86 describe a DSP core's MIPs, data
    memory and program memory, 88 to 90 the same for one module; a core's text ends
    with the core's number. The later rows of a scope (instruction and external
    memory) have none. */
juce::String propertyResourceTooltip (const Kind& kind)
{
    int offset = -1;
    switch (kind.caption)
    {
        case 160: offset = 0; break;    // MIPs
        case 161: offset = 1; break;    // data memory A and B
        case 162: offset = 2; break;    // program memory A
        default: return {};
    }
    if (kind.group == componentResourceGroup)
        return VUtility::VgetTooltipText (88 + offset);
    const auto text = VUtility::VgetTooltipText (84 + offset);
    if (text.isEmpty())
        return {};  // a core number alone says nothing
    return text + (kind.group == core1ResourceGroup ? "1." : kind.group == core2ResourceGroup ? "2." : "");
}

VObjectPropertyTexts::OptionList propertyCountList (int count)
{
    VObjectPropertyTexts::OptionList list;
    list.texts.add ("None");
    list.values.add (1);
    for (int i = 1; i <= count; ++i)
    {
        list.texts.add (juce::String (i));
        list.values.add (i + 1);
    }
    return list;
}

VObjectPropertyTexts::OptionList propertyList (std::initializer_list<std::pair<juce::String, int>> items)
{
    VObjectPropertyTexts::OptionList list;
    for (const auto& [text, value] : items)
    {
        list.texts.add (text);
        list.values.add (value);
    }
    return list;
}

std::vector<VObjectPropertyTexts::OptionList> propertyFixedLists()
{
    using L = VObjectPropertyTexts::OptionList;
    std::vector<L> lists (numFixedLists + 1);

    lists[1] = propertyList ({ { "7", 7 }, { "8", 8 }, { "9", 9 }, { "10", 10 }, { "12", 12 }, { "14", 14 }, { "15", 15 },
                               { "16", 16 }, { "20", 20 }, { "24", 24 }, { "32", 32 }, { "48", 48 }, { "72", 72 } });
    lists[2] = propertyList ({ { "8", 8 }, { "12", 12 }, { "16", 16 }, { "24", 24 }, { "32", 32 } });
    lists[3] = propertyList ({ { "Text Label Button", 1 }, { "Image Button", 2 } });
    lists[4] = propertyList ({ { "Vertical Slider", 2 }, { "Vertical Custom Slider", 9 }, { "Horizontal Slider", 3 },
                               { "Horizontal Custom Slider", 10 }, { "Compact Dial", 8 }, { "Text Dial", 4 },
                               { "Round Dial", 1 }, { "Custom Round Dial", 11 }, { "Up/Down Dial", 5 },
                               { "Up/Donn Dial with Scale", 6 }, { "Option Box", 7 }, { "Radio Button", 12 } });
    lists[5] = propertyList ({ { "Vertical Meter", 1 }, { "Horizontal Meter", 2 }, { "Vertical Peak Meter", 3 },
                               { "Horizontal Peak Meter", 4 } });
    lists[6] = propertyList ({ { "Push/Action Button", 1 }, { "Colour Push/Action Button", 2 },
                               { "Round Colour Push/Action Button", 3 }, { "Image Push/Action Button", 7 },
                               { "Custom Push/Action Button", 9 }, { "Toggle Button", 4 }, { "Colour Toggle Button", 5 },
                               { "Round Colour Toggle Button", 6 }, { "Image Toggle Button", 8 },
                               { "Custom Toggle Button", 10 }, { "Round Colour Momentary ON/OFF Button", 11 },
                               { "Image Momentary ON/OFF Button", 12 }, { "Custom Momentary ON/OFF Button", 13 } });
    for (int i = 1; i <= 10; ++i)
    {
        lists[7].texts.add (juce::String (i));
        lists[7].values.add (i);
    }
    lists[8] = propertyList ({ { "Horizontal line", 1 }, { "Horizontal with left arrow", 2 }, { "Horizontal with right arrow", 3 },
                               { "Horizontal with arrows", 4 }, { "Vertical line", 5 }, { "Vertical with up arrow", 6 },
                               { "Vertical with down arrow", 7 }, { "Vertical with arrows", 8 }, { "Upward line", 9 },
                               { "Upward with left arrow", 10 }, { "Upward with right arrow", 11 }, { "Upward with arrows", 12 },
                               { "Downward line", 13 }, { "Downward with left arrow", 14 }, { "Downward with right arrow", 15 },
                               { "Downward with arrows", 16 } });
    lists[9] = propertyCountList (128);
    lists[10] = propertyCountList (64);
    lists[11] = propertyCountList (8);
    lists[12] = propertyList ({ { "TCP/IP", 1 }, { "UDP/IP", 2 } });
    lists[13] = propertyList ({ { "None", 1 }, { "1", 2 }, { "2", 3 }, { "3", 4 } });
    lists[14] = propertyList ({ { "128 Taps", 1 }, { "256 Taps", 2 }, { "384 Taps", 3 }, { "512 Taps", 4 }, { "640 Taps", 5 },
                                { "768 Taps", 6 }, { "1024 Taps", 7 }, { "2048 Taps", 8 }, { "3072 Taps", 9 }, { "4096 Taps", 10 } });
    lists[15] = propertyList ({ { "None", 1 }, { "Toggle Button", 2 }, { "Momentary ON/OFF Button", 6 }, { "Action Button", 3 },
                                { "Slider", 4 }, { "Selection List", 5 } });
    // 30 minutes stays 1200000: the objects store and compare this value.
    lists[16] = propertyList ({ { "No timeout", -1 }, { "30 secs", 30000 }, { "1 min", 60000 }, { "3 mins", 180000 },
                                { "5 mins", 300000 }, { "10 mins", 600000 }, { "30 mins", 1200000 }, { "1 hour", 3600000 },
                                { "3 hours", 10800000 }, { "6 hours", 21600000 }, { "12 hours", 43200000 },
                                { "24 hours", 86400000 } });
    lists[17] = propertyList ({ { "Default", 99 }, { "1 hour", 1 }, { "4 hours", 4 }, { "8 hours", 8 }, { "12 hours", 12 },
                                { "Never", -1 } });
    lists[18] = propertyList ({ { VUtility::VgetCaptionText (269), 1 }, { VUtility::VgetCaptionText (721), 2 } });
    lists[19] = propertyList ({ { VUtility::VgetCaptionText (781), 1 }, { VUtility::VgetCaptionText (780), 2 } });
    return lists;
}
} // namespace
} // namespace VObjectPropertyKinds

VObjectPropertyTexts::VObjectPropertyTexts()
    : fixedLists (VObjectPropertyKinds::propertyFixedLists())
{
    using namespace VObjectPropertyKinds;
    for (int k = 0; k < numKinds; ++k)
    {
        const auto& kind = VgetKind (k);
        kindCaptions.add (VUtility::VgetCaptionText (kind.caption) + juce::String (kind.suffix));
        if (kind.tooltip == resourceTooltip)
            kindTooltips.add (propertyResourceTooltip (kind));
        else if (kind.tooltip >= 0)
            kindTooltips.add (VUtility::VgetTooltipText (kind.tooltip));
        else
            kindTooltips.add ({});
    }

    for (int g = 0; g < numGroups; ++g)
    {
        const auto& group = VgetGroup (g);
        groupCaptions.add (group.caption < 0 ? juce::String (group.text)
                                             : VUtility::VgetCaptionText (group.caption) + juce::String (group.text));
    }
}

const VObjectPropertyTexts& VObjectPropertyTexts::VgetShared()
{
    static const VObjectPropertyTexts shared;
    return shared;
}

const juce::String& VObjectPropertyTexts::VgetKindCaption (int kind) const
{
    return kindCaptions.getReference (juce::jlimit (0, VObjectPropertyKinds::numKinds - 1, kind));
}

const juce::String& VObjectPropertyTexts::VgetKindTooltip (int kind) const
{
    return kindTooltips.getReference (juce::jlimit (0, VObjectPropertyKinds::numKinds - 1, kind));
}

const juce::String& VObjectPropertyTexts::VgetGroupCaption (int group) const
{
    return groupCaptions.getReference (juce::jlimit (0, VObjectPropertyKinds::numGroups - 1, group));
}

const VObjectPropertyTexts::OptionList& VObjectPropertyTexts::VgetFixedList (int list) const
{
    return fixedLists[(size_t) (list >= 1 && list <= VObjectPropertyKinds::numFixedLists ? list : 0)];
}
