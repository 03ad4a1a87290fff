/*
 * Gathers chunk values into one pending report under a spin lock, which the publishing side only
 * tries and the reading side waits for, then writes a taken report out as named properties.
 */
#include "GateReport.h"

#include <algorithm>

namespace gate
{

bool ReportBox::tryPublish (const GateReport& fresh) noexcept
{
    if (! reportLock.tryEnter()) return false;

    if (pending)
    {
        // Extremes widen while the rest take the newest values: red 6 then 9 keeps 9, redMin 2
        // then 1 keeps 1.
        values.red = std::max (values.red, fresh.red);
        values.redMin = std::min (values.redMin, fresh.redMin);
        values.key = std::max (values.key, fresh.key);
        values.open = fresh.open;
        values.flips = fresh.flips;
        values.ext = fresh.ext;
    }
    else { values = fresh; }
    pending = true;
    reportLock.exit();
    return true;
}

bool ReportBox::take (GateReport& out) noexcept
{
    const juce::SpinLock::ScopedLockType lock (reportLock);
    // With nothing pending, out keeps what the caller had in it.
    if (! pending) return false;
    out = values;
    pending = false;
    return true;
}

void writeReport (const GateReport& r, juce::DynamicObject& out)
{
    out.setProperty ("red", (double) r.red);
    out.setProperty ("redMin", (double) r.redMin);
    out.setProperty ("key", (double) r.key);
    out.setProperty ("open", (int) r.open);
    out.setProperty ("flips", r.flips);
    out.setProperty ("ext", (int) r.ext);
}

void ReportBox::clear() noexcept
{
    const juce::SpinLock::ScopedLockType lock (reportLock);
    pending = false;
    values = {};
}

}   // namespace gate
