// Blocks that a later version adds to a picture's record, each under a tag
// of its own, beside today's 48 bytes that stay as they are: in a BMP
// between the last row and the trailer (and again as the attribute
// "Zentolo.TAG"), in a PNG as a chunk named TAG. A file written without
// blocks is byte for byte today's, and today's reader skips every block.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "imageformat.h"
#include "publish.h"

struct RecordBlock {
    char tag[4];  // as a PNG names a private, ancillary chunk: "zmDp"
    const BYTE* pbData;
    ULONG cbData;  // at most RECORD_BLOCK_MAX
};
// An attribute's value is at most this long (a file system may hold less).
constexpr ULONG RECORD_BLOCK_MAX = 0xFFFF;
// The attribute that carries a block: this and its tag.
constexpr const char* RECORD_BLOCK_EA_PREFIX = "Zentolo.";

// Whether a block can be written: four letters lower, lower, upper, any
// (ancillary, private and valid as a PNG chunk's name), not today's
// parameter chunk, and no more than RECORD_BLOCK_MAX bytes.
bool IsRecordBlockValid(const RecordBlock& block);
bool AreRecordBlocksValid(std::span<const RecordBlock> blocks);

// The bytes a BMP holds for the blocks between its last row and its
// trailer: each block's tag, the length of its data (4 bytes, little-
// endian), the data, and the CRC-32 of those three.
std::vector<BYTE> BmpRecordBlocks(std::span<const RecordBlock> blocks);

// The create-time attribute list: today's 82 bytes (BuildCreateEaList)
// without blocks, else with one more attribute for each block.
std::vector<BYTE> BuildCreateEaListWith(const SavedParams& params, std::span<const RecordBlock> blocks);

// The attribute name of a block: "Zentolo." and its tag.
std::string RecordBlockEaName(const RecordBlock& block);

// Creates the hidden file of a picture (publish.h) with the parameter
// attribute and one for each block. A file system that cannot hold the
// blocks' attributes (ext4 keeps all of a file's attributes in one block
// of 4 KB) gets the file without them: the blocks are in the file too, so
// a save never fails for their sake. FALSE when not even that can be
// made.
BOOL CreateHiddenPicture(PCSZ pszBeside, ULONG cbFile, const SavedParams& params, std::span<const RecordBlock> blocks,
                         HiddenFile* pFile);

// A block's tag, as the reader is asked for it.
using RecordTag = std::array<char, 4>;

// A block as a file gave it back: from its attribute, else from the BMP's
// blocks or the PNG's chunks with its CRC checked.
struct FoundBlock {
    RecordTag tag;
    std::vector<BYTE> data;
};
