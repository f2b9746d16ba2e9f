#pragma once

class VCTLModuleComponent;

/**
    Told that data has arrived for a control-logic module and waits for its next
    processing pass (the network modules receive on transport threads and only
    queue what came). Whoever runs the schematic registers one to learn that a cycle
    is due; the call comes on the receiving thread, without any module lock held.
*/
class VCTLModuleListener
{
public:
    virtual ~VCTLModuleListener() = default;

    virtual void VmoduleDataPending (VCTLModuleComponent& module) = 0;
};
