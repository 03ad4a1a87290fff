#pragma once

#include <juce_core/juce_core.h>

#include <climits>

namespace gate
{

// The gate's share of the engine report, gathered over the chunks since the last report.
struct GateReport
{
    float red = 0.0f;      // deepest gain reduction, dB
    float redMin = 0.0f;   // least gain reduction, dB
    float key = 0.0f;      // largest detector level, linear
    float open = 0.0f;     // either channel open at the end of the last chunk
    int flips = 0;         // open/shut changes since start, exact up to where it saturates
    float ext = 0.0f;      // the last chunk's key came from the side-chain
};

// Writes the report under the keys the face reads (message thread).
void writeReport (const GateReport& r, juce::DynamicObject& out);

// The open/shut count: saturates at INT_MAX, never wraps.
constexpr int addFlips (int total, int more) noexcept { return more > INT_MAX - total ? INT_MAX : total + more; }

// Hands chunk values from the audio thread to the message thread. The audio thread only
// ever tries the lock; a chunk that finds it held leaves its values to the next chunk.
class ReportBox
{
public:
    // Audio thread. False when the lock was held and nothing was stored.
    bool tryPublish (const GateReport& fresh) noexcept;

    // Message thread: waits for the lock (spinning, then yielding). False when no chunk
    // has run since the last take.
    bool take (GateReport& out) noexcept;

    // Audio stopped (start): forget what was gathered.
    void clear() noexcept;

private:
    juce::SpinLock reportLock;
    GateReport values;
    bool pending = false;
};

}   // namespace gate
