#pragma once

// What every fuzzer holds the shell to after its input: the face text within its limit, each
// parameter inside its range and its normalised value inside 0..1.
#include "ShellProcessor.h"

#include <cmath>

namespace fuzzing
{

// The first rule the shell breaks, or nullptr when it keeps them all.
inline const char* brokenShellRule (vt::ShellProcessor& shell)
{
    if (shell.getUiText().length() > vt::ShellProcessor::maxUiTextLength) return "face text longer than the limit";
    for (auto& spec : shell.config.params)
    {
        const float v = shell.apvts.getRawParameterValue (spec.id)->load();
        if (! std::isfinite (v) || v < spec.min || v > spec.max) return "a parameter left its range";
        const float n = shell.apvts.getParameter (spec.id)->getValue();
        if (! std::isfinite (n) || n < 0.0f || n > 1.0f) return "a normalised parameter value left 0..1";
    }
    return nullptr;
}

}   // namespace fuzzing
