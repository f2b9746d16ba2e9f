#pragma once

/** Installs the generic protocol definition library with the definition manager, so
    that the manager's generic protocol slot holds it. Called once by
    `VregisterAllKinds` before any other thread starts. */
void VregisterProtocolKinds();
