// The texts a view shows for a load or save result; entry 0 is never shown.
#pragma once

#include "imageformat.h"

constexpr const char* LoadErrorText[] = {
    "",                                          // LOAD_OK
    "Couldn't open image file.",                 // LOAD_CANT_OPEN
    "Couldn't find Zentolo data in file's EAs",  // LOAD_NO_PARAMS
    "Unknown bitmap type.",                      // LOAD_NOT_BMP
    "Can only handle RGB bitmaps.",              // LOAD_NOT_RGB
    "Unsupported bitmap header.",                // LOAD_BAD_HEADER
    "Unsupported image size.",                   // LOAD_BAD_SIZE
    "Image file is incomplete.",                 // LOAD_TRUNCATED
    "Image is too large to show.",               // LOAD_TOO_LARGE
    "",                                          // LOAD_DISCARDED: never shown
    "Zentolo data in the image file is damaged.",  // LOAD_BAD_PARAMS
    "Can only handle 8-bit RGB PNG images without interlacing.",  // LOAD_PNG_NOT_RGB8
    "Image file is damaged or incomplete.",      // LOAD_DAMAGED
    "Image file holds no location Zentolo can show.",  // LOAD_BAD_LOCATION
};
static_assert(sizeof LoadErrorText / sizeof LoadErrorText[0] == LOAD_LAST + 1);

constexpr const char* SaveErrorText[] = {
    "",                             // SAVE_OK
    "Couldn't create image file.",  // SAVE_CANT_CREATE
};
