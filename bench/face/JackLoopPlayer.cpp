// Plays the noisy drum take round and round into JACK inputs, for the face's CPU benchmark:
//   vt_jack_loop <input port left> <input port right> [<left> <right> ...]
// Made at the server's rate, connected to every pair of ports named, until SIGINT or SIGTERM.
// The take, not a tone: meters, portcullis and fog move as they do with a real drum track.

#include "NoisyDrumTake.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
std::atomic<bool> stopRequested { false };
void requestStop (int) { stopRequested.store (true); }

struct Loop
{
    juce::AudioBuffer<float> take;
    jack_port_t* ports[2] {};
    int position = 0;

    static int process (jack_nframes_t n, void* arg)
    {
        auto& l = *static_cast<Loop*> (arg);
        float* out[2]
            = { static_cast<float*> (jack_port_get_buffer (l.ports[0], n)), static_cast<float*> (jack_port_get_buffer (l.ports[1], n)) };
        const int length = l.take.getNumSamples();
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c) out[c][i] = l.take.getSample (c, l.position);
            if (++l.position >= length) l.position = 0;
        }
        return 0;
    }
};
}   // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || (argc - 1) % 2 != 0)
    {
        std::fprintf (stderr, "usage: %s LEFT-INPUT RIGHT-INPUT [LEFT RIGHT ...]\n", argv[0]);
        return 2;
    }
    jack_status_t status {};
    auto* client = jack_client_open ("vt-loop", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    Loop loop;
    loop.take = gate::NoisyDrumTake::make ((double) jack_get_sample_rate (client));
    for (int c = 0; c < 2; ++c)
        loop.ports[c] = jack_port_register (client, c == 0 ? "out_1" : "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (loop.ports[0] == nullptr || loop.ports[1] == nullptr || jack_set_process_callback (client, Loop::process, &loop) != 0
        || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "the JACK client could not start\n");
        jack_client_close (client);
        return 1;
    }
    int failed = 0;
    for (int a = 1; a < argc; ++a)
    {
        const auto* source = jack_port_name (loop.ports[(a - 1) % 2]);
        if (jack_connect (client, source, argv[a]) != 0)
        {
            std::fprintf (stderr, "could not connect %s to %s\n", source, argv[a]);
            ++failed;
        }
    }
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    while (failed == 0 && ! stopRequested.load()) std::this_thread::sleep_for (std::chrono::milliseconds (50));
    jack_client_close (client);
    return failed == 0 ? 0 : 1;
}
