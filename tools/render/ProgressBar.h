#pragma once

#include <cstdio>

namespace vt::render
{

// A one-line bar on stderr, drawn only when stderr is a terminal and the job is long
// enough to wait for; silent otherwise, so logs and pipes stay clean.
class ProgressBar
{
public:
    ProgressBar (double audioSeconds, bool quiet);
    ~ProgressBar();

    void update (double fraction);
    void finish();

    static constexpr double shortestShown = 5.0;   // seconds of audio

private:
    bool shown = false;
    int lastPercent = -1;
};

}   // namespace vt::render
