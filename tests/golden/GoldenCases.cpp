/*
 * Builds a table of named set-ups for the gate's parameters, each with its starting values and, in
 * some, changes that come later. Nothing runs here: the rows are returned by value, made anew on
 * each call. They go from the defaults through single modes and controls to values that move
 * partway.
 */
#include "GoldenCases.h"
#include "GateSpecs.h"

namespace golden
{

std::vector<Case> gateCases()
{
    using namespace gate;
    // Floats, because each setting pairs a parameter with a float value. Being local, these names
    // win over any of the same name that the using directive brings in.
    constexpr float expander = 1.0f, duck = 2.0f, on = 1.0f, off = 0.0f;
    // A row gives its name, starting settings, side-chain flag, timed changes in ascending order
    // and, in the drum take rows, a last true; elsewhere that field keeps its default. "threshold
    // moves while playing" thus starts with no settings of its own, goes to -34 at 40 and to -22
    // at 100. Rows that set no mode rely on the parameter's default being the gate. "ext key
    // without a side-chain" turns ext on with the flag false on purpose, to cover a key input that
    // is absent. link keeps its gate:: because the bare name can clash with POSIX link().
    return {
        { "gate at its defaults", {}, false, {} },
        { "gate at its defaults on the drum take", {}, false, {}, true },
        { "expander on the drum take", { { mode, expander }, { threshold, -40.0f } }, false, {}, true },
        { "gate, slow attack and fast release", { { attack, 10.0f }, { release, 50.0f } }, false, {} },
        { "gate without hold or hysteresis", { { hold, 0.0f }, { hyst, 0.0f } }, false, {} },
        // The quiet tone's detector level wanders about -30.5 dB with the hiss: the close level
        // sits right on it, so HOLD restarts and runs out by the sample.
        { "gate, close level on the tone's peak", { { hyst, 4.5f }, { hold, 10.0f } }, false, {} },
        { "gate, long hold and a wide band", { { hold, 200.0f }, { hyst, 8.0f }, { release, 40.0f } }, false, {} },
        { "gate, channels unlinked", { { gate::link, 0.0f }, { threshold, -30.0f } }, false, {} },
        { "gate, half link", { { gate::link, 50.0f }, { threshold, -30.0f } }, false, {} },
        { "gate without look-ahead", { { look, 0.0f } }, false, {} },
        { "gate, 5 ms look-ahead", { { look, 5.0f }, { range, 60.0f } }, false, {} },
        { "expander at its defaults", { { mode, expander } }, false, {} },
        { "expander, hard knee and steep ratio",
          { { mode, expander }, { ratio, 4.0f }, { knee, 0.0f }, { hold, 20.0f }, { range, 30.0f } },
          false,
          {} },
        { "ducker on its own input", { { mode, duck }, { attack, 5.0f }, { release, 100.0f } }, false, {} },
        { "ducker keyed from the side-chain", { { mode, duck }, { ext, on }, { attack, 2.0f }, { release, 60.0f } }, true, {} },
        { "gate keyed from the side-chain", { { ext, on } }, true, {} },
        { "ext key without a side-chain", { { ext, on } }, false, {} },
        { "key filters on", { { keyhp, 1000.0f }, { keylp, 5000.0f }, { threshold, -50.0f } }, false, {} },
        { "key listen at half mix", { { listen, on }, { mix, 50.0f }, { keyhp, 300.0f } }, false, {} },
        { "half mix, output -6 dB", { { mix, 50.0f }, { out, -6.0f } }, false, {} },
        { "threshold moves while playing", {}, false, { { 40, { { threshold, -34.0f } } }, { 100, { { threshold, -22.0f } } } } },
        { "range glides", {}, false, { { 30, { { range, 80.0f } } }, { 90, { { range, 10.0f } } } } },
        { "key high-pass fades in, glides and fades out",
          {},
          false,
          { { 20, { { keyhp, 1000.0f } } }, { 70, { { keyhp, 2000.0f } } }, { 120, { { keyhp, 20.0f } } } } },
        { "key listen and bypass switch",
          { { keylp, 2000.0f } },
          false,
          { { 30, { { listen, on } } }, { 70, { { bypass, on } } }, { 100, { { bypass, off } } }, { 130, { { listen, off } } } } },
        { "look-ahead moves", {}, false, { { 40, { { look, 5.0f } } }, { 110, { { look, 0.0f } } } } },
        { "mode switches", {}, false, { { 50, { { mode, expander } } }, { 110, { { mode, duck } } } } },
    };
}

}   // namespace golden
