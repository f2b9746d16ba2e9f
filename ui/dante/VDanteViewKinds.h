#pragma once

/** Registers the creators of the Dante connection view's items. */
void VregisterDanteViewKinds();
