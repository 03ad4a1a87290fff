// The load the frame reports: time inside process over the audio time it handled.
#include "FrameTestEngine.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{

// Works for `share` of each chunk's audio time, measured on the wall clock.
class BusyFx : public vt::test::PassThroughFx
{
public:
    double share = 0.0;

protected:
    void run (double* left, double* right, int n) override
    {
        PassThroughFx::run (left, right, n);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (share * n / sampleRate);
        while (std::chrono::steady_clock::now() < until) {}
    }
};

// A high rate keeps the one second of audio a measurement needs short in wall time.
double loadAfterOneSecond (double share)
{
    constexpr double rate = 1.0e6;
    BusyFx fx;
    fx.recording = false;
    fx.share = share;
    fx.prepare (rate, 2000, 2);
    vt::test::FxSettings s;
    juce::AudioBuffer<float> buffer (2, 2000);
    for (int block = 0; block < 501; ++block)
    {
        buffer.clear();
        fx.process (buffer, s.data(), {});
    }
    juce::DynamicObject report;
    fx.report (report);
    return (double) report.getProperty ("load");
}

TEST (FrameLoad, ReportsTheShareOfAudioTimeSpentInProcess)
{
    // Busy half the time: never below that (the clock only adds), and not far above.
    const double busy = loadAfterOneSecond (0.5);
    EXPECT_GE (busy, 0.45);
    EXPECT_LT (busy, 3.0);
    // A pass-through costs a tiny fraction of real time.
    EXPECT_LT (loadAfterOneSecond (0.0), 0.2);
}

}   // namespace
