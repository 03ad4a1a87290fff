#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace vt
{

// One compiled-in face file.
struct Resource
{
    const char* name = nullptr;
    const char* data = nullptr;
    int size = 0;
};

// The face's files, looked up by exact file name.
struct ResourceTable
{
    std::vector<Resource> files;

    const Resource* find (const juce::String& name) const
    {
        for (auto& file : files)
            if (name == file.name) return &file;
        return nullptr;
    }
};

// The face files compiled into this deliverable (empty when the build found none).
ResourceTable faceResources();

}   // namespace vt
