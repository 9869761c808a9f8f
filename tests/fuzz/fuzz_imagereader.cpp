// Fuzz target for the picture reader, BMP with or without its trailer and
// PNG with or without its parameter chunk. The input's first byte decides
// the attribute: 0 none, else an attribute of (byte - 1) bytes taken from
// what follows; the rest is the file. Every file must end in a result
// code, with no crash and no read outside a buffer, and a file that is
// accepted must give every row. The deep location's block, wherever the
// file carries it, is decoded against the record, and the place a load
// takes from the file is one of the picture's size that the doubles do
// not resolve.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "engine/deeplocation.h"
#include "imagefile/imagefile.h"
#include "scratch.h"
#include "viewdata/deepplace.h"
#include "worker/deepfile.h"

namespace {

std::string ScratchFile()
{
    static const std::string path = FuzzScratchFile(".bmp");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t attrLen = data[0] == 0 ? 0 : std::min<size_t>(data[0] - 1u, size - 1);
    const uint8_t* attr = data + 1;
    const uint8_t* file = attr + attrLen;
    const size_t fileLen = size - 1 - attrLen;

    const std::string path = ScratchFile();
    unlink(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(file, 1, fileLen, f);
    std::fclose(f);
    if (data[0] != 0)
        setxattr(path.c_str(), "user.Zentolo.Mandelparams", attr, attrLen, 0);

    ImageReader reader;
    const RecordTag tag{DEEP_LOCATION_TAG[0], DEEP_LOCATION_TAG[1], DEEP_LOCATION_TAG[2], DEEP_LOCATION_TAG[3]};
    const LONG rc = OpenImageFile(path.c_str(), &reader, {&tag, 1});
    if (rc < LOAD_OK || rc > LOAD_LAST || rc == LOAD_TOO_LARGE || rc == LOAD_DISCARDED)
        std::abort();
    if (rc == LOAD_OK) {
        if (const FoundBlock* pBlock = FindImageBlock(reader, tag)) {
            DeepRegion region;
            const SavedParams& p = reader.params;
            if (DeepRegionOfRecord(pBlock->data, p.region.reLeft, p.region.reRight, p.region.imBottom, p.region.imTop, &region) &&
                !(region.cx > 0 && region.cy > 0 && region.spacing.m >= 1))
                std::abort();
        }
        const DeepPlaceRef place = DeepPlaceOfFile(reader);
        if (place && (place->cx != reader.cx || place->cy != reader.cy || PlaceIsShallow(*place)))
            std::abort();
        std::vector<BYTE> row(FileRowBytes(reader.cx));
        LONG rows = 0;
        while (rows < reader.cy && ReadImageRow(&reader, row.data()))
            ++rows;
        if (rows != reader.cy)
            std::abort();  // the length check promised every row
        CloseImageFile(&reader);
    } else if (reader.hf != 0) {
        std::abort();
    }
    unlink(path.c_str());
    return 0;
}
