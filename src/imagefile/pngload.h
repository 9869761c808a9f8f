// The PNG side of the picture reader (imageload.cpp).
#pragma once

#include "imagefile.h"

struct BlockSearch;

constexpr BYTE PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Checks an open PNG file (any position) for the reader: the parameter
// chunk unless fParams (the attribute gave them), the header, and every
// row; the search is given the chunks it wants. On LOAD_OK pReader->pPng
// reads the rows from the first.
LONG CheckPngFile(HFILE hf, bool fParams, ImageReader* pReader, BlockSearch* pSearch);
// 3 * cx bytes blue, green, red, then zero padding to R bytes.
BOOL ReadPngRow(PngSource* pPng, BYTE* pbRow);
void FreePngSource(PngSource* pPng);
