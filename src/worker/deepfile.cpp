/*
 * Packs a deep place into one tagged block for a picture's writers, and finds it by the same tag
 * on reading, with the record's doubles as the fallback.
 */
#include "deepfile.h"

#include <memory>

#include "engine/deeplocation.h"

const RecordTag DEEP_BLOCK_TAG{DEEP_LOCATION_TAG[0], DEEP_LOCATION_TAG[1], DEEP_LOCATION_TAG[2], DEEP_LOCATION_TAG[3]};

DeepBlock::DeepBlock(const DeepRegion* pPlace)
{
    if (!pPlace)
        return;
    // Either coordinate over the limit is enough; m_bytes then stays empty, so Blocks() gives
    // none.
    m_fTooDeep = pPlace->re.Bits() > static_cast<mpfr_prec_t>(DEEP_LOCATION_MAX_BITS) ||
                 pPlace->im.Bits() > static_cast<mpfr_prec_t>(DEEP_LOCATION_MAX_BITS);
    if (m_fTooDeep)
        return;
    m_bytes = EncodeDeepLocation(*pPlace);
    for (int i = 0; i < 4; ++i)
        m_block.tag[i] = DEEP_LOCATION_TAG[i];
    // The block points into m_bytes, so this object must outlive the span Blocks() returns.
    m_block.pbData = m_bytes.data();
    m_block.cbData = static_cast<ULONG>(m_bytes.size());
}

DeepPlaceRef DeepPlaceOfFile(const ImageReader& reader)
{
    const Region& r = reader.params.region;
    if (const FoundBlock* pBlock = FindImageBlock(reader, DEEP_BLOCK_TAG)) {
        auto place = std::make_shared<DeepRegion>();
        // A block of another picture's size (a tile's names the whole
        // picture) is not this picture's place.
        if (DeepRegionOfRecord(pBlock->data, r.reLeft, r.reRight, r.imBottom, r.imTop, place.get()) &&
            place->cx == reader.cx && place->cy == reader.cy)
            return place;
    }
    // Reached also when a block was found but refused.
    return PlaceOfDeepDoubles(r, reader.cx, reader.cy);
}

