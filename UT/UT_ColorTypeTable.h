/// The colour-type table: the keyword table that turns the colour types' names into their codes
/// and back.
///
///     UTcolorTypeTable().findId("HSV");   // 1
///     UTcolorTypeTable().findName(4);     // "LAB"
///
/// Built from the pairs (2, "RGB"), (1, "HSV"), (0, "HSL"), (3, "XYZ"), (4, "LAB"), (5, "TMI"), in
/// this order, so entries 0-5 carry the codes 2, 1, 0, 3, 4, 5. The library's start-up builds it
/// before main; any code may ask earlier, and it is never destroyed, so lookups made while the
/// process exits still answer.
#pragma once

#include "UT_KeywordTable.h"

/// The process-wide colour-type table, built on the first call.
UT_KeywordTable& UTcolorTypeTable();
