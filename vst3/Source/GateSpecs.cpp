/*
 * Defines the gate's settings as one ordered table that the engine, the Lite configuration and the
 * Lite mapping index through the Setting enum. A row added, moved or removed therefore needs the
 * same change in the enum: all[gate::release] is index 4, the fifth row here. The defaults also
 * become the fixed values of the settings the Lite edition does not route.
 */
#include "GateSpecs.h"

namespace gate
{

// The preview's script tables (web/gate-dsp.js, the script frame, the Lite face) are held to
// this one through the golden file by tests/face/settings-twins.test.js.
std::vector<vt::ParamSpec> gateSpecs()
{
    using vt::ParamStyle;
    // Takes the spec by value, so a freshly made one can be styled and returned inside the list
    // below.
    auto styled = [] (vt::ParamSpec spec, ParamStyle style) {
        spec.style = style;
        return spec;
    };

    // HOLD's lowest value, 1 ms, amounts to no hold, because the engine takes anything under 1.05
    // as 0. The mode names stand in the order of the Mode enum: Gate 0, Expander 1, Duck 2.
    return {
        styled (vt::floatSpec ("threshold", "THRESHOLD", -80.0f, 0.0f, -26.0f, "dB"), ParamStyle::Decibel),
        styled (vt::floatSpec ("range", "RANGE", 0.0f, 80.0f, 40.0f, "dB"), ParamStyle::Decibel),
        styled (vt::floatSpec ("attack", "ATTACK", 0.01f, 100.0f, 0.1f, "ms"), ParamStyle::Time),
        styled (vt::floatSpec ("hold", "HOLD", 1.0f, 2000.0f, 60.0f, "ms"), ParamStyle::Time),
        styled (vt::floatSpec ("release", "RELEASE", 5.0f, 4000.0f, 180.0f, "ms"), ParamStyle::Time),
        styled (vt::floatSpec ("hyst", "HYSTERESIS", 0.0f, 12.0f, 4.0f, "dB"), ParamStyle::Decibel),
        styled (vt::floatSpec ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%"), ParamStyle::Linear),
        styled (vt::floatSpec ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), ParamStyle::Decibel),
        styled (vt::floatSpec ("ratio", "RATIO", 1.1f, 10.0f, 2.0f, ""), ParamStyle::Log),
        styled (vt::floatSpec ("knee", "KNEE", 0.0f, 24.0f, 6.0f, "dB"), ParamStyle::Decibel),
        styled (vt::floatSpec ("look", "LOOKAHEAD", 0.0f, 10.0f, 2.0f, "ms"), ParamStyle::Time),
        styled (vt::floatSpec ("keyhp", "KEY HIGH-PASS", 20.0f, 8000.0f, 20.0f, "Hz"), ParamStyle::Log),
        styled (vt::floatSpec ("keylp", "KEY LOW-PASS", 200.0f, 20000.0f, 20000.0f, "Hz"), ParamStyle::Log),
        styled (vt::floatSpec ("link", "STEREO LINK", 0.0f, 100.0f, 100.0f, "%"), ParamStyle::Linear),
        vt::choiceSpec ("mode", "Mode", { "Gate", "Expander", "Duck" }),
        vt::toggleSpec ("ext", "Ext key"),
        vt::toggleSpec ("listen", "Key listen"),
        vt::toggleSpec ("bypass", "Bypass"),
    };
}

}   // namespace gate
