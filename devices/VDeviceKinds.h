#pragma once

/** Registers with the object-type table the creators of the device proxies and the
    physical devices. Called once by `VregisterAllKinds` before any other thread
    starts. */
void VregisterDeviceKinds();
