/*
 * Checks UT_TransformOrder, an arrangement of five components in five slots: 0 is the translation,
 * 1 the scale, and 2 to 4 the rotations about x, y and z. Expected arrangements come either from
 * literal codes or from spelled, which derives them from the parse names without using the class's
 * constructors. consistent checks the link between slots and positions after constructors, setters
 * and reverse. The tests cover orders whose rotations are adjacent, built from two codes or names,
 * and free orders built from five codes, where the rotations may lie apart.
 */
#include <UT/UT_TextBuffer.h>
#include <UT/UT_TransformOrder.h>

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

namespace
{
using Order = UT_TransformOrder;
using Codes = std::array<int, 5>;

Codes componentsOf(const Order& o)
{
    // Reads the slots in sequence, so two orders can be compared by their content whatever
    // constructor or setter made them.
    return {o(0), o(1), o(2), o(3), o(4)};
}

/// Whether the positions are the inverse permutation of the components.
::testing::AssertionResult consistent(const Order& o)
{
    // Goes slot by slot and names the first mismatch, so a failure shows which component has a
    // stale position.
    for (int slot = 0; slot < 5; ++slot)
        if (o.position(o(slot)) != slot)
            return ::testing::AssertionFailure() << "slot " << slot << " holds " << int(o(slot))
                                                 << " whose position is " << o.position(o(slot));
    return ::testing::AssertionSuccess();
}

/// The arrangement spelled by the two names: "trs" with "yzx" is t, y, z, x, s.
Codes spelled(const char* trs, const char* rotation)
{
    // The single letter r expands to three slots and the other letters take one each, which fills
    // all five. For "trs" with "yzx" the result is 0, 3, 4, 2, 1.
    Codes c{};
    int slot = 0;
    for (const char* p = trs; *p; ++p)
    {
        if (*p == 'r')
            for (const char* q = rotation; *q; ++q)
                c[slot++] = 2 + (*q - 'x');
        else
            c[slot++] = *p == 't' ? 0 : 1;
    }
    return c;
}

TEST(UT_TransformOrderTest, CodesBuildTheArrangementTheirNamesSpell)
{
    for (int t = 0; t < 6; ++t)
        for (int r = 0; r < 6; ++r)
        {
            SCOPED_TRACE(std::string(Order::theTrsParseNames[t]) + Order::theRotationParseNames[r]);
            const Order o(t, r);
            EXPECT_EQ(componentsOf(o),
                      spelled(Order::theTrsParseNames[t], Order::theRotationParseNames[r]));
            EXPECT_TRUE(consistent(o));
            // The codes are read back from the arrangement, so the 36 arrangements must be
            // distinct.
            EXPECT_EQ(o.trsOrder(), t);
            EXPECT_EQ(o.rotationOrder(), r);
            EXPECT_STREQ(o.trsOrderName(), Order::theTrsDisplayNames[t]);
            EXPECT_STREQ(o.rotationOrderName(), Order::theRotationDisplayNames[r]);
            // The names give the same value.
            EXPECT_EQ(
                componentsOf(Order(Order::theTrsParseNames[t], Order::theRotationParseNames[r])),
                componentsOf(o));
        }
    // The records of transform parameters start from "srt" with "xyz".
    EXPECT_EQ(componentsOf(Order(Order::SRT, Order::XYZ)), (Codes{1, 2, 3, 4, 0}));
    // Codes outside 0-5 fall back to "rst" and "xyz".
    EXPECT_EQ(componentsOf(Order(Order::TRS, 6)), componentsOf(Order(Order::TRS, Order::XYZ)));
    // Each code falls back by itself: the bad first code becomes "rst" while the valid ZYX is
    // kept.
    EXPECT_EQ(componentsOf(Order(-1, Order::ZYX)), componentsOf(Order(Order::RST, Order::ZYX)));
}

TEST(UT_TransformOrderTest, NamesMatchThreeLettersInAnyCase)
{
    struct Case
    {
        const char* name;
        bool trsFound;
        int trs;
        bool rotationFound;
        int rotation;
    };
    // Every name goes to both parsers. Three letters must match and whatever follows them is
    // ignored, so "SRTxyz" is "srt" and no rotation. On a miss the code is still written, as 3 for
    // the translate/rotate/scale order and 0 for the rotation.
    const Case cases[] = {
        {"trs", true, 0, false, 0}, {"SRTxyz", true, 5, false, 0},
        {"Rst", true, 3, false, 0}, {"sr", false, 3, false, 0},
        {"", false, 3, false, 0},   {"zyx", false, 3, true, 5},
        {"zy", false, 3, false, 0}, {"YZX and more", false, 3, true, 3},
        {"xZy", false, 3, true, 1}, {"trt", false, 3, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts from a value that no parser gives, so a fallback that was not written would be
        // seen.
        int code = -7;
        EXPECT_EQ(Order::parseTrsOrder(c.name, code), c.trsFound);
        EXPECT_EQ(code, c.trs);
        code = -7;
        EXPECT_EQ(Order::parseRotationOrder(c.name, code), c.rotationFound);
        EXPECT_EQ(code, c.rotation);
    }
    int code = -7;
    EXPECT_FALSE(Order::parseTrsOrder(nullptr, code));
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(Order::parseRotationOrder(nullptr, code));
    EXPECT_EQ(code, 0);

    // Null or unknown names fall back to "rst" and "xyz".
    const Order fallback(nullptr, nullptr);
    EXPECT_EQ(componentsOf(fallback), (Codes{2, 3, 4, 1, 0}));
    EXPECT_EQ(fallback.trsOrder(), 3);
    EXPECT_EQ(fallback.rotationOrder(), 0);
    EXPECT_EQ(componentsOf(Order("tr", "zyx")), spelled("rst", "zyx"));
    EXPECT_EQ(componentsOf(Order("TSR", "q")), spelled("tsr", "xyz"));
}

TEST(UT_TransformOrderTest, FreeArrangementsFromFiveCodes)
{
    // The codes are read from the relative slots alone.
    const Order a(2, 0, 3, 1, 4);
    EXPECT_TRUE(consistent(a));
    EXPECT_EQ(a.rotationOrder(), Order::XYZ);
    EXPECT_EQ(a.trsOrder(), Order::RTS);
    const Order b(4, 1, 0, 2, 3);
    EXPECT_EQ(b.rotationOrder(), Order::ZXY);
    EXPECT_EQ(b.trsOrder(), Order::RST);
    const Order c(1, 3, 0, 4, 2);
    EXPECT_EQ(c.rotationOrder(), Order::YZX);
    EXPECT_EQ(c.trsOrder(), Order::SRT);
    // Equal positions (codes not a permutation) give the defaults.
    const Order d(2, 2, 2, 2, 2);
    EXPECT_EQ(d.rotationOrder(), Order::XYZ);
    EXPECT_EQ(d.trsOrder(), Order::RST);
}

TEST(UT_TransformOrderTest, SettersKeepWhatTheyDoNotChange)
{
    for (int t = 0; t < 6; ++t)
        for (int r = 0; r < 6; ++r)
            for (int code = 0; code < 6; ++code)
            {
                SCOPED_TRACE(::testing::Message() << t << " " << r << " " << code);
                Order byTrs(t, r);
                // Changing one code must give the same arrangement as building the order from
                // scratch with that code, for each of the 216 combinations.
                byTrs.setTrsOrder(code);
                EXPECT_EQ(componentsOf(byTrs), componentsOf(Order(code, r)));
                EXPECT_TRUE(consistent(byTrs));
                Order byRotation(t, r);
                byRotation.setRotationOrder(code);
                EXPECT_EQ(componentsOf(byRotation), componentsOf(Order(t, code)));
                EXPECT_TRUE(consistent(byRotation));
            }

    // Rotations that are not adjacent are reordered among the slots they hold.
    Order spread(2, 0, 4, 1, 3);
    spread.setRotationOrder(Order::ZYX);
    EXPECT_EQ(componentsOf(spread), (Codes{4, 0, 3, 1, 2}));
    EXPECT_TRUE(consistent(spread));
    spread.setRotationOrder(Order::YXZ);
    EXPECT_EQ(componentsOf(spread), (Codes{3, 0, 2, 1, 4}));
    // setTrsOrder gathers them into the block in their slot order.
    spread.setTrsOrder(Order::TRS);
    // The rotations stood as y, x, z and keep that sequence when they are moved together between t
    // and s.
    EXPECT_EQ(componentsOf(spread), (Codes{0, 3, 2, 4, 1}));

    // Codes outside 0-5 change nothing; unknown names fall back and report it.
    Order o(Order::TRS, Order::ZYX);
    // A setter ignores a bad code, while the constructor replaces it by a default. A bad name is
    // different again: the setter returns false and still writes the default, but leaves the other
    // of the two orders as it was.
    o.setTrsOrder(6);
    o.setRotationOrder(-1);
    EXPECT_EQ(componentsOf(o), componentsOf(Order(Order::TRS, Order::ZYX)));
    EXPECT_TRUE(o.setTrsOrder("STRange"));
    EXPECT_EQ(componentsOf(o), componentsOf(Order(Order::STR, Order::ZYX)));
    EXPECT_FALSE(o.setTrsOrder("none"));
    EXPECT_EQ(componentsOf(o), componentsOf(Order(Order::RST, Order::ZYX)));
    EXPECT_FALSE(o.setTrsOrder(nullptr));
    EXPECT_EQ(o.trsOrder(), Order::RST);
    EXPECT_TRUE(o.setRotationOrder("yxz"));
    EXPECT_EQ(o.rotationOrder(), Order::YXZ);
    EXPECT_FALSE(o.setRotationOrder("xy"));
    EXPECT_EQ(componentsOf(o), componentsOf(Order(Order::RST, Order::XYZ)));
}

TEST(UT_TransformOrderTest, ReverseGivesTheInverseOrder)
{
    Order o(Order::TRS, Order::XYZ);
    // Undoing a transform takes its steps from last to first, so t, x, y, z, s becomes s, z, y, x,
    // t. Both codes change together.
    o.reverse();
    EXPECT_EQ(componentsOf(o), componentsOf(Order(Order::SRT, Order::ZYX)));
    EXPECT_TRUE(consistent(o));
    o.reverse();
    EXPECT_EQ(componentsOf(o), componentsOf(Order(Order::TRS, Order::XYZ)));

    Order spread(2, 0, 4, 1, 3);
    spread.reverse();
    EXPECT_EQ(componentsOf(spread), (Codes{3, 1, 4, 0, 2}));
    EXPECT_TRUE(consistent(spread));
}

TEST(UT_TransformOrderTest, AxisPermutation)
{
    int out[3] = {-1, -1, -1};
    Order::axisPermutation(Order::XYZ, Order::ZXY, out);
    // out[i] is the place in the second order of the axis at place i in the first: x, y and z
    // stand at 1, 2 and 0 in "zxy". Codes serves here only to compare arrays, with the last two
    // entries as filler.
    EXPECT_EQ((Codes{out[0], out[1], out[2], 0, 0}), (Codes{1, 2, 0, 0, 0}));
    for (int from = 0; from < 6; ++from)
        for (int to = 0; to < 6; ++to)
        {
            // Checks the meaning for all 36 pairs: looking up out[i] in the target name must give
            // back the source letter.
            Order::axisPermutation(from, to, out);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Order::theRotationParseNames[to][out[i]],
                          Order::theRotationParseNames[from][i]);
        }
}

TEST(UT_TransformOrderTest, TextAndStreamForms)
{
    UT_TextBuffer text;
    text.appendFormatted("{}|{}", Order(Order::TRS, Order::XYZ), Order(Order::SRT, Order::ZYX));
    EXPECT_STREQ(text.c_str(), "[Trans Rot Scale Rx Ry Rz]|[Scale Rot Trans Rz Ry Rx]");
    char cut[8];
    // A short buffer is filled to its last byte and gets no terminator, and the result is the
    // number of characters written, so the string below is built with an explicit length. With no
    // buffer the call returns the full length of 26.
    EXPECT_EQ(UTbraceFormatValue(cut, sizeof cut, Order(0, 0)), 8u);
    EXPECT_EQ(std::string(cut, 8), "[Trans R");
    EXPECT_EQ(UTbraceFormatValue(nullptr, ~size_t(0), Order(0, 0)), 26u);

    // The same five raw bytes in either mode.
    const Order o(Order::SRT, Order::YZX);
    for (bool binary : {true, false})
    {
        std::ostringstream os;
        EXPECT_EQ(o.save(os, binary), 0);
        // The length is given because the last component, the translation, is a zero byte that
        // would otherwise end the string after four.
        EXPECT_EQ(os.str(), std::string("\x01\x03\x04\x02\x00", 5));
    }
    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    EXPECT_EQ(o.save(failed, true), -1);
    EXPECT_EQ(o.save(failed, false), -1);
}
} // namespace
