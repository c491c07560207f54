// Tests of a colour's outside forms (text, streams, JSON), of the named colours behind one-word
// texts, and of the colour schemes with the ramps built from them.

#include <UT/UT_Color.h>
#include <UT/UT_IStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriterTargets.h>
#include <UT/UT_SplineRamp.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"
#include "../system/ChildRun.h"
#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// With a tolerance of 0 the components must compare equal, which still lets -0.0 pass for 0. The
// checks do not stop the test, so a wrong type and every wrong component are reported together,
// each with the text in what.
void expectColor(const UT_Color& c, int type, float c1, float c2, float c3, const std::string& what,
                 float tolerance = 0)
{
    EXPECT_EQ(c.getType(), type) << what;
    const float want[3] = {c1, c2, c3};
    for (int i = 0; i < 3; ++i)
    {
        if (tolerance == 0)
            EXPECT_EQ(c.getValue(i), want[i]) << what << " component " << i;
        else
            EXPECT_NEAR(c.getValue(i), want[i], tolerance) << what << " component " << i;
    }
}

/// A parser over its own copy of the bytes.
struct JSONDoc
{
    // The stream is built from the pointer and length of the member text, not of the argument,
    // which has been moved from by then. The same constructor serves JSON text and binary JSON.
    explicit JSONDoc(std::string bytes)
        : text(std::move(bytes)), in(text.data(), int64_t(text.size()), false)
    {
        parser.setStream(&in);
    }
    // One recorded message per line; an empty result means that the parser recorded none, which
    // several tests check for.
    std::string errors() const
    {
        std::string out;
        for (const UT_StringHolder& e : parser.errors())
            out += std::string(e.c_str()) + "\n";
        return out;
    }
    // Has to stay declared before the stream: members are initialised in declaration order, and
    // the stream's initialiser reads this string's data and size.
    std::string text;
    UT_IStream in;
    UT_JSONParser parser;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

// --- Text ------------------------------------------------------------------------------------------

TEST(UT_ColorForms, SetFromText)
{
    // The starting components of every case. No text below sets HSV 7 8 9, so finding that colour
    // afterwards shows that nothing was written.
    const float sentinel[3] = {7, 8, 9};
    struct Case
    {
        const char* text;
        int type; // -1: unchanged
        float c1, c2, c3;
    };
    // The word count decides the form. Three words are RGB components; with four or more, the
    // first names the type in any letter case, and a name other than hsv, hsl, xyz or lab leaves
    // the numbers as RGB. Two words or none change nothing. A # takes two hex digits per
    // component, so 80 is 128 / 255, and a % takes three decimal digits, so 255128000 splits into
    // 255, 128 and 0.
    const Case cases[] = {
        {"#FF8000", UT_ColorType::RGB, 1, float(128 / 255.0), 0},
        {"#ff8000", UT_ColorType::RGB, 1, float(128 / 255.0), 0},
        {"%255128000", UT_ColorType::RGB, 1, float(128 / 255.0), 0},
        // Digits that do not scan give 0 for their components.
        {"#FF", UT_ColorType::RGB, 1, 0, 0},
        {"#", UT_ColorType::RGB, 0, 0, 0},
        {"%zz", UT_ColorType::RGB, 0, 0, 0},
        {"0.5 0.25 1", UT_ColorType::RGB, 0.5f, 0.25f, 1},
        {"  0.5\t0.25   1 ", UT_ColorType::RGB, 0.5f, 0.25f, 1},
        {"'0.5' \"0.25\" 1", UT_ColorType::RGB, 0.5f, 0.25f, 1},
        {"x 2 y", UT_ColorType::RGB, 0, 2, 0},
        {"hsv 120 1 1", UT_ColorType::HSV, 120, 1, 1},
        {"HSV 120 1 1", UT_ColorType::HSV, 120, 1, 1},
        {"Hsl 1 2 3", UT_ColorType::HSL, 1, 2, 3},
        {"xyz 1 2 3", UT_ColorType::XYZ, 1, 2, 3},
        {"LaB 50 0 0", UT_ColorType::LAB, 50, 0, 0},
        {"rgb 1 2 3", UT_ColorType::RGB, 1, 2, 3},
        {"tmi 1 2 3", UT_ColorType::RGB, 1, 2, 3},
        {"cmy 1 2 3", UT_ColorType::RGB, 1, 2, 3},
        // More than four words: the first four count.
        {"hsv 1 2 3 4 5", UT_ColorType::HSV, 1, 2, 3},
        {"0.5 0.25", -1, 0, 0, 0},
        {"", -1, 0, 0, 0},
        {"   ", -1, 0, 0, 0},
    };
    for (const Case& k : cases)
    {
        // A new colour for each case, so that one text's result cannot pass for the next one's.
        UT_Color c(UT_ColorType::HSV, sentinel[0], sentinel[1], sentinel[2]);
        c.setFromText(k.text);
        if (k.type < 0)
            expectColor(c, UT_ColorType::HSV, 7, 8, 9, k.text);
        else
            expectColor(c, k.type, k.c1, k.c2, k.c3, k.text);
    }
    // A null text acts like an empty one on an existing colour; the constructor has no earlier
    // value to keep and gives RGB black.
    UT_Color c(UT_ColorType::HSV, 7, 8, 9);
    c.setFromText(nullptr);
    expectColor(c, UT_ColorType::HSV, 7, 8, 9, "null");
    expectColor(UT_Color("hsv 30 1 0.5"), UT_ColorType::HSV, 30, 1, 0.5f, "constructor");
    expectColor(UT_Color(static_cast<const char*>(nullptr)), UT_ColorType::RGB, 0, 0, 0, "null constructor");
}

// Covers the brace-format text through each way in: appending to a text buffer, the value
// formatter with a large enough buffer, the same formatter with no buffer, and a buffer that is
// too short.
TEST(UT_ColorForms, BraceFormatText)
{
    UT_TextBuffer text;
    const UT_Color c(UT_ColorType::HSV, 120, 0.5, 0.25);
    text.appendFormatted("[{}]", c);
    EXPECT_STREQ(text.c_str(), "[HSV: 120, 0.5, 0.25]");
    char buffer[64];
    // The components are written as doubles (eight digits), not as floats (six).
    const UT_Color third(UT_ColorType::RGB, 1 / 3.0, 1, 0);
    // The string is built from the returned length, so the check does not depend on a terminating
    // zero in the buffer.
    const uint64_t n = UTbraceFormatValue(buffer, sizeof(buffer), third);
    EXPECT_EQ(std::string(buffer, n), "RGB: 0.33333334, 1, 0");
    // With no buffer at all the call still returns the full length, so a caller can measure first
    // and write afterwards.
    EXPECT_EQ(UTbraceFormatValue(nullptr, 0, third), n);
    // A short buffer takes what fits.
    EXPECT_EQ(UTformat(buffer, 4, c), 4u);
    // All four bytes hold text, which leaves no room for a terminator; the length has to be given
    // here.
    EXPECT_EQ(std::string(buffer, 4), "HSV:");
}

// --- Streams ---------------------------------------------------------------------------------------

TEST(UT_ColorForms, TextStreamForm)
{
    // 1234567 has seven digits and the stream writes six, so it comes out as 1.23457e+06: the text
    // form can lose precision. save and the shift operator write the tag and end with a blank and
    // a newline, while print writes only the type and the components.
    const UT_Color xyz(UT_ColorType::XYZ, 0.25, -1.5, 1234567);
    std::ostringstream os;
    EXPECT_EQ(xyz.save(os, false), 0);
    EXPECT_EQ(os.str(), "UT_Color XYZ 0.25 -1.5 1.23457e+06 \n");
    std::ostringstream printed, shifted;
    xyz.print(printed);
    EXPECT_EQ(printed.str(), "XYZ 0.25 -1.5 1.23457e+06");
    shifted << UT_Color(UT_ColorType::TMI, 1, 2, 3);
    EXPECT_EQ(shifted.str(), "UT_Color TMI 1 2 3 \n");

    // Round trips, two colours in a row, for each type (the components fit six digits).
    for (int type = 0; type <= 5; ++type)
    {
        // 0.5, -2, 360 and the small integers are exact in float and short in decimal, which is
        // what allows a bytewise comparison after a trip through text.
        const UT_Color a(type, 0.5, -2, 360), b(type, 1, 2, 3);
        std::ostringstream two;
        a.save(two, false);
        b.save(two, false);
        const std::string text = two.str();
        UT_IStream in(text.data(), int64_t(text.size()), false);
        UT_Color ra, rb;
        // The second load starts where the first one stopped, so it works only if a load takes its
        // own colour and nothing of the next.
        ASSERT_TRUE(ra.load(in)) << text;
        ASSERT_TRUE(rb.load(in)) << text;
        EXPECT_EQ(std::memcmp(&ra, &a, sizeof(a)), 0) << text;
        EXPECT_EQ(std::memcmp(&rb, &b, sizeof(b)), 0) << text;
    }

    struct Case
    {
        const char* text;
        bool ok;
        bool failed; // the stream is marked failed
    };
    // Two kinds of failure are told apart. A missing or wrong tag marks the stream failed; a type
    // name that is not accepted, or a missing component, only makes load return false. Unlike in
    // setFromText, the type name must be in capitals, and CMY is refused. White space of any kind
    // may stand before the tag and between the words.
    const Case cases[] = {
        {" \t\n\r\v\fUT_Color HSL 1 2 3", true, false},
        {"UT_Color\nRGB\n1\n2\n3", true, false},
        {"UT_Color CMY 1 2 3", false, false},
        {"UT_Color rgb 1 2 3", false, false},
        {"UT_ColorX RGB 1 2 3", false, true},
        {"UT_Colour RGB 1 2 3", false, true},
        {"XYZ 1 2 3", false, true},
        {"UT_Color RGB 1 2", false, false},
        {"UT_Color RGB 1 x 3", true, false}, // the stream reads a word that is no number as 0
        {"UT_Color", false, false},
        {"", false, true},
    };
    for (const Case& k : cases)
    {
        UT_IStream in(k.text, int64_t(std::strlen(k.text)), false);
        UT_Color c;
        EXPECT_EQ(c.load(in), k.ok) << k.text;
        EXPECT_EQ(in.isFailed(), k.failed) << k.text;
    }
    // A stream already failed reads nothing.
    const char* good = "UT_Color RGB 1 2 3";
    UT_IStream in(good, int64_t(std::strlen(good)), false);
    // The text itself is good, so the false result and the untouched colour can come only from the
    // failed mark.
    in.setFailed();
    UT_Color c(UT_ColorType::HSV, 7, 8, 9);
    EXPECT_FALSE(c.load(in));
    expectColor(c, UT_ColorType::HSV, 7, 8, 9, "failed stream");
    // A failed load keeps what it read before the failure.
    const char* partial = "UT_Color LAB 50";
    // The colour enters this load as HSV 7 8 9 and leaves it as LAB with 50 in front, although
    // load returns false. A caller that needs the old colour after a failure has to keep a copy.
    UT_IStream pin(partial, int64_t(std::strlen(partial)), false);
    EXPECT_FALSE(c.load(pin));
    EXPECT_EQ(c.getType(), UT_ColorType::LAB);
    EXPECT_EQ(c.getValue(0), 50);
}

// Pins the binary layout: the eight tag characters, then the type as a big-endian 32-bit integer,
// then three big-endian floats. That is 8 + 4 + 12 = 24 bytes.
TEST(UT_ColorForms, BinaryStreamForm)
{
    // -0.1 and 1e-30 have no exact float, so they would show a detour through rounded text or a
    // wrong byte order.
    const UT_Color lab(UT_ColorType::LAB, 50, -0.1, 1e-30);
    std::ostringstream os;
    EXPECT_EQ(lab.save(os, true), 0);
    const std::string bytes = os.str();
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "UT_Color");
    // An independent reader checks the byte order, which a save and load by the same code could
    // get wrong in the same way. Without Python this step is left out and the rest still runs.
    if (oracle::pythonHas({"struct"}))
    {
        const oracle::Result r = oracle::runPython(
            "import struct, sys\n"
            "d = sys.stdin.buffer.read()\n"
            "t, a, b, c = struct.unpack('>i3f', d[8:])\n"
            "print(t, repr(a), repr(b), repr(c))\n",
            bytes);
        ASSERT_TRUE(r.exited()) << r.output;
        // Python prints the floats widened to double, hence -0.10000000149011612 for -0.1f.
        EXPECT_EQ(r.output, "4 50.0 " + std::string("-0.10000000149011612 1.0000000031710769e-30\n"));
    }
    UT_IStream in(bytes.data(), int64_t(bytes.size()), true);
    UT_Color back;
    ASSERT_TRUE(back.load(in));
    // Comparing the bytes of the whole object requires the type and all the components to come
    // back bit for bit.
    EXPECT_EQ(std::memcmp(&back, &lab, sizeof(lab)), 0);

