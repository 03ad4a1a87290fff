// Plays the noisy drum take into the standalone program's JACK inputs and records its
// outputs, then checks the recording against the renderer's output for the same take:
//   vt_jack_take <demo-take.wav> <demo-take-gated.wav> <latency samples> [program client name]
// or only checks that a tone comes through the program, within ten seconds:
//   vt_jack_take --probe [program client name]
// Two JACK clients, a player feeding the program and a recorder after it, so the graph runs
// player -> program -> recorder in one cycle and the recording lines up with the take at
// exactly the program's latency. Exit 0 when every check passes, 3 when it failed with an xrun
// in the pass (the caller plays it again).

#include "NoisyDrumTake.h"
#include "RenderTestSupport.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using vt::test::Audio;

struct Player
{
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
    const Audio* take = nullptr;
    std::atomic<bool> probe { false };   // a tone, to learn that the program passes audio
    std::atomic<bool> go { false };
    std::atomic<jack_nframes_t> startFrame { 0 };
    std::atomic<bool> started { false };
    int64_t position = 0;
    double phase = 0.0;

    static int process (jack_nframes_t n, void* arg)
    {
        auto& p = *static_cast<Player*> (arg);
        float* out[2]
            = { static_cast<float*> (jack_port_get_buffer (p.ports[0], n)), static_cast<float*> (jack_port_get_buffer (p.ports[1], n)) };
        if (p.go.load() && ! p.started.load())
        {
            p.startFrame.store (jack_last_frame_time (p.client));
            p.started.store (true);
        }
        const auto& s = p.take->samples;
        const bool probing = p.probe.load (std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            if (probing)
            {
                p.phase += 1000.0 / 48000.0;
                out[0][i] = out[1][i] = 0.5f * (float) std::sin (6.283185307179586 * p.phase);
                continue;
            }
            const bool playing = p.started.load (std::memory_order_relaxed) && p.position < s.getNumSamples();
            for (int c = 0; c < 2; ++c) out[c][i] = playing ? s.getSample (c, (int) p.position) : 0.0f;
            if (playing) ++p.position;
        }
        return 0;
    }
};

struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
    const Player* player = nullptr;
    std::vector<float> channels[2];
    std::atomic<int64_t> filled { 0 };
    std::atomic<float> probePeak { 0.0f };

    static int process (jack_nframes_t n, void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        if (! r.player->started.load())
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (r.ports[0], n));
            float peak = r.probePeak.load (std::memory_order_relaxed);
            for (jack_nframes_t i = 0; i < n; ++i) peak = std::max (peak, std::abs (in[i]));
            r.probePeak.store (peak, std::memory_order_relaxed);
            return 0;
        }
        const auto at = (int64_t) (jack_nframes_t) (jack_last_frame_time (r.client) - r.player->startFrame.load());
        for (int c = 0; c < 2; ++c)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (r.ports[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
                if (at + (int64_t) i < (int64_t) r.channels[c].size()) r.channels[c][(size_t) (at + (int64_t) i)] = in[i];
        }
        r.filled.store (at + n);
        return 0;
    }
};

std::atomic<int> xruns { 0 };
int countXrun (void*)
{
    xruns.fetch_add (1);
    return 0;
}

jack_client_t* open (const char* name)
{
    jack_status_t status {};
    auto* c = jack_client_open (name, JackNoStartServer, &status);
    if (c == nullptr) std::fprintf (stderr, "FAIL: no JACK server for %s (status 0x%x)\n", name, (unsigned) status);
    return c;
}

