/*
 * Keeps the sequence of translate, scale and the three axis rotations as a permutation of five
 * slots, held twice: myComponents gives the component in each slot and myPositions the slot of
 * each component. Every change must leave the two as inverses of each other, because the queries
 * read positions while saving writes components. Names are parsed to codes 0 to 5, which index the
 * tables; the queries go the other way and derive a code by comparing positions. The rotations
 * need not lie side by side, but setting a transform order packs them together.
 */
#include "UT_TransformOrder.h"

#include "UT_BraceFormatter.h"

#include <ostream>
#include <utility>

namespace
{
/// Per translate/rotate/scale code: the slot of translate, the slot of scale and the first slot
/// of the rotation block.
constexpr uint8_t theTrsSlots[6][3] = {{0, 4, 1}, {0, 1, 2}, {3, 4, 0},
                                       {4, 3, 0}, {1, 0, 2}, {4, 0, 1}};

/// Per rotation code: the place of X, Y and Z inside the rotation block.
constexpr uint8_t theAxisOffsets[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                          {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};

/// Per rotation code: the rotation components in the sequence they apply.
constexpr uint8_t theAxisSequence[6][3] = {{2, 3, 4}, {2, 4, 3}, {3, 2, 4},
                                           {3, 4, 2}, {4, 2, 3}, {4, 3, 2}};

bool validCode(int code)
{
    return code >= 0 && code < 6;
}

/// Whether the name begins with the three lower-case letters of key, in any case. A name
/// shorter than three characters stops at its terminator, which matches no letter.
bool matchesPrefix(const char* name, const char* key)
{
    for (int i = 0; i < 3; ++i)
    {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != key[i])
            return false;
    }
    return true;
}

// Sets code even on failure, to the fallback, so callers may use it without testing the result.
// Only three characters are compared, so trailing text is ignored.
bool parseName(const char* name, const char* const (&keys)[6], int fallback, int& code)
{
    code = fallback;
    if (!name)
        return false;
    for (int k = 0; k < 6; ++k)
        if (matchesPrefix(name, keys[k]))
        {
            code = k;
            return true;
        }
    return false;
}

int trsCode(const char* name)
{
    int code;
    UT_TransformOrder::parseTrsOrder(name, code);
    return code;
}

int rotationCode(const char* name)
{
    int code;
    UT_TransformOrder::parseRotationOrder(name, code);
    return code;
}
} // namespace

// The five values must be a permutation of 0 to 4, as rebuildPositions uses them unchecked as
// indices.
UT_TransformOrder::UT_TransformOrder(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4)
    : myComponents{c0, c1, c2, c3, c4}, myPositions{}
{
    rebuildPositions();
}

UT_TransformOrder::UT_TransformOrder(int trs, int rotation)
{
    if (!validCode(trs))
        trs = RST;
    if (!validCode(rotation))
        rotation = XYZ;
    // Positions come first and components are their inverse. With trs 3 and rotation 4 the rows
    // are {4, 3, 0} and {1, 2, 0}: Z, X, Y take slots 0 to 2, scale 3 and translate 4.
    const uint8_t* slots = theTrsSlots[trs];
    const uint8_t* offsets = theAxisOffsets[rotation];
    myPositions[TRANSLATE] = slots[0];
    myPositions[SCALE] = slots[1];
    for (int axis = 0; axis < 3; ++axis)
        myPositions[ROTATE_X + axis] = uint16_t(slots[2] + offsets[axis]);
    for (int c = 0; c < 5; ++c)
        myComponents[myPositions[c]] = uint8_t(c);
}

UT_TransformOrder::UT_TransformOrder(const char* trsName, const char* rotationName)
    : UT_TransformOrder(trsCode(trsName), rotationCode(rotationName))
{
}

void UT_TransformOrder::rebuildPositions()
{
    for (int i = 0; i < 5; ++i)
        myPositions[myComponents[i]] = uint16_t(i);
}

void UT_TransformOrder::swapComponents(int a, int b)
{
    // The components must be swapped first, while myPositions still holds the old slots.
    std::swap(myComponents[myPositions[a]], myComponents[myPositions[b]]);
    std::swap(myPositions[a], myPositions[b]);
}