    // Any int32 is taken as type; such a colour reads out as it is.
    std::string odd = bytes;
    // Byte 8 is the first after the tag and so the highest byte of the type: 00 00 00 04 becomes
    // 7f 00 00 04, or 0x7f000004.
    odd[8] = '\x7f';
    UT_IStream oddIn(odd.data(), int64_t(odd.size()), true);
    ASSERT_TRUE(back.load(oddIn));
    EXPECT_EQ(back.getType(), 0x7f000004);
    float r, g, b;
    // With a type outside the known ones the components are handed out unconverted, so red is the
    // stored 50.
    back.getRGB(r, g, b);
    EXPECT_EQ(r, 50.0f);

    // A wrong tag and every cut fail.
    std::string wrong = bytes;
    wrong[0] = 'u';
    UT_IStream wrongIn(wrong.data(), int64_t(wrong.size()), true);
    EXPECT_FALSE(back.load(wrongIn));
    // The cuts fall before and inside the tag (0, 7), right after it (8), inside the type (11),
    // before the first float (12) and one byte short of the end (23).
    for (size_t cut : {0, 7, 8, 11, 12, 23})
    {
        UT_IStream cutIn(bytes.data(), int64_t(cut), true);
        EXPECT_FALSE(back.load(cutIn)) << cut;
    }

