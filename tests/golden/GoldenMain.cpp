// vt_gate_golden <file>: renders the gate's golden cases and compares them with <file>
// (exit 1 on a difference); with VT_GOLDEN_UPDATE=1 in the environment it writes <file>.
#include "GoldenJson.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Returns 0 when the texts match or the file was written, 1 when the output differs, and 2 for a
// wrong argument count or a file that can't be opened or written, so a caller can tell changed
// sound from a failed run.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vt_gate_golden <golden file>\n");
        return 2;
    }
    const std::string path = argv[1];

    const auto steps = golden::stepsSignal();
    const auto keyBurst = golden::keyBurstSignal();
    const auto take = golden::takeSignal();
    const auto cases = golden::gateCases();
    std::vector<golden::Rendered> rendered;
    // Rendered results are added in case order, which goldenText relies on to pair them.
    for (const auto& c : cases) rendered.push_back (golden::render (c, c.onTake ? take : steps, keyBurst));
    const std::string text = golden::goldenText (cases, rendered, { { "steps", &steps }, { "keyBurst", &keyBurst }, { "take", &take } });

    const char* update = std::getenv ("VT_GOLDEN_UPDATE");
    // getenv gives null for an unset variable, so that is tested before the string is built. Any
    // value other than 1 leaves the program comparing.
    if (update != nullptr && std::string (update) == "1")
    {
        std::ofstream file (path, std::ios::binary);
        file << text;
        // A failed open or write leaves the stream in a failed state, and flushing brings out
        // errors on text still buffered, so this one check covers them all.
        if (! file.flush())
        {
            std::fprintf (stderr, "could not write %s\n", path.c_str());
            return 2;
        }
        std::printf ("wrote %s (%zu cases, %zu bytes)\n", path.c_str(), cases.size(), text.size());
        return 0;
    }

    std::ifstream file (path, std::ios::binary);
    if (! file)
    {
        std::fprintf (stderr, "no golden file at %s (VT_GOLDEN_UPDATE=1 makes it)\n", path.c_str());
        return 2;
    }
    std::stringstream committed;
    committed << file.rdbuf();
    // Same code, same numbers: the tolerance only absorbs another maths library's last digits.
    const auto differences = golden::compareGolden (committed.str(), text, 1e-6, 20);
    for (const auto& d : differences) std::fprintf (stderr, "%s\n", d.c_str());
    if (! differences.empty())
    {
        std::fprintf (stderr, "the gate's output differs from %s; if the change is meant, rerun with VT_GOLDEN_UPDATE=1\n", path.c_str());
        return 1;
    }
    std::printf ("%zu cases match %s\n", cases.size(), path.c_str());
    return 0;
}
