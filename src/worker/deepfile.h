// The deep location in a picture's file: the block its writers add to the
// record beside the 48 bytes of its rounded region, and the place a
// reader takes from a file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/deepregion.h"
#include "imagefile/imagefile.h"
#include "viewdata/deepplace.h"

// The tag a reader asks OpenImageFile for.
extern const RecordTag DEEP_BLOCK_TAG;

// The deep location's block of a picture's record (engine/deeplocation.h)
// for a place, as the writers take it: none for a null place (a shallow
// picture's file is today's) and none for a centre of more bits than a
// block carries (the file then holds the rounded region alone).
class DeepBlock {
public:
    explicit DeepBlock(const DeepRegion* pPlace);
    DeepBlock(const DeepBlock&) = delete;
    DeepBlock& operator=(const DeepBlock&) = delete;
    // The place's centre had more bits than a file carries.
    bool TooDeep() const { return m_fTooDeep; }
    std::span<const RecordBlock> Blocks() const
    {
        return m_bytes.empty() ? std::span<const RecordBlock>() : std::span<const RecordBlock>(&m_block, 1);
    }

private:
    std::vector<uint8_t> m_bytes;
    RecordBlock m_block{};
    bool m_fTooDeep = false;
};

// The place a picture file names, from a reader opened with DEEP_BLOCK_TAG:
// its block's region when it decodes, rounds exactly to the record's
// doubles, is deep and is of the picture's size; else (a file written
// before the block) PlaceOfDeepDoubles of the record at the picture's
// size; null when the doubles are the place. A damaged block is no block.
DeepPlaceRef DeepPlaceOfFile(const ImageReader& reader);