    // A stream that fails reports it.
    std::ostringstream bad;
    // The stream is bad before anything is written; save returns -1 then, in either form, and 0
    // when it succeeds.
    bad.setstate(std::ios_base::badbit);
    EXPECT_EQ(lab.save(bad, true), -1);
    EXPECT_EQ(lab.save(bad, false), -1);
}

// --- JSON ------------------------------------------------------------------------------------------

TEST(UT_ColorForms, JSONWriteAndRoundTrip)
{
    // 0.1 is held as a float and written with nine digits, 0.100000001, which are enough to read
    // the same float back.
    const UT_Color hsv(UT_ColorType::HSV, 30, 1, 0.1);
    UT_TextBuffer text;
    {
        // The inner block ends the writer's life before the buffer is read, so whatever it does at
        // its end has been done.
        ut_JSONWriterWorkBuffer w(text);
        ASSERT_TRUE(hsv.save(w));
    }
    const std::string json(text.c_str(), text.length());
    if (oracle::pythonHas({"json"}))
    {
        const oracle::Result r = oracle::runPython(
            "import json, sys\n"
            "d = json.load(sys.stdin)\n"
            "print(list(d.keys()), d['type'], d['data'])\n",
            json);
        ASSERT_TRUE(r.exited()) << json << "\n" << r.output;
        // The order of the keys is part of the check, and whole components appear without a
        // decimal point.
        EXPECT_EQ(r.output, "['type', 'data'] HSV [30, 1, 0.100000001]\n") << json;
    }
    for (bool binary : {false, true})
    {
        UT_TextBuffer out;
        {
            ut_JSONWriterWorkBuffer w(out);
            ASSERT_TRUE(w.setBinary(binary));
            ASSERT_TRUE(hsv.save(w));
        }
        // The length is passed on because binary output may contain zero bytes, at which a plain C
        // string would end. Nothing tells the parser which of the two forms it gets.
        JSONDoc d(std::string(out.c_str(), out.length()));
        UT_Color back;
        ASSERT_TRUE(back.load(d.parser)) << d.errors();
        EXPECT_EQ(std::memcmp(&back, &hsv, sizeof(hsv)), 0) << binary;
        EXPECT_EQ(d.errors(), "");
    }

    // The node form holds the same map.
    UT_JSONNode node(int64_t(5));
    // The node starts out as the integer 5, so the save has to replace its value with a map, not
    // add to one.
    ASSERT_TRUE(hsv.save(node));
    ASSERT_NE(node.asMap(), nullptr);
    UT_StringHolder type;
    ASSERT_TRUE(node.asMap()->getString(UT_StringHolder("type"), type));
    EXPECT_STREQ(type.c_str(), "HSV");
    UT_Array<double> data;
    ASSERT_TRUE(node.asMap()->getFloat64Array(UT_StringHolder("data"), data));
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data[0], 30.0);
    // The node's number is the float widened to double; a comparison with the double 0.1 would
    // fail.
    EXPECT_EQ(data[2], double(0.1f));
}

