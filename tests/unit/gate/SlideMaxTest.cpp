#include "gate/SlideMax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

// The largest of the last w + 1 values up to each position, zeros before the start.
std::vector<double> plainWindowMax (const std::vector<double>& x, int w)
{
    std::vector<double> out (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double m = 0.0;
        for (size_t j = i >= (size_t) w ? i - (size_t) w : 0; j <= i; ++j) m = std::max (m, x[j]);
        out[i] = m;
    }
    return out;
}

std::vector<double> magnitudes (unsigned seed, size_t n)
{
    std::mt19937 rng (seed);
    std::exponential_distribution<double> level (3.0);
    std::vector<double> x (n);
    for (auto& v : x) v = rng() % 7 == 0 ? 0.0 : level (rng);
    return x;
}

// Both detectors of a pair, fed in uneven chunks, give the plain window maximum of their own
// input and report the largest result of the chunk; a pair out of step still does.
TEST (SlideMax, PairMatchesThePlainWindowMaximum)
{
    for (int w : { 1, 2, 5, 240, 479 })
        for (bool inStep : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "window " << w << (inStep ? " in step" : " out of step"));
            const auto xa = magnitudes (1u + (unsigned) w, 3000), xb = magnitudes (99u + (unsigned) w, 3000);
            gate::SlideMax a, b;
            a.clear (w);
            b.clear (w);
            std::vector<double> outA (xa.size()), outB (xb.size());
            size_t at = 0;
            if (! inStep)
            {
                b.run (xb.data(), outB.data(), 1);
                b.clear (w + 1);
            }
            const auto wantB = plainWindowMax (xb, inStep ? w : w + 1);
            const auto wantA = plainWindowMax (xa, w);
            for (int chunk = 1; at < xa.size(); chunk = chunk % 130 + 7)
            {
                const int n = (int) std::min ((size_t) chunk, xa.size() - at);
                const double largest
                    = gate::SlideMax::runPair (a, b, xa.data() + at, xb.data() + at, outA.data() + at, outB.data() + at, n);
                double want = 0.0;
                for (size_t i = at; i < at + (size_t) n; ++i) want = std::max ({ want, wantA[i], wantB[i] });
                ASSERT_EQ (largest, want) << "chunk at " << at;
                at += (size_t) n;
            }
            EXPECT_EQ (outA, wantA);
            EXPECT_EQ (outB, wantB);
        }
}

// A detector knows it holds only zeros (right after clear, or once its window has emptied and
// a whole block and the present block's part have gone by); then taking zeros without the
// maxima leaves it giving exactly what running on zeros would, and a value after them is seen.
TEST (SlideMax, ZerosPushedWithoutMaximaLeaveTheSameWindow)
{
    for (int w : { 1, 5, 240 })
        for (int chunk : { 1, 7, 128 })
        {
            SCOPED_TRACE (testing::Message() << "window " << w << ", chunks of " << chunk);
            auto x = magnitudes (5u + (unsigned) w, 2000);
            std::fill (x.begin() + 400, x.begin() + 1600, 0.0);
            gate::SlideMax pushed, ran;
            pushed.clear (w);
            ran.clear (w);
            EXPECT_TRUE (pushed.holdsOnlyZeros());
            std::vector<double> outPushed (x.size()), outRan (x.size());
            for (size_t at = 0; at < x.size(); at += (size_t) chunk)
            {
                const int n = (int) std::min ((size_t) chunk, x.size() - at);
                const bool zeros = std::all_of (x.begin() + (long) at, x.begin() + (long) at + n, [] (double v) { return v <= 0.0; });
                if (zeros && pushed.holdsOnlyZeros())
                {
                    pushed.pushZeros (n);
                    std::fill (outPushed.begin() + (long) at, outPushed.begin() + (long) at + n, 0.0);
                }
                else pushed.run (x.data() + at, outPushed.data() + at, n);
                ran.run (x.data() + at, outRan.data() + at, n);
                if (at >= 400 + (size_t) (3 * w + 3 + 2 * chunk) && at + (size_t) n <= 1600)
                {
                    EXPECT_TRUE (pushed.holdsOnlyZeros()) << at;
                }
                if (at < 400 && ! zeros) { EXPECT_FALSE (pushed.holdsOnlyZeros()) << at; }
            }
            EXPECT_EQ (outPushed, outRan);
        }
}

}   // namespace
