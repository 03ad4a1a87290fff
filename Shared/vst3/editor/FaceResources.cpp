#include "ResourceTable.h"

#if VT_HAVE_FACE_DATA
 #include "VtFaceData.h"
#endif

namespace vt
{

ResourceTable faceResources()
{
    ResourceTable table;
   #if VT_HAVE_FACE_DATA
    // The generator names its entries after mangled identifiers; the face asks by file name.
    for (int i = 0; i < VtFaceData::namedResourceListSize; ++i)
    {
        Resource file;
        file.name = VtFaceData::originalFilenames[i];
        file.data = VtFaceData::getNamedResource (VtFaceData::namedResourceList[i], file.size);
        if (file.name != nullptr && file.data != nullptr)
            table.files.push_back (file);
    }
   #endif
    return table;
}

} // namespace vt