// Loading forgives much. Keys match in any letter case and order, the last of a repeated key wins,
// unknown keys are skipped with a message, and a value that is no map leaves the colour alone but
// still returns true. Only a type that is no string and a data element that is no number make load
// return false.
TEST(UT_ColorForms, JSONLoadIsLenient)
{
    struct Case
    {
        const char* json;
        bool ok;
        int type;
        float c1, c2, c3;
        const char* message; // "" for none
    };
    // Every colour starts as RGB (7, 8, 9).
    const Case cases[] = {
        {R"({"type": "hsv", "data": [30, 1, 0.5]})", true, UT_ColorType::HSV, 30, 1, 0.5f, ""},
        {R"({"TYPE": "lab", "Data": [50, 0, 0]})", true, UT_ColorType::LAB, 50, 0, 0, ""},
        {R"({"data": [1, 2, 3], "type": "XYZ"})", true, UT_ColorType::XYZ, 1, 2, 3, ""},
        {R"({"type": "cmyk"})", true, UT_ColorType::RGB, 7, 8, 9, ""},
        {R"({"type": "hsv", "type": "lab", "data": [1, 1, 1], "data": [4, 5, 6]})", true,
         UT_ColorType::LAB, 4, 5, 6, ""},
        {R"({"data": [1, 2, 3, 4, 5]})", true, UT_ColorType::RGB, 1, 2, 3,
         "Too many values found for color data"},
        {R"({"data": [1]})", true, UT_ColorType::RGB, 1, 8, 9, "Too few values found for color data"},
        {R"({"data": []})", true, UT_ColorType::RGB, 7, 8, 9, "Too few values found for color data"},
        {R"({"color": 1, "type": "hsv"})", true, UT_ColorType::HSV, 7, 8, 9,
         "Unknown token 'color' for color"},
        {R"({"extra": {"a": [1, {"b": 2}]}, "data": [1, 2, 3]})", true, UT_ColorType::RGB, 1, 2, 3,
         "Unknown token 'extra' for color"},
        {R"({})", true, UT_ColorType::RGB, 7, 8, 9, ""},
        {R"([1, 2, 3])", true, UT_ColorType::RGB, 7, 8, 9, "Expected map object"},
        {R"(5)", true, UT_ColorType::RGB, 7, 8, 9, "Expected map object"},
        {R"({"type": 5})", false, UT_ColorType::RGB, 7, 8, 9, ""},
        {R"({"data": [1, "x", 3]})", false, UT_ColorType::RGB, 1, 8, 9, ""},
        // A "data" that is no array is skipped, and the keys after it are read.
        {R"({"data": 5, "type": "hsl"})", true, UT_ColorType::HSL, 7, 8, 9, "Expected array object"},
    };
    // A data array is stored as it is read: [1] replaces the first component and leaves 8 and 9,
    // and [1, "x", 3] keeps the 1 although the load fails.
    for (const Case& k : cases)
    {
        JSONDoc d(k.json);
        UT_Color c(UT_ColorType::RGB, 7, 8, 9);
        EXPECT_EQ(c.load(d.parser), k.ok) << k.json << "\n" << d.errors();
        expectColor(c, k.type, k.c1, k.c2, k.c3, k.json);
        // A message is looked for as part of the recorded errors. Without one, a successful load
        // must have recorded nothing; for a failed load the errors are left unchecked.
        if (*k.message)
        {
            EXPECT_TRUE(contains(d.errors(), k.message)) << k.json << "\n" << d.errors();
        }
        else if (k.ok)
        {
            EXPECT_EQ(d.errors(), "") << k.json;
        }
    }
    // "Too many" is recorded once however many extra numbers follow.
    JSONDoc d(R"({"data": [1, 2, 3, 4, 5, 6]})");
    UT_Color c;
    EXPECT_TRUE(c.load(d.parser));
    // The numbers 4, 5 and 6 are all surplus, yet they leave a single error.
    EXPECT_EQ(d.parser.errors().size(), 1);
    // The map is read whole: the parser is done with the value.
    EXPECT_EQ(d.parser.state(), UT_JSON_STATE_DONE);
}

