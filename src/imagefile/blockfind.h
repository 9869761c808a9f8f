// The reader's search for the blocks of a later version's record
// (recordblocks.h) that the program asks for by tag: the attribute first,
// then the file's own copy, each tag taken once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recordblocks.h"

struct BlockSearch {
    std::span<const RecordTag> wanted;
    std::vector<FoundBlock> found;
};

// The attribute "Zentolo.TAG" of each wanted tag that has one.
void FindBlockAttributes(HFILE hf, BlockSearch* pSearch);
// The BMP's blocks between its rows (ending at offset at) and its trailer
// (beginning at end). A block whose CRC fails is passed over; a length
// that runs past the trailer ends the search.
void FindBmpBlocks(HFILE hf, uint64_t at, uint64_t end, BlockSearch* pSearch);
// The PNG's chunks of the wanted names, from behind the signature to IEND
// (or the end of the file); one whose CRC fails is passed over.
void FindPngBlocks(HFILE hf, uint64_t cbFile, BlockSearch* pSearch);