bool waitForPort (jack_client_t* c, const juce::String& name, double seconds)
{
    for (int i = 0; i < (int) (seconds * 20); ++i)
    {
        if (jack_port_by_name (c, name.toRawUTF8()) != nullptr) return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

int failures = 0;
void check (bool ok, const juce::String& what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAIL", what.toRawUTF8());
    if (! ok) ++failures;
}

// Opens the player and the recorder, each with two ports, and connects them around the
// program: player -> program -> recorder.
bool connectAround (Player& player, Recorder& recorder, const juce::String& program)
{
    player.client = open ("vt-take-player");
    recorder.client = open ("vt-take-recorder");
    if (player.client == nullptr || recorder.client == nullptr) return false;
    for (int c = 0; c < 2; ++c)
    {
        player.ports[c] = jack_port_register (player.client, c == 0 ? "out_1" : "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recorder.ports[c] = jack_port_register (recorder.client, c == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (player.client, Player::process, &player);
    jack_set_process_callback (recorder.client, Recorder::process, &recorder);
    jack_set_xrun_callback (player.client, countXrun, nullptr);
    jack_activate (player.client);
    jack_activate (recorder.client);

    bool ports = true;
    for (int c = 1; c <= 2; ++c)
    {
        const auto in = program + ":in_" + juce::String (c), out = program + ":out_" + juce::String (c);
        ports = ports && waitForPort (player.client, in, 20.0) && waitForPort (player.client, out, 20.0);
        ports = ports && jack_connect (player.client, ("vt-take-player:out_" + juce::String (c)).toRawUTF8(), in.toRawUTF8()) == 0;
        ports = ports && jack_connect (recorder.client, out.toRawUTF8(), ("vt-take-recorder:in_" + juce::String (c)).toRawUTF8()) == 0;
    }
    check (ports, "the program's ports \"" + program + ":in_1/2, out_1/2\" are there and connected");
    return ports;
}

// The program's ports exist before its audio callback runs: true once a tone comes through.
bool passesAudio (Player& player, Recorder& recorder, int seconds)
{
    player.probe.store (true);
    for (int i = 0; i < seconds * 20 && recorder.probePeak.load() < 0.1f; ++i) std::this_thread::sleep_for (std::chrono::milliseconds (50));
    player.probe.store (false);
    const bool passes = recorder.probePeak.load() >= 0.1f;
    check (passes, "the program passes audio");
    return passes;
}

int probeOnly (const juce::String& program)
{
    Audio silence;
    Player player;
    player.take = &silence;
    Recorder recorder;
    recorder.player = &player;
    const bool passes = connectAround (player, recorder, program) && passesAudio (player, recorder, 10);
    for (auto* c : { recorder.client, player.client })
        if (c != nullptr) jack_client_close (c);
    return passes ? 0 : 1;
}
}   // namespace

int main (int argc, char** argv)
{
    if (argc >= 2 && juce::String (argv[1]) == "--probe") return probeOnly (argc > 2 ? argv[2] : "Vantrel Gate Lite");
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s TAKE.wav GATED.wav LATENCY [PROGRAM]\n       %s --probe [PROGRAM]\n", argv[0], argv[0]);
        return 2;
    }
    const auto take = vt::test::readAudio (juce::File (juce::String (argv[1])));
    const auto reference = vt::test::readAudio (juce::File (juce::String (argv[2])));
    const int latency = juce::String (argv[3]).getIntValue();
    const juce::String program = argc > 4 ? argv[4] : "Vantrel Gate Lite";
    if (take.samples.getNumChannels() != 2 || reference.samples.getNumSamples() != take.samples.getNumSamples())
    {
        std::fprintf (stderr, "FAIL: the take and its rendering do not match in shape\n");
        return 1;
    }

    Player player;
    player.take = &take;
    Recorder recorder;
    recorder.player = &player;
    // The recording is sized before the recorder's callback can run.
    const auto length = (size_t) take.samples.getNumSamples();
    for (auto& c : recorder.channels) c.assign (length, std::nanf (""));
    if (! connectAround (player, recorder, program)) return 1;
    const double rate = jack_get_sample_rate (player.client);
    check (std::abs (rate - take.rate) < 0.5, "the server runs at the take's rate");

    // Then the gate is given a second of silence to come to rest.
    if (! passesAudio (player, recorder, 15)) return 1;
    std::this_thread::sleep_for (std::chrono::seconds (1));
    xruns.store (0);
    player.go.store (true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (recorder.filled.load() < (int64_t) length && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    jack_client_close (recorder.client);
    jack_client_close (player.client);
    check (recorder.filled.load() >= (int64_t) length, "the whole take was recorded");
    const int lateCycles = xruns.load();

    juce::AudioBuffer<float> recording (2, (int) length);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < length; ++i) recording.setSample (c, (int) i, recorder.channels[c][i]);

    // Where the recording lines up with the take: the lag that best matches the hits,
    // which the open gate passes unchanged.
    int bestLag = -1;
    double bestError = 1e300;
    for (int lag = 0; lag <= 2048; ++lag)
    {
        double error = 0.0;
        for (double hit : gate::NoisyDrumTake::hitSeconds())
        {
            const int from = (int) ((hit + 0.005) * rate), to = (int) ((hit + 0.025) * rate);
            for (int i = from; i < to && i + lag < (int) length; ++i)
                error += std::pow (recording.getSample (0, i + lag) - take.samples.getSample (0, i), 2.0);
        }
        if (error < bestError) bestError = error, bestLag = lag;
    }
    check (bestLag == latency, "the output lines up with the input " + juce::String (bestLag) + " samples late, the reported latency being "
                                   + juce::String (latency));

    // Sample by sample against the renderer's output (which carries the same latency), once
    // both have the same history: the renderer starts its gate on the first hit, the program
    // has been gating silence; from the first stretch of rest after it they must agree.
    const int same = (int) (1.0 * rate);
    double worst = 0.0;
    int worstAt = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = same; i < (int) length; ++i)
        {
            const double d = std::abs ((double) recording.getSample (c, i) - reference.samples.getSample (c, i));
            if (! (d <= worst)) worst = d, worstAt = i;
        }
    check (worst <= 1e-6, "from 1 s on the recording equals the renderer's output (largest difference " + juce::String (worst, 9)
                              + " at sample " + juce::String (worstAt) + ")");

    // And as a listener hears it: hits through within 1 dB, the hiss between them 35 dB down.
    juce::AudioBuffer<float> aligned (2, (int) length - latency);
    for (int c = 0; c < 2; ++c) aligned.copyFrom (c, 0, recording, c, latency, (int) length - latency);
    for (double hit : gate::NoisyDrumTake::hitSeconds())
    {
        const double in = vt::test::rmsDb (take.samples, rate, hit + 0.005, hit + 0.025);
        const double out = vt::test::rmsDb (aligned, rate, hit + 0.005, hit + 0.025);
        check (std::abs (out - in) <= 1.0, "hit at " + juce::String (hit, 2) + " s passes (" + juce::String (out - in, 2) + " dB)");
    }
    // 10 ms windows of bare hiss and hum, far enough after the last loud sound for the gate
    // to have shut (hold and release with a margin), and not the one just before a hit (the
    // look-ahead opens the gate early, as it should).
    int quiet = 0;
    double lastLoud = -1.0;
    const double w = 0.01;
    for (double t = 0.0; (t + 2 * w) * rate < aligned.getNumSamples(); t += w)
    {
        const double in = vt::test::rmsDb (take.samples, rate, t, t + w);
        const double next = vt::test::rmsDb (take.samples, rate, t + w, t + 2 * w);
        if (in > -32.0) lastLoud = t + w;
        if (in >= -40.0 || next >= -40.0 || lastLoud < 0.0 || t - lastLoud <= 0.30) continue;
        ++quiet;
        const double out = vt::test::rmsDb (aligned, rate, t, t + w);
        if (out > in - 35.0) check (false, "noise at " + juce::String (t, 2) + " s is down only " + juce::String (in - out, 1) + " dB");
    }
    check (quiet >= 20, juce::String (quiet) + " windows of bare noise between the hits are at least 35 dB down");

    if (failures > 0 && lateCycles > 0)
    {
        // A late cycle can drop or repeat a period somewhere in the graph; a pass that
        // failed with one says nothing about the program.
        std::printf ("xruns while playing: %d (the machine was too busy); this pass does not count\n", lateCycles);
        return 3;
    }
    return failures == 0 ? 0 : 1;
}
