#pragma once
// The report definition table's layout: 75 fields in a fixed order and width,
// one record per object (header, band, line, box, field). Positions and sizes
// are in 1/10000 inch.

#include "tables/field_def.h"

namespace report {

// OBJTYPE values.
enum FrxObjType { frx_header = 1, frx_line = 6, frx_box = 7, frx_field = 8, frx_band = 9, frx_picture = 17 };
// A picture record: where its picture comes from (OFFSET) and how it fills
// its frame (GENERAL).
enum FrxPictureSource { picture_file = 0, picture_field = 1, picture_expression = 2 };
enum FrxPictureStretch { picture_clip = 0, picture_keep_shape = 1, picture_fill = 2 };
// OBJCODE of band records.
enum FrxBand { band_title = 0, band_page_header = 1, band_detail = 4, band_page_footer = 7, band_summary = 8 };
constexpr int frx_header_objcode = 53;
constexpr int frx_box_objcode = 4;

// The 75 fields in their order, for creating a definition table.
const tables::FieldList& frx_fields();

}  // namespace report
