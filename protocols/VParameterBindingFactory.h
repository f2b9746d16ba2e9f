#pragma once

#include "model/params/VParameterBinding.h"

#include <memory>

class VDSPParameterID;

/**
    Makes the binding of a control of a parameter family (the control type number)
    to its first parameter ID, and the empty parameter ID a control of a family
    holds. The one place that knows which parameter kind and which binding belong to
    which family.
*/
struct VParameterBindingFactory
{
    /** The family's binding when the parameter is of the family's kind and, for the
        processor and platform families, its definition is known; otherwise the
        unbound binding of the family, with the reason logged (third-party, generic,
        Lua-driver and platform families). Processor parameters (and any family
        number outside the known ones) also set `moduleTypeOne` from the parameter. */
    static std::unique_ptr<VParameterBinding> Vbind (int32_t family, VDSPParameterID& parameter, bool& moduleTypeOne);
    /** The unbound binding of a family. */
    static std::unique_ptr<VParameterBinding> Vunbound (int32_t family);
    /** A new, empty parameter ID of the family's kind; null for an unknown family. */
    static std::unique_ptr<VDSPParameterID> VcreateParameterID (int32_t family);

    /** The attribute a control element carries for its family, when it is "TRUE";
        the processor family carries none. In the order they are read, the first
        present one deciding; the first of a family is the one written. */
    struct FamilyFlag
    {
        const char* attribute;
        int32_t family;
    };
    static const FamilyFlag familyFlags[5];
    /** The flag written for a family; null for the processor family. */
    static const char* VgetFamilyFlag (int32_t family) noexcept;

    /** A parameter child of a control element: its tag, the kind of parameter ID it
        holds (by family) and the line logged when it does not load. */
    struct ParameterChild
    {
        const char* tag;
        int32_t family;
        const char* loadFailure;
    };
    /** The parameter children in the order a control reads them. */
    static const ParameterChild parameterChildren[5];
    /** Completes a parameter ID just loaded from a control element: a generic one
        without a name takes the control's description, and one of a generic-protocol
        definition takes that protocol's value table for its messages. */
    static void VcompleteLoadedParameter (VDSPParameterID& parameter, const juce::String& controlDescription);
};
