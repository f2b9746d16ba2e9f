/*
 * Builds three fixed sets of element names and hands each out as raw pointers with one common
 * length. The first call of an accessor fills its function-local static, which C++ initialises
 * once even when threads race; later calls return the same object, so the pointers stay valid
 * until static destruction.
 */
#include "model/connectivity/VIOElementNameTables.h"

namespace
{
struct Tables
{
    Tables (std::initializer_list<const char*> in, std::initializer_list<const char*> out,
            std::initializer_list<const char*> inOut)
    {
        for (auto* s : in)
            input.add (s);
        for (auto* s : out)
            output.add (s);
        for (auto* s : inOut)
            inOutNames.add (s);
        // Only the input size becomes the count, so a shorter table would be read past its end;
        // debug builds check this. Short lists are padded with empty strings, as the DSP in-out
        // list is: 6 names and 3 empty entries make 9.
        jassert (input.size() == output.size() && input.size() == inOutNames.size());
        // The pointers refer to this object's own arrays. They are taken after the last add,
        // because a growing array may move its strings.
        names = { input.begin(), output.begin(), inOutNames.begin(), input.size() };
    }

    juce::StringArray input, output, inOutNames;
    VIOElementNames names;
};
} // namespace

const VIOElementNames& VIOElementNames::VgetDSPModuleNames()
{
    // No in-out names for the physical kinds: the last three entries are empty.
    static const Tables tables ({ "LA_IN", "LL_IN", "LC_IN", "PA_IN", "PL_IN", "PC_IN", "SA_IN", "SL_IN", "SC_IN" },
                                { "LA_OUT", "LL_OUT", "LC_OUT", "PA_OUT", "PL_OUT", "PC_OUT", "SA_OUT", "SL_OUT", "SC_OUT" },
                                { "LA_INOUT", "LL_INOUT", "LC_INOUT", "SA_INOUT", "SL_INOUT", "SC_INOUT", "", "", "" });
    return tables.names;
}

const VIOElementNames& VIOElementNames::VgetControlLogicModuleNames()
{
    static const Tables tables ({ "CL_IN", "CN_IN", "CB_IN" },
                                { "CL_OUT", "CN_OUT", "CB_OUT" },
                                { "CL_INOUT", "CN_INOUT", "CB_INOUT" });
    return tables.names;
}

const VIOElementNames& VIOElementNames::VgetDeviceNames()
{
    static const Tables tables (
        { "SA_IN", "SL_IN", "SC_IN", "NA_IN", "NL_IN", "NC_IN", "SE_IN", "S232_IN", "S485_IN", "SPOT_IN", "SUSB_IN" },
        { "SA_OUT", "SL_OUT", "SC_OUT", "NA_OUT", "NL_OUT", "NC_OUT", "SE_OUT", "S232_OUT", "S485_OUT", "SPOT_OUT", "SUSB_OUT" },
        { "SA_INOUT", "SL_INOUT", "SC_INOUT", "NA_INOUT", "NL_INOUT", "NC_INOUT", "SE_INOUT", "S232_INOUT", "S485_INOUT",
          "SPOT_INOUT", "SUSB_INOUT" });
    return tables.names;
}