// --- Named colours ---------------------------------------------------------------------------------

TEST(UT_ColorForms, OneWordTextsUseTheNamedColourFile)
{
    // The lookups run in child processes because the list of names, once built, stays for the life
    // of a process: each child starts without one and with its own search path.
    TestFolder folder;
    folder.makeFolder("empty");
    const std::string file = folder.path("rgb.txt");
    // The system's own colour file would be found by the very first lookup, and the "no file yet"
    // state could not be reached.
    const bool fallback = access("/usr/lib/X11/rgb.txt", R_OK) == 0;

    // No colour file: one-word texts leave the colour alone until one appears, and then the
    // list stays, even when the file goes away again.
    const ChildResult run = runChild(
        QUILLON_PROG_COLOR_TEXT,
        {"red", "@write:" + file, "red", "Red", "darkgreen", "dark green", "\"dark green\"", " red"},
        {"QUILLON_PATH=" + folder.path("empty") + ";" + folder.root()});
    // Checked ahead of the skip, so the child has to end well even on machines where its output
    // cannot be compared. The skip leaves the whole test, the two later children included.
    ASSERT_TRUE(run.exited(0)) << run.describe();
    if (fallback)
        GTEST_SKIP() << "/usr/lib/X11/rgb.txt exists: the first lookup finds it";
    // One line for each text, none for the @write step, and a last one from the exit of the
    // program. Once a list exists, a one-word text that is not in it gives black, while a text of
    // two words still leaves HSV 7 8 9 alone.
    EXPECT_EQ(run.output, "HSV 7 8 9\n"               // no file yet
                          "RGB 1 0 0\n"               // red
                          "RGB 0 0 0\n"               // names are matched exactly
                          "RGB 0 0.392157 0\n"        // the file's "dark green" is stored joined
                          "HSV 7 8 9\n"               // two words: unchanged
                          "RGB 0 0 0\n"               // one quoted word, looked up as typed
                          "RGB 0 0 0\n"               // the whole text, spaces and all
                          "exit LAB RGB 1 0 0\n");    // lookups at exit
    unlink(file.c_str());

    // Lookups from many threads at once build the list once and agree.
    folder.writeFile("rgb.txt", "255 128 0 orange\n");
    // Orange is 255 128 0 in the file, and 128 / 255 prints as 0.501961. The unknown name after it
    // gives black because the list exists by then.
    const ChildResult threads =
        runChild(QUILLON_PROG_COLOR_TEXT, {"@threads:orange", "nosuchname"},
                 {"QUILLON_PATH=" + folder.root()});
    ASSERT_TRUE(threads.exited(0)) << threads.describe();
    EXPECT_EQ(threads.output, "RGB 1 0.501961 0\nRGB 0 0 0\nexit LAB RGB 0 0 0\n");

    // A colour file without a colour still makes the list, which then stays empty: names give
    // black instead of leaving the colour alone.
    folder.writeFile("empty/rgb.txt", "this is no colour line\n");
    // The path names only the folder with the useless file, so the orange list in the folder above
    // it is not found.
    const ChildResult empty =
        runChild(QUILLON_PROG_COLOR_TEXT, {"red"}, {"QUILLON_PATH=" + folder.path("empty")});
    ASSERT_TRUE(empty.exited(0)) << empty.describe();
    EXPECT_EQ(empty.output, "RGB 0 0 0\nexit LAB RGB 0 0 0\n");
}

// --- Schemes and ramps -----------------------------------------------------------------------------

