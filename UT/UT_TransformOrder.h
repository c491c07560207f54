/// UT_TransformOrder: the order in which the five elementary components of a transform apply:
/// translate, scale and the rotations about X, Y and Z.
///
/// Orders are application orders for row vectors: the component in slot 0 acts on a point
/// first, so "trs" translates, then rotates, then scales (the matrix T·R·S). Everything that
/// builds a transform from components, takes one apart or rotates by Euler angles consults it,
/// mostly through its two codes:
///
///     UT_TransformOrder order(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
///     order.components();        // (1, 2, 3, 4, 0): scale, rotate x, y, z, translate
///     order.trsOrder();          // 5 (SRT)
///     order.rotationOrder();     // 0 (XYZ)
///
/// A plain value: five component codes in slot order, then the slot of each code. The
/// constructors from codes and names and the setters keep the three rotations in adjacent
/// slots (the rotation block); the constructor from five codes stores any arrangement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class UT_TransformOrder
{
public:
    /// Component codes.
    enum Component : uint8_t
    {
        TRANSLATE = 0,
        SCALE = 1,
        ROTATE_X = 2,
        ROTATE_Y = 3,
        ROTATE_Z = 4
    };

    /// Translate/rotate/scale order codes, named by the sequence in which the three apply.
    enum TrsOrder : int
    {
        TRS = 0,
        TSR = 1,
        RTS = 2,
        RST = 3,
        STR = 4,
        SRT = 5
    };

    /// Rotation order codes, named by the sequence in which the axes apply.
    enum RotationOrder : int
    {
        XYZ = 0,
        XZY = 1,
        YXZ = 2,
        YZX = 3,
        ZXY = 4,
        ZYX = 5
    };

    /// Names by code (0-5): the names the parsers match, the names shown, and the rotation
    /// letters in upper case.
    static constexpr const char* theTrsParseNames[6] = {"trs", "tsr", "rts", "rst", "str", "srt"};
    static constexpr const char* theTrsDisplayNames[6] = {"Trans Rot Scale", "Trans Scale Rot",
                                                          "Rot Trans Scale", "Rot Scale Trans",
                                                          "Scale Trans Rot", "Scale Rot Trans"};
    static constexpr const char* theRotationParseNames[6] = {"xyz", "xzy", "yxz",
                                                             "yzx", "zxy", "zyx"};
    static constexpr const char* theRotationDisplayNames[6] = {"Rx Ry Rz", "Rx Rz Ry", "Ry Rx Rz",
                                                               "Ry Rz Rx", "Rz Rx Ry", "Rz Ry Rx"};
    static constexpr const char* theRotationLetters[6] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};

    /// The five component codes in slot order, unchecked: they should be a permutation of 0-4.
    UT_TransformOrder(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4);
    /// The arrangement of a translate/rotate/scale code and a rotation code. A rotation code
    /// outside 0-5 counts as XYZ, a translate/rotate/scale code outside 0-5 as RST.
    UT_TransformOrder(int trs, int rotation);
    /// The arrangement of two names, looked up as by `parseTrsOrder` and `parseRotationOrder`:
    /// a null or unknown name gives RST or XYZ.
    UT_TransformOrder(const char* trsName, const char* rotationName);

    /// The component code in slot i (0-4, unchecked).
    uint8_t operator()(int slot) const { return myComponents[slot]; }
    /// The five component codes in slot order.
    const uint8_t* components() const { return myComponents; }
    /// The slot of a component code (0-4, unchecked).
    int position(int component) const { return myPositions[component]; }

    /// The translate/rotate/scale code (0-5) from the relative slots of translate, scale and
    /// the earliest rotation; RST when two of them share a slot.
    int trsOrder() const;
    /// The rotation code (0-5) from the relative slots of the three rotations, adjacent or
    /// not; XYZ when two of them share a slot.
    int rotationOrder() const;
    const char* trsOrderName() const { return theTrsDisplayNames[trsOrder()]; }
    const char* rotationOrderName() const { return theRotationDisplayNames[rotationOrder()]; }

    /// Lays the slots out as the code's arrangement, the rotations keeping their relative
    /// order as the block. A code outside 0-5 changes nothing.
    void setTrsOrder(int code);
    /// `setTrsOrder` of the parsed name and true; RST and false for a null or unknown name.
    bool setTrsOrder(const char* name);
    /// Reorders the rotations among the three slots they hold; translate and scale stay. A
    /// code outside 0-5 changes nothing.
    void setRotationOrder(int code);
    /// `setRotationOrder` of the parsed name and true; XYZ and false for a null or unknown
    /// name.
    bool setRotationOrder(const char* name);

    /// Reverses the sequence of the five slots (the order of the inverse transform).
    void reverse();

    /// Matches the first three characters of the name, in any case, against "trs", "tsr",
    /// "rts", "rst", "str", "srt": true with the index in code; false with code RST for a null
    /// name, a shorter one or no match.
    static bool parseTrsOrder(const char* name, int& code);
    /// The same over "xyz", "xzy", "yxz", "yzx", "zxy", "zyx", with XYZ left on no match.
    static bool parseRotationOrder(const char* name, int& code);

    /// out[i] = the index, within the name of toOrder, of the i-th axis of the name of
    /// fromOrder: from XYZ to ZXY gives (1, 2, 0). Both codes must be 0-5.
    static void axisPermutation(int fromOrder, int toOrder, int out[3]);

    /// Writes the five component codes as five bytes, each code as the character of that
    /// value, in either mode (no digits, separators or newline). 0, or -1 when the stream has
    /// failed afterwards. Nothing reads this form back.
    int save(std::ostream& os, bool binary) const;

private:
    /// positions[components[i]] = i for every slot.
    void rebuildPositions();
    /// Exchanges the slots of two component codes.
    void swapComponents(int a, int b);

    uint8_t myComponents[5];
    uint16_t myPositions[5];
};

/// The "{}" text: "[" display name of the translate/rotate/scale order, a blank, display name
/// of the rotation order "]", for example "[Trans Rot Scale Rx Ry Rz]". Writes at most size
/// characters and returns the number written; a null buffer only counts them.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_TransformOrder& order);
