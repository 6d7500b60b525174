// A horizontal bar showing Position within Min..Max, without text.
//
// It takes no keyboard focus, so Tab passes over it whatever its TabOrder.
// Assistive technology reads it as a progress bar "Előrehaladás" (the bar
// has no caption of its own to give it a name) described by its position in
// percent ("50%"); it offers no way to change it.
#pragma once

#include "Control.h"

class TProgressBar : public TControl {
public:
    explicit TProgressBar(TComponent* AOwner);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    void SetMin(int Value);
    void SetMax(int Value);
    // Values outside Min..Max are held at the nearer end.
    void SetPosition(int Value);
    // Position within Min..Max, 0..100, rounded down.
    int Percent() const;

private:
    void Update();

    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
};
