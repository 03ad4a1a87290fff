#include "ResourceTable.h"

#include "VtFaceData.h"

namespace vt
{

ResourceTable faceResources()
{
    ResourceTable table;
    // The generator names its entries after mangled identifiers; the face asks by file name.
    for (int i = 0; i < VtFaceData::namedResourceListSize; ++i)
    {
        Resource file;
        file.name = VtFaceData::originalFilenames[i];
        file.data = VtFaceData::getNamedResource (VtFaceData::namedResourceList[i], file.size);
        if (file.name != nullptr && file.data != nullptr) table.files.push_back (file);
    }
    return table;
}

}   // namespace vt
