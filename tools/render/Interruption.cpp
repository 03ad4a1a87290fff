#include "Interruption.h"
#include "RenderErrors.h"

#include <csignal>

namespace vt::render
{
namespace
{
volatile std::sig_atomic_t pending = 0;

extern "C" void raiseFlag (int signal) { pending = signal; }
}   // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = raiseFlag;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;   // a write under way finishes; the loop stops after it
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

int interruptingSignal() { return (int) pending; }

void throwIfInterrupted()
{
    if (const int signal = interruptingSignal(); signal != 0) throw Interrupted (signal);
}

}   // namespace vt::render
