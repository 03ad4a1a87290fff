#pragma once

#include "GateChannel.h"
#include "GateReport.h"
#include "KeyFilters.h"
#include "fx/FxProcessor.h"

#include <array>

namespace gate
{

// Stereo noise gate, expander and ducker with look-ahead, hysteresis, hold, soft knee,
// stereo link, key filters and key listen. Settings in the order of gate::Setting.
class Engine : public vt::fx::Processor
{
public:
    static constexpr int lineSize = 8192;   // look-ahead line, power of two

    Engine();

protected:
    void start() override;
    void reset() override;
    int latencyFor() override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject& out) override;   // message thread

private:
    enum Mode { gateMode = 0, expanderMode = 1, duckMode = 2 };

    void cleanStart (int mode, const float* s);
    template <int M> double step (GateChannel& ch, double d) noexcept;
    double smooth (GateChannel& ch, double g, bool settling, double kS) noexcept;
    template <int M, bool Filters> void runSamples (double* left, double* right, int n, const double* keyInL,
                                      const double* keyInR, double link, bool gliding, double r0,
                                      double dr, bool settling, double kS, int window, int D) noexcept;
    void keyListen (double* left, double* right, int n, bool listenOn, double a20) noexcept;
    void wakeFade (double* left, double* right, int n, int D) noexcept;
    void guard (const float* s) noexcept;
    void publish() noexcept;

    GateChannel chL, chR;

    std::array<float, 9> seen {};   // threshold, hyst, ratio, knee, keyhp, keylp, link, mode, ext
    int settle = 0;
    int wp = 0;
    int wake = 0;
    int holdN = 0;
    int flips = 0;
    bool fresh = true;
    bool mExp = false, mDuck = false;
    bool usingExt = false;
    double rng = 40.0;
    double thr = -26.0, ratio = 2.0, knee = 6.0;
    double thOpen = 0.0, thClose = 0.0;
    double stepA = 0.0, kDown = 1.0, kUp = 1.0;
    double rngNow = 40.0, floorNow = 0.01;
    double openBelow = 1.0;
    double gMin = 1.0, gMax = 1.0, keyPk = 0.0;

    KeyFilters keyFilters;
    double lis = 0.0;                        // KEY LISTEN glide, 0..1
    double kbL[chunkSize] {}, kbR[chunkSize] {};   // the filtered key of this chunk

    ReportBox reportBox;
};

} // namespace gate
