#pragma once

#include "model/definitions/VConnectivityObjectDefinition.h"

/**
    Definitions that add nothing to their base but their kind: IO points, links and
    editors (their IDs are the object types of those classes), and the components of
    the system view (speaker, amplifier, sources, label, Dante virtual devices ...).
*/
class VIODefinition : public VObjectDefinition
{
};

/** The definition of a link kind; see `VIODefinition`. */
class VLinkDefinition : public VObjectDefinition
{
};

/** The definition of an editor kind; see `VIODefinition`. */
class VEditorDefinition : public VObjectDefinition
{
};

/** A component of the system view: a connectivity definition with nothing of its own. */
class VSystemComponentDefinition : public VConnectivityObjectDefinition
{
};
