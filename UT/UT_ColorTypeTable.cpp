#include "UT_ColorTypeTable.h"

UT_KeywordTable& UTcolorTypeTable()
{
    // Deliberately never destroyed: exit-time code may still look colour types up.
    static UT_KeywordTable* const theTable = new UT_KeywordTable{
        {2, "RGB"}, {1, "HSV"}, {0, "HSL"}, {3, "XYZ"}, {4, "LAB"}, {5, "TMI"}, {-1, nullptr}};
    return *theTable;
}
