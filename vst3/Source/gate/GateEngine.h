#pragma once

#include "GateChannel.h"
#include "GateDecision.h"
#include "GateReport.h"
#include "KeyFilters.h"
#include "fx/FxProcessor.h"

#include <array>
#include <limits>

namespace gate
{

// Stereo noise gate, expander and ducker with look-ahead, hysteresis, hold, soft knee,
// stereo link, key filters and key listen. Settings in the order of gate::Setting.
// Twin: the browser preview's script gate (web/gate-dsp.js), held to this engine's output by
// the golden cases (tests/golden writes them, tests/face/gate-dsp.test.js checks the script).
class Engine : public vt::fx::Processor
{
public:
    static constexpr int maxDelay = 8191;   // longest look-ahead in samples, whatever the rate
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr float nanF = std::numeric_limits<float>::quiet_NaN();

    Engine();

    // Tests: false runs the key and detector passes on silence too, the reference the quiet
    // shortcut (quietLevel) is held to.
    void allowQuietKey (bool allowed) noexcept;

protected:
    void start() override;
    void reset() override;
    int latencyFor() override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject& out) override;   // message thread

private:
    void runChunk (double* left, double* right, int n) noexcept;   // the body of both paths
#if VT_FX_WIDE_PATH
    VT_FX_WIDE void runWide (double* left, double* right, int n) noexcept;
    VT_FX_BASE void runBase (double* left, double* right, int n) noexcept;
#endif
    void cleanStart (int mode, const float* s);
    template <bool Filters> void keyPass (const double* keyInL, const double* keyInR, double* magL, double* magR, int n,
                                          bool listening) noexcept;
    void levels (const double* keyInL, const double* keyInR, double* dL, double* dR, int n, bool listening, double linkAmount) noexcept;
    double quietLevel (int n, double linkAmount) noexcept;
    template <int M> int decideBoth (const double* dL, const double* dR, double* gainL, double* gainR, int n, bool gliding, double r0,
                                     double dr, bool settling, double kS) noexcept;
    static void lookAhead (double* x, const double* delayed, const double* gains, int n) noexcept;
    static void lookAhead (double* x, const double* delayed, double gain, int n) noexcept;   // one gain throughout
    bool restsAt (double level) const noexcept;
    void keyListen (double* left, double* right, int n, double l0, double l1) noexcept;
    void wakeFade (double* left, double* right, int n, int D) noexcept;
    void guard (const float* s) noexcept;
    void publish() noexcept;
    void makeDecisionConstants (const float* s, double r1, int D) noexcept;

    GateChannel chL, chR;

    std::array<float, 9> seen {};                 // threshold, hyst, ratio, knee, keyhp, keylp, link, mode, ext
    int settle = 0;                               // samples of settling left after a decision setting moved
    int wake = 0;                                 // samples since the clean start, up to the wake fade's end
    int flips = 0;                                // open/shut changes since start, saturating
    bool fresh = true;                            // the next chunk starts clean (after start or reset)
    bool quietKeyAllowed = true;                  // a silent key may skip the detector passes
    bool mExp = false, mDuck = false;             // this chunk's mode is Expander / Duck
    bool usingExt = false;                        // this chunk's key comes from the side-chain
    int window = 1;                               // detector window in samples, fixed by the rate
    double rng = 40.0;                            // RANGE as it glides, dB
    Decision dec;                                 // this chunk's decision constants
    double gMin = 1.0, gMax = 1.0, keyPk = 0.0;   // since the last report: gain extremes, key peak

    // Per-chunk constants, made again only when what feeds them moves (NaN keys never match,
    // so they are always made anew). start clears them: the rate feeds some.
    double smoothK = 0.0;                          // settling smoother step, by the rate
    double floorRange = nan, floorOfRange = 1.0;   // exp(-NL x range)
    float thrAt = nanF, hystAt = nanF;
    double thOpenOf = 1.0, thCloseOf = 1.0;   // the two lines, linear
    double kDownRange = nan, kDownOf = 1.0;
    float kDownRelease = nanF;
    double redGain = nan, redMinGain = nan;   // gains the reported dB were made for
    float redOf = 0.0f, redMinOf = 0.0f;      // those gains' reductions, dB (red: reduction)

    KeyFilters keyFilters;
    double lis = 0.0;                              // KEY LISTEN glide, 0..1
    double kbL[chunkSize] {}, kbR[chunkSize] {};   // the filtered key of this chunk

    ReportBox reportBox;
};

}   // namespace gate
