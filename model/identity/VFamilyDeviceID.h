#pragma once

#include "model/identity/VDeviceID.h"

/**
    The frame a family identity shares with the others: the tag of its XML element, and
    equality and copy that first take the base identity's fields and then, only for
    another identity of the same family, the family's own (`vhasSameFamilyFields`,
    `vcopyFamilyFields`). An identity of another family is never equal; copying from
    one copies the base fields only, and copying from itself changes nothing.
*/
template <class Self>
class VFamilyDeviceID : public VDeviceID
{
public:
    bool VisEqual (const VDeviceID& other) const override
    {
        const auto* o = vasSameFamily (other);
        return o != nullptr && VDeviceID::VisEqual (other) && vhasSameFamilyFields (*o);
    }

    void VcopyFrom (const VDeviceID& other, bool skipPresetHashes) override
    {
        VDeviceID::VcopyFrom (other, skipPresetHashes);
        const auto* o = vasSameFamily (other);
        if (o != nullptr && o != this)
            vcopyFamilyFields (*o, skipPresetHashes);
    }

protected:
    explicit VFamilyDeviceID (const char* elementTag) noexcept : VDeviceID (elementTag) {}

    /** The other identity as one of this family; null for another family. */
    static const Self* vasSameFamily (const VDeviceID& other) noexcept { return dynamic_cast<const Self*> (&other); }

    virtual bool vhasSameFamilyFields (const Self& other) const = 0;
    virtual void vcopyFamilyFields (const Self& other, bool skipPresetHashes) = 0;
};