// The rotations count as one block placed at their earliest slot. For the sequence X, translate,
// Y, Z, scale that slot is 0, translate is 1 and scale 4, which gives RTS.
int UT_TransformOrder::trsOrder() const
{
    const int t = myPositions[TRANSLATE], s = myPositions[SCALE];
    int r = myPositions[ROTATE_X];
    if (myPositions[ROTATE_Y] < r)
        r = myPositions[ROTATE_Y];
    if (myPositions[ROTATE_Z] < r)
        r = myPositions[ROTATE_Z];
    if (t < s && t < r)
        return r < s ? TRS : TSR;
    if (s < t && s < r)
        return r < t ? SRT : STR;
    if (r < s && r < t)
        return s < t ? RST : RTS;
    return RST;
}

int UT_TransformOrder::rotationOrder() const
{
    const int x = myPositions[ROTATE_X], y = myPositions[ROTATE_Y], z = myPositions[ROTATE_Z];
    if (x < y && x < z)
        return y < z ? XYZ : XZY;
    if (y < x && y < z)
        return x < z ? YXZ : YZX;
    if (z < x && z < y)
        return x < y ? ZXY : ZYX;
    return XYZ;
}

void UT_TransformOrder::setTrsOrder(int code)
{
    if (!validCode(code))
        return;
    // The rotations in slot order.
    uint8_t block[3];
    // The rotations are copied out before any slot is overwritten, so their relative order
    // survives.
    int n = 0;
    for (int i = 0; i < 5; ++i)
        if (myComponents[i] >= ROTATE_X)
            block[n++] = myComponents[i];
    const uint8_t* slots = theTrsSlots[code];
    myComponents[slots[0]] = TRANSLATE;
    myComponents[slots[1]] = SCALE;
    for (int k = 0; k < 3; ++k)
        myComponents[slots[2] + k] = block[k];
    rebuildPositions();
}

// An unknown or null name still changes the order, to RST, whereas an invalid integer code leaves
// it alone.
bool UT_TransformOrder::setTrsOrder(const char* name)
{
    int code;
    const bool found = parseTrsOrder(name, code);
    setTrsOrder(code);
    return found;
}

// Rearranges the axes among the slots they already hold, so translate and scale stay put. From X,
// Y, Z in slots 1 to 3 to the sequence Z, X, Y: Z swaps with X, giving Z, Y, X, then X swaps with
// Y.
void UT_TransformOrder::setRotationOrder(int code)
{
    if (!validCode(code))
        return;
    const uint8_t* axes = theAxisSequence[code];
    // The first axis to the earliest of the three slots, then the other two in order.
    for (int k = 1; k < 3; ++k)
        if (myPositions[axes[0]] > myPositions[axes[k]])
            swapComponents(axes[0], axes[k]);
    if (myPositions[axes[1]] > myPositions[axes[2]])
        swapComponents(axes[1], axes[2]);
}

bool UT_TransformOrder::setRotationOrder(const char* name)
{
    int code;
    const bool found = parseRotationOrder(name, code);
    setRotationOrder(code);
    return found;
}

// The middle slot stays, and each position p becomes 4 - p, which keeps both arrays inverse. TRS
// with XYZ turns into SRT with ZYX.
void UT_TransformOrder::reverse()
{
    std::swap(myComponents[0], myComponents[4]);
    std::swap(myComponents[1], myComponents[3]);
    for (uint16_t& p : myPositions)
        p = uint16_t(4 - p);
}

bool UT_TransformOrder::parseTrsOrder(const char* name, int& code)
{
    return parseName(name, theTrsParseNames, RST, code);
}

bool UT_TransformOrder::parseRotationOrder(const char* name, int& code)
{
    return parseName(name, theRotationParseNames, XYZ, code);
}

// out[i] is the place in toOrder of the axis at place i of fromOrder; XYZ to ZXY gives {1, 2, 0}.
// Both codes must be 0 to 5, as they index the name table unchecked.
void UT_TransformOrder::axisPermutation(int fromOrder, int toOrder, int out[3])
{
    const char* from = theRotationParseNames[fromOrder];
    const char* to = theRotationParseNames[toOrder];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (to[j] == from[i])
                out[i] = j;
}

int UT_TransformOrder::save(std::ostream& os, bool binary) const
{
    // One byte per code, so the binary form needs no byte order: both modes write the same.
    if (binary)
        os.write(reinterpret_cast<const char*>(myComponents), 5);
    else
        for (uint8_t c : myComponents)
            os << char(c);
    return os.fail() ? -1 : 0;
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_TransformOrder& order)
{
    const UT_FormatArg args[] = {UT_FormatArg(order.trsOrderName()),
                                 UT_FormatArg(order.rotationOrderName())};
    UT_FormatOutput out(buffer, size);
    return UT_BraceFormatter().formatToBuffer(out, "[{} {}]", args);
}
