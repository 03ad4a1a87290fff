#pragma once

#include "SlideMax.h"
#include "fx/FilterKit.h"

namespace gate
{

// One channel's detector, key-filter memories and gain state.
struct GateChannel
{
    SlideMax env;                       // detector
    vt::fx::BiquadState h1 {}, h2 {};   // key high-pass stages A and B
    vt::fx::BiquadState l1 {}, l2 {};   // key low-pass stages A and B
    double g = 1.0;                     // gain, linear, floor..1
    double red = 0.0;                   // Expander: reduction applied now, dB
    double s1 = 1.0, gs = 1.0;          // settling smoothers: s1 the first stage, gs the gain as it leaves
    bool rounding = false;              // the smoothers have not caught up yet
    int on = 0;                         // open (1) or shut (0)
    int hold = 0;                       // hold samples left

    void clearFilters() noexcept { h1 = h2 = l1 = l2 = {}; }
};

}   // namespace gate
