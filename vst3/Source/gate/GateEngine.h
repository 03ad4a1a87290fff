#pragma once

#include "GateChannel.h"
#include "GateDecision.h"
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
    void cleanStart (int mode, const float* s);
    template <bool Filters> void keyPass (const double* keyInL, const double* keyInR, double* magL,
                                          double* magR, int n, bool listening) noexcept;
    template <int M> int decideBoth (const double* dL, const double* dR, double* gainL, double* gainR,
                                     int n, bool gliding, double r0, double dr, bool settling,
                                     double kS) noexcept;
    void lookAhead (GateChannel& ch, double* x, const double* gains, int n, int D) noexcept;
    void keyListen (double* left, double* right, int n, double l0, double l1) noexcept;
    void wakeFade (double* left, double* right, int n, int D) noexcept;
    void guard (const float* s) noexcept;
    void publish() noexcept;

    GateChannel chL, chR;

    std::array<float, 9> seen {};   // threshold, hyst, ratio, knee, keyhp, keylp, link, mode, ext
    int settle = 0;
    int wp = 0;
    int wake = 0;
    int flips = 0;
    bool fresh = true;
    bool mExp = false, mDuck = false;
    bool usingExt = false;
    int window = 1;                          // detector window in samples, fixed by the rate
    double rng = 40.0;
    Decision dec;                            // this chunk's decision constants
    double gMin = 1.0, gMax = 1.0, keyPk = 0.0;

    KeyFilters keyFilters;
    double lis = 0.0;                        // KEY LISTEN glide, 0..1
    double kbL[chunkSize] {}, kbR[chunkSize] {};   // the filtered key of this chunk

    ReportBox reportBox;
};

} // namespace gate
