#include "ShellProcessor.h"

// Both wrappers, the VST3 module and the standalone program, create the processor here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new vt::ShellProcessor(); }