TEST(UT_ColorForms, SchemeColours)
{
    // Takes the schemes at points inside and outside 0 to 1; the five known ones clamp x to that
    // range.
    struct Case
    {
        int scheme;
        double x;
        float r, g, b;
    };
    // Blackbody is three clamped slopes, 3x, 3x - 1 and 3x - 2: at 0.5 they give 1, 0.5 and 0.
    // Two-Tone is (0, 1 - 2x, 1) below the middle and (1, 2x - 1, 0) above it, with (1, 0, 1) at
    // exactly 0.5. The unknown codes 9 and -1 return x in all channels without clamping.
    const Case cases[] = {
        {UT_ColorScheme::WHITE_TO_RED, 0.25, 1, 0.75f, 0.75f},
        {UT_ColorScheme::WHITE_TO_RED, -1, 1, 1, 1},
        {UT_ColorScheme::GRAYSCALE, 0.3, 0.3f, 0.3f, 0.3f},
        {UT_ColorScheme::GRAYSCALE, 2, 1, 1, 1},
        {UT_ColorScheme::BLACKBODY, 0.5, 1, 0.5f, 0},
        {UT_ColorScheme::BLACKBODY, 0.2, 0.6f, 0, 0},
        {UT_ColorScheme::BLACKBODY, 0.9, 1, 1, float(3 * 0.9 - 2)},
        {UT_ColorScheme::BLACKBODY, -5, 0, 0, 0},
        {UT_ColorScheme::TWO_TONE, 0.5, 1, 0, 1},
        {UT_ColorScheme::TWO_TONE, 0.25, 0, 0.5f, 1},
        {UT_ColorScheme::TWO_TONE, -1, 0, 1, 1},
        {UT_ColorScheme::TWO_TONE, 0.75, 1, 0.5f, 0},
        {UT_ColorScheme::TWO_TONE, 3, 1, 1, 0},
        {9, 1.5, 1.5f, 1.5f, 1.5f},
        {-1, -0.5, -0.5f, -0.5f, -0.5f},
        {UT_ColorScheme::INFRA_RED, 1, 1, 0, 0},
        {UT_ColorScheme::INFRA_RED, 7, 1, 0, 0},
    };
    for (const Case& k : cases)
    {
        // No scheme here yields -9, so a channel that the call left unwritten would show.
        float r = -9, g = -9, b = -9;
        UT_Color::schemeColor(k.scheme, k.x, r, g, b);
        EXPECT_FLOAT_EQ(r, k.r) << k.scheme << " at " << k.x;
        EXPECT_FLOAT_EQ(g, k.g) << k.scheme << " at " << k.x;
        EXPECT_FLOAT_EQ(b, k.b) << k.scheme << " at " << k.x;
    }
    // Infra-Red starts at blue-violet, hue 252, and runs down the hues.
    float r, g, b;
    // The hue falls evenly from 252 at x = 0 through 126 at 0.5 to 0, pure red, at 1. It is read
    // back through getHSV, hence the small tolerance.
    UT_Color::schemeColor(UT_ColorScheme::INFRA_RED, 0, r, g, b);
    UT_Color start(UT_ColorType::RGB, r, g, b);
    float h, s, v;
    start.getHSV(h, s, v);
    EXPECT_NEAR(h, 252, 1e-3);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(v, 1);
    UT_Color::schemeColor(UT_ColorScheme::INFRA_RED, 0.5, r, g, b);
    UT_Color(UT_ColorType::RGB, r, g, b).getHSV(h, s, v);
    EXPECT_NEAR(h, 126, 1e-3);

    const char* names[] = {"Infra-Red", "White to Red", "Grayscale", "Blackbody", "Two-Tone",
                           "Infra-Red", "Infra-Red"};
    // The codes 7 and -1 belong to no scheme and get the name of scheme 0, although schemeColor
    // does not give them its colours.
    const int codes[] = {0, 1, 2, 3, 4, 7, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(UT_Color::schemeName(codes[i]), names[i]) << codes[i];
}

// Compares whole ramps as text, so that the number of keys, their order, positions, colours, alpha
// and basis are all checked at once.
TEST(UT_ColorForms, SchemeAndPresetRamps)
{
    auto keysOf = [](const UT_SplineRamp& ramp)
    {
        std::ostringstream out;
        for (int i = 0; i < ramp.keyCount(); ++i)
        {
            // Each key becomes position:r,g,b,a/basis and a blank. The stream writes six
            // significant digits, so smaller differences go unnoticed.
            const UT_SplineRampKey& k = *ramp.keyAt(i);
            out << k.position << ':' << k.r << ',' << k.g << ',' << k.b << ','
                << k.a << '/' << k.basis << ' ';
        }
        return out.str();
    };
    struct Case
    {
        bool preset;
        int code;
        const char* keys;
    };
    // Sudden changes are made of keys set close together: Two-Tone has 0.4999, 0.5 and 0.5001
    // around its middle, and preset 4 goes from 0 to 1 between 0.49999 and 0.50001. An unknown
    // code, scheme 8 or preset -2, gives a single key of 1, 0.5, 0.5.
    const Case cases[] = {
        {false, 1, "0:1,1,1,1/1 1:1,0,0,1/1 "},
        {false, 2, "0:0,0,0,1/1 1:1,1,1,1/1 "},
        {false, 3, "0:0,0,0,1/1 0.33333:1,0,0,1/1 0.66667:1,1,0,1/1 1:1,1,1,1/1 "},
        {false, 4, "0:0,1,1,1/1 0.4999:0,0,1,1/1 0.5:1,0,1,1/1 0.5001:1,0,0,1/1 1:1,1,0,1/1 "},
        {false, 8, "0:1,0.5,0.5,1/1 "},
        {true, 0, "0:0,0,0,0/1 1:1,1,1,1/1 "},
        {true, 1, "0:1,1,1,1/1 1:0,0,0,0/1 "},
        {true, 2, "0:0,0,0,0/3 0.5:1,1,1,1/3 1:0,0,0,0/3 "},
        {true, 3, "0:1,1,1,1/3 0.5:0,0,0,0/3 1:1,1,1,1/3 "},
        {true, 4, "0:0,0,0,0/1 0.49999:0,0,0,0/1 0.50001:1,1,1,1/1 1:1,1,1,1/1 "},
        {true, 5, "0:0,0,0,0/1 0.0001:1,1,1,1/1 0.9999:1,1,1,1/1 1:0,0,0,0/1 "},
        {true, -2, "0:1,0.5,0.5,1/1 "},
    };
    for (const Case& k : cases)
    {
        // Both create functions hand over a new ramp that the caller must delete, which the
        // unique_ptr does.
        std::unique_ptr<UT_SplineRamp> ramp(k.preset ? UT_Color::createPresetRamp(k.code)
                                                     : UT_Color::createSchemeRamp(k.code));
        EXPECT_EQ(keysOf(*ramp), k.keys) << (k.preset ? "preset " : "scheme ") << k.code;
    }
    // The Infra-Red ramp holds the scheme's colours at its five keys.
    std::unique_ptr<UT_SplineRamp> infra(UT_Color::createSchemeRamp(0));
    // Stops the test on a wrong count, since the loop below dereferences keyAt for five keys.
    ASSERT_EQ(infra->keyCount(), 5);
    for (int i = 0; i < 5; ++i)
    {
        float r, g, b;
        // The keys sit at 0, 0.25, 0.5, 0.75 and 1. Exact equality holds only while the ramp takes
        // its colours from the same computation as schemeColor.
        UT_Color::schemeColor(0, i * 0.25, r, g, b);
        const UT_SplineRampKey& key = *infra->keyAt(i);
        EXPECT_EQ(key.position, float(i * 0.25));
        EXPECT_EQ(key.r, r);
        EXPECT_EQ(key.g, g);
        EXPECT_EQ(key.b, b);
    }
}

TEST(UT_ColorForms, BlackbodyChromaticity)
{
    // Unscaled, the fit gives xy points of the Planckian locus (z = 1 - x - y), so the shares
    // x / (x + y + z) of the scaled result are those points.
    auto shares = [](float kelvin, float& sx, float& sy)
    {
        float x, y, z;
        UT_Color::blackbodyChromaticity(kelvin, x, y, z);
        // Dividing by the sum cancels the common scale of x, y and z, so the shares can be
        // compared with published points whatever the scale is.
        const float k = x + y + z;
        sx = x / k, sy = y / k;
        // The scale makes the weighted luminance 1 / π.
        EXPECT_NEAR((0.3086 * x + 0.6094 * y + 0.082 * z) * M_PI, 1, 1e-6) << kelvin;
    };
    // Published Planckian locus points (CIE 1931), within the fit's error.
    const struct
    {
        float kelvin, x, y;
    } locus[] = {{2000, 0.5267f, 0.4133f}, {3000, 0.4369f, 0.4041f}, {5000, 0.3451f, 0.3516f},
                 {6500, 0.3135f, 0.3237f}, {10000, 0.2807f, 0.2884f}};
    for (const auto& p : locus)
    {
        float sx, sy;
        shares(p.kelvin, sx, sy);
        EXPECT_NEAR(sx, p.x, 2e-3) << p.kelvin;
        EXPECT_NEAR(sy, p.y, 2e-3) << p.kelvin;
    }
    // Below 1667 K and above 25000 K straight lines: v = 0.59988 at 1000 K, 0.0051282 at 30000.
    float x, y, z;
    // Only ratios to y are compared, which again removes the scale. On this line v = T / 1667, and
    // the z expression is 1 - x - y of the other two: the constants cancel and 0.0324743 v
    // remains.
    UT_Color::blackbodyChromaticity(1000, x, y, z);
    const double v1 = 1000.0 / 1667;
    EXPECT_NEAR(x / y, (0.73469 - 0.17005104 * v1) / (0.137577 * v1 + 0.26531), 1e-6);
    EXPECT_NEAR(z / y, (0.0324743 * v1) / (0.137577 * v1 + 0.26531), 1e-6);
    UT_Color::blackbodyChromaticity(30000, x, y, z);
    // Here v = (T - 25000) / 975000, so 30000 K gives 5000 / 975000, and v reaches 1 at 1000000 K.
    const double v2 = 5000.0 / 975000;
    EXPECT_NEAR(x / y, (0.252473 - 0.013658002 * v2) / (0.252255 - 0.013162985 * v2), 1e-6);
    // Far beyond, the line stops at its end.
    float xe, ye, ze;
    // Both temperatures lie beyond 1000000 K, where the line ends, so the results must be equal
    // and not just close.
    UT_Color::blackbodyChromaticity(2e6, x, y, z);
    UT_Color::blackbodyChromaticity(1e9, xe, ye, ze);
    EXPECT_EQ(x, xe);
    EXPECT_EQ(z, ze);
}

// Rebuilds the physical ramp from its parts, then checks the tone-mapped one by its behaviour, and
// last the smallest key counts and a zero scale.
TEST(UT_ColorForms, BlackbodyRamp)
{
    // Physical intensities: σ T⁴ · 1e-6 times the chromaticity, through XYZ to RGB.
    UT_SplineRamp ramp;
    // The arguments after the ramp are the scale, the exposure, the highest temperature, the
    // number of keys and whether to tone-map.
    UT_Color::buildBlackbodyRamp(ramp, 1, 0, 6000, 4, false);
    ASSERT_EQ(ramp.keyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const UT_SplineRampKey& key = *ramp.keyAt(i);
        EXPECT_EQ(key.position, float(i / 3.0));
        EXPECT_EQ(key.basis, 1);
        EXPECT_EQ(key.a, 1);
        // Four keys from 0 to 6000 K are 2000 K apart and lie at the positions 0, 1/3, 2/3 and 1.
        const float t = 2000.0f * i;
        float x, y, z, r, g, b;
        UT_Color::blackbodyChromaticity(t, x, y, z);
        // At 2000 K this is 5.6703733e-08 * 1.6e13 * 1e-6, about 0.907. At 0 K it is 0, which
        // makes the first key black whatever its chromaticity.
        const double intensity = 5.6703733e-08 * std::pow(double(t), 4) * 1e-6;
        UT_Color(UT_ColorType::XYZ, x * intensity, y * intensity, z * intensity).getRGB(r, g, b);
        // The tolerance is 1e-5 of the value for large components and a plain 1e-5 for those below
        // 1, since the intensity grows with the fourth power of the temperature.
        EXPECT_NEAR(key.r, r, 1e-5 * std::max(1.0f, std::fabs(r))) << i;
        EXPECT_NEAR(key.g, g, 1e-5 * std::max(1.0f, std::fabs(g))) << i;
        EXPECT_NEAR(key.b, b, 1e-5 * std::max(1.0f, std::fabs(b))) << i;
    }
    // Hotter keys are brighter, red first at low temperatures, bluer at the top.
    EXPECT_EQ(ramp.keyAt(0)->r, 0);
    EXPECT_GT(ramp.keyAt(1)->r, ramp.keyAt(1)->b);
    EXPECT_GT(ramp.keyAt(3)->g, ramp.keyAt(2)->g);

    // Tone-mapped: finite, growing with temperature, and brighter with more exposure; the ramp
    // is appended to.
    UT_SplineRamp mapped, brighter;
    UT_Color::buildBlackbodyRamp(mapped, 1, 0, 10000, 6, true);
    // The same ramp but for an exposure of 2 instead of 0, so the keys of the two can be compared
    // one by one.
    UT_Color::buildBlackbodyRamp(brighter, 1, 2, 10000, 6, true);
    ASSERT_EQ(mapped.keyCount(), 6);
    for (int i = 1; i < 6; ++i)
    {
        const float c[3] = {mapped.keyAt(i)->r, mapped.keyAt(i)->g, mapped.keyAt(i)->b};
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(std::isfinite(c[j])) << i;
        // The loop starts at key 1 so that each key has a cooler neighbour to exceed. Key 0 is at
        // 0 K and black, and no exposure could make it brighter.
        UT_Color lower(UT_ColorType::RGB, mapped.keyAt(i - 1)->r, mapped.keyAt(i - 1)->g,
                       mapped.keyAt(i - 1)->b);
        UT_Color upper(UT_ColorType::RGB, c[0], c[1], c[2]);
        EXPECT_GT(upper.getLuminance(), lower.getLuminance()) << i;
        UT_Color more(UT_ColorType::RGB, brighter.keyAt(i)->r, brighter.keyAt(i)->g,
                      brighter.keyAt(i)->b);
        EXPECT_GT(more.getLuminance(), upper.getLuminance()) << i;
    }
    // The ramp already holds six keys and the call adds two, giving 8: building does not clear a
    // ramp, so a caller that wants a fresh one must pass an empty one.
    UT_Color::buildBlackbodyRamp(mapped, 1, 0, 10000, 2, true);
    EXPECT_EQ(mapped.keyCount(), 8);

    // Few keys: none adds nothing, one adds a black key at 0; a scale of 0 gives black keys.
    UT_SplineRamp few;
    UT_Color::buildBlackbodyRamp(few, 1, 0, 5000, 0, true);
    UT_Color::buildBlackbodyRamp(few, 1, 0, 5000, -3, false);
    EXPECT_EQ(few.keyCount(), 0);
    // With a single key there is no interval to divide the temperatures by; the key is placed at
    // position 0 with the black of 0 K, not at the 5000 K given.
    UT_Color::buildBlackbodyRamp(few, 1, 0, 5000, 1, true);
    ASSERT_EQ(few.keyCount(), 1);
    EXPECT_EQ(few.keyAt(0)->position, 0);
    EXPECT_EQ(few.keyAt(0)->r, 0);
    UT_SplineRamp unscaled;
    // Tone mapping is on here with no light at all. A NaN from dividing by a zero luminance would
    // fail the comparison with 0.
    UT_Color::buildBlackbodyRamp(unscaled, 0, 0, 5000, 3, true);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ((&unscaled.keyAt(i)->r)[j], 0) << i;
}
