#pragma once

/** Registers with the object-type table the creators of the device proxies and the
    physical devices, installs the family table's entries (`VDeviceFamilies`) and the
    binder that joins control IO modules to the DSP value proxies. Called once by
    `VregisterAllKinds` before any other thread starts. */
void VregisterDeviceKinds();
