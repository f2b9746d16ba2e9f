#pragma once

/** Told by the Dante overview that the order of the devices changed, so that the
    header row, the receiver column and the matrix are laid out again. */
class VDanteConnectionPanelListener
{
public:
    virtual ~VDanteConnectionPanelListener() = default;

    virtual void VdanteConnectionPanelUpdateHandler() = 0;
};
