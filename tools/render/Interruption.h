#pragma once

namespace vt::render
{

// SIGINT and SIGTERM only raise a flag that the render checks between blocks, so that it
// stops with its unfinished file removed instead of leaving it behind.
void catchInterrupts();

// The signal that asked to stop, 0 while none has.
int interruptingSignal();

// Throws Interrupted once a signal has asked to stop.
void throwIfInterrupted();

}   // namespace vt::render
