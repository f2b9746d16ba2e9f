#pragma once

#include "ui/views/modules/VGUIDSPLink.h"

/**
    The links of the control-logic schematic. `VGUICTLLink` (500250) is the
    family's base and keeps every `VGUILink` behaviour; the logic (500251), numeric
    (500252) and byte-stream (500253) links are drawn in the schematic link style
    (`VGUISchematicLinkStyle`), as the DSP links are. Message thread only.
*/
class VGUICTLLink : public VGUILink
{
public:
    explicit VGUICTLLink (VComponent* model) : VGUILink (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLLink)
};

class VGUICTLLogicLink : public VGUISchematicLinkStyle<VGUICTLLink>
{
public:
    explicit VGUICTLLogicLink (VComponent* model) : VGUISchematicLinkStyle (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLLogicLink)
};

class VGUICTLNumericLink : public VGUISchematicLinkStyle<VGUICTLLink>
{
public:
    explicit VGUICTLNumericLink (VComponent* model) : VGUISchematicLinkStyle (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLNumericLink)
};

class VGUICTLByteStreamLink : public VGUISchematicLinkStyle<VGUICTLLink>
{
public:
    explicit VGUICTLByteStreamLink (VComponent* model) : VGUISchematicLinkStyle (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUICTLByteStreamLink)
};
