#pragma once

#include "core/VLog.h"

/**
    The target of a copy (`VobjectClone`) as the copying class: the class casts the
    target itself and hands the result here, which logs a null one (a target of
    another class) as "<className>::VobjectClone: Invalid object type!" and gives it
    back, so that the copy goes on only with a target of the right class.
*/
template <class Object>
Object* VcheckCloneTarget (Object* target, const char* className)
{
    if (target == nullptr)
        VUtility::VlogMessageString (1, juce::String (className) + "::VobjectClone: Invalid object type!");
    return target;
}
