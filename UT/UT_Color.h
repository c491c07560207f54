/// UT_Color: the colour value of the library: a colour-type code and three float components.
///
/// A colour keeps the type it was given. Whatever needs another representation converts on the
/// fly, either into output variables (the get* read-outs) or in place (the convertTo* family):
///
///     UT_Color c(UT_ColorType::HSV, 120, 1, 1);
///     float r, g, b;
///     c.getRGB(r, g, b);       // (0, 1, 0); c is still HSV
///     c.convertToLAB();        // c is now LAB
///
/// Types and their components:
///
///     0 HSL  hue in degrees, saturation (0-1), lightness (0-1)
///     1 HSV  hue in degrees, saturation (0-1), value
///     2 RGB  red, green, blue (nominally 0-1, never clamped by the conversions)
///     3 XYZ  CIE X, Y, Z relative to the white (0.98074, 1, 1.18232) of illuminant C
///     4 LAB  CIE L* (0-100), a*, b*, with the same white
///     5 TMI  T = B - R, M = (R - 2G + B) / 2, I = (R + G + B) / 3
///
/// Every conversion goes through RGB, except XYZ and LAB, which convert into each other
/// directly. Each step of a route stores its results as floats before the next step reads
/// them. A type code outside 0-5 can be stored; such a colour counts as already being in any
/// type it is asked for: read-outs give its components as they are (getHSV still wraps the
/// first one as a hue) and converting it in place only relabels it.
///
/// The arithmetic works in RGB (addHSV in HSV) and hands the result back in the colour's own
/// type. The generators (fixedColor, indexColor, fromTemperature and the two random pickers
/// below the class) give RGB colours for user interfaces.
///
/// A plain value, copied bitwise; distinct colours may be used on distinct threads.
#pragma once

#include "UT_Vector3T.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class UT_IStream;
class UT_JSONNode;
class UT_JSONParser;
class UT_JSONWriter;
class UT_SplineRamp;

/// The colour-type codes.
namespace UT_ColorType
{
enum : int32_t
{
    HSL = 0,
    HSV = 1,
    RGB = 2,
    XYZ = 3,
    LAB = 4,
    TMI = 5
};
} // namespace UT_ColorType

/// The colour schemes: maps from a position in [0, 1] to a colour (UT_Color::schemeColor).
namespace UT_ColorScheme
{
enum : int
{
    INFRA_RED = 0,    ///< "Infra-Red": blue-violet through the hues to red
    WHITE_TO_RED = 1, ///< "White to Red"
    GRAYSCALE = 2,    ///< "Grayscale"
    BLACKBODY = 3,    ///< "Blackbody": black, red, yellow, white
    TWO_TONE = 4      ///< "Two-Tone": cyan to blue, then red to yellow
};
} // namespace UT_ColorScheme

class UT_Color
{
public:
    // --- Construction and assignment -------------------------------------------------------------
    // Components are given as doubles and stored as floats.

    /// RGB black.
    UT_Color() = default;
    /// The type with components (0, 0, 0).
    explicit UT_Color(int32_t type) : myType(type) {}
    UT_Color(int32_t type, double c1, double c2, double c3)
        : myType(type), myC{float(c1), float(c2), float(c3)}
    {
    }
    /// RGB black, then setFromText when text is not null.
    explicit UT_Color(const char* text)
    {
        if (text)
            setFromText(text);
    }

    /// Sets the colour from a text a user types:
    ///
    ///     "#FF8000"         hexadecimal RGB, two digits each (digits that are not there give 0)
    ///     "%255128000"      decimal RGB, three digits each (the same)
    ///     "orange"          a name of the named colour file (an unknown name gives black); the
    ///                       file is "rgb.txt" on the main search path, else
    ///                       /usr/lib/X11/rgb.txt; without either the colour is unchanged
    ///     "0.5 0.25 1"      RGB components
    ///     "hsv 120 1 1"     a type word (rgb, hsv, hsl, xyz or lab, any case; anything else
    ///                       is RGB) and three components
    ///
    /// Words are split at white space, quotes "\"'" keep white space in a word; a word that is
    /// no number gives 0. Two words, or none, leave the colour unchanged.
    void setFromText(const char* text);

    void assignHSL(double h, double s, double l) { assign(UT_ColorType::HSL, h, s, l); }
    void assignHSV(double h, double s, double v) { assign(UT_ColorType::HSV, h, s, v); }
    void assignRGB(double r, double g, double b) { assign(UT_ColorType::RGB, r, g, b); }
    void assignXYZ(double x, double y, double z) { assign(UT_ColorType::XYZ, x, y, z); }
    void assignLAB(double l, double a, double b) { assign(UT_ColorType::LAB, l, a, b); }
    void assignTMI(double t, double m, double i) { assign(UT_ColorType::TMI, t, m, i); }

    /// RGB from the vector's three components.
    void setRGB(const UT_Vector3T<float>& rgb) { assignRGB(rgb.x(), rgb.y(), rgb.z()); }
    void setRGB(const UT_Vector3T<double>& rgb) { assignRGB(rgb.x(), rgb.y(), rgb.z()); }

    /// The stored type code and components, without any conversion.
    int32_t getType() const { return myType; }
    float getValue(int i) const { return myC[i]; }

    // --- Type names ------------------------------------------------------------------------------

    /// The code of a type name: the name as it is, then upper-cased, in the colour-type table
    /// ("HSV", "hsv" and "Hsv" all give 1); anything else, null and "" give 2 (RGB).
    static int typeFromName(const char* name);
    /// The table's name for a code; "RGB" for a code without one.
    static const char* typeName(int type);

    // --- Outside forms ---------------------------------------------------------------------------
    //
    // Stream form, text:    "UT_Color <type name> c1 c2 c3 \n" (the stream's float output)
    //              binary:  "UT_Color" (8 bytes), big-endian int32 type, three big-endian float32
    // JSON form:            {"type": <type name>, "data": [c1, c2, c3]}

    /// "<type name> c1 c2 c3", without tag or line end.
    std::ostream& print(std::ostream& os) const;
    /// Writes the stream form: 0, or -1 once the stream reports a failure.
    int save(std::ostream& os, bool binary) const;
    /// Reads the stream form in the stream's mode. Text: the tag must be followed by white space
    /// or the end (else the stream is marked failed) and the type name must be one of the six,
    /// exactly. Binary takes any int32 as type. Components are stored as they are read, so a
    /// failed load can leave the colour partly changed.
    bool load(UT_IStream& is);

    /// Writes the JSON map; "data" is a uniform array of three float32.
    bool save(UT_JSONWriter& w) const;
    /// Makes the node a new map holding the JSON form.
    bool save(UT_JSONNode& node) const;
    /// Reads the JSON form leniently: keys in any case and order, the last occurrence winning.
    /// A value that is not a map is left unread (the parser records "Expected map object") and
    /// answers true, as do an empty map, four or more numbers in "data" (the first three are
    /// kept; "Too many values found for color data"), fewer than three ("Too few values found
    /// for color data") and other keys, whose values are skipped ("Unknown token '<key>' for
    /// color"). These messages are non-fatal. False when a read or a skip fails.
    bool load(UT_JSONParser& p);

    // --- Colour schemes and the ramps built from them ------------------------------------------

    /// The RGB colour of a scheme (UT_ColorScheme) at x, which is clamped to [0, 1] except
    /// where noted in the source; any other code gives the grey (x, x, x).
    static void schemeColor(int scheme, double x, float& r, float& g, float& b);
    /// The scheme's name; codes outside 1-4 are "Infra-Red".
    static const char* schemeName(int scheme);
    /// A new ramp (owned by the caller) with the scheme's keys, all linear.
    static UT_SplineRamp* createSchemeRamp(int scheme);
    /// A new ramp (owned by the caller) with one of the grey-and-alpha shapes 0-5: rising,
    /// falling, a peak, a dip, a step and a plateau.
    static UT_SplineRamp* createPresetRamp(int preset);
    /// Appends keys linear keys, evenly spaced over [0, 1], with the colours of black bodies
    /// from 0 K to maxTemperature; with toneMap the intensities are tone-mapped after the
    /// exposure (in stops) and the temperature scale, else they are physical. The ramp is not
    /// emptied first. One key is a black key at 0; fewer adds nothing.
    static void buildBlackbodyRamp(UT_SplineRamp& ramp, float scale, float exposure,
                                   float maxTemperature, int keys, bool toneMap);
    /// The CIE 1931 chromaticity (x, y, 1 - x - y) of a black body at kelvin (a spline fit of
    /// the Planckian locus, held straight below 1667 K and above 25000 K), scaled by
    /// 1 / (π · its weighted luminance).
    static void blackbodyChromaticity(float kelvin, float& x, float& y, float& z);

    // --- Read-outs (the colour is unchanged) -----------------------------------------------------

    void getHSL(float& h, float& s, float& l) const;
    /// The hue is wrapped once into range: below 0 it gets 360 added, above 360 it gets 360
    /// taken away.
    void getHSV(float& h, float& s, float& v) const;
    void getRGB(float& r, float& g, float& b) const;
    void getRGB(float rgb[3]) const { getRGB(rgb[0], rgb[1], rgb[2]); }
    void getXYZ(float& x, float& y, float& z) const;
    void getLAB(float& l, float& a, float& b) const;
    void getTMI(float& t, float& m, float& i) const;

    // --- In-place conversion ---------------------------------------------------------------------
    // The components become those of the read-out and the type becomes the target.

    void convertToHSL() { convertWith(UT_ColorType::HSL, &UT_Color::getHSL); }
    void convertToHSV() { convertWith(UT_ColorType::HSV, &UT_Color::getHSV); }
    void convertToRGB() { convertWith(UT_ColorType::RGB, &UT_Color::getRGB); }
    void convertToXYZ() { convertWith(UT_ColorType::XYZ, &UT_Color::getXYZ); }
    void convertToLAB() { convertWith(UT_ColorType::LAB, &UT_Color::getLAB); }
    void convertToTMI() { convertWith(UT_ColorType::TMI, &UT_Color::getTMI); }

    /// Converts to the type; nothing for the present type or a code outside 0-5.
    void convert(int type);

    // --- Arithmetic ------------------------------------------------------------------------------
    // Both colours are read out in the working type (RGB, or HSV for addHSV) and combined
    // component by component; the result goes back into this colour's type when that is one
    // of 0-5, and stays in the working type otherwise.

    UT_Color& operator+=(const UT_Color& other);
    UT_Color& operator-=(const UT_Color& other);
    UT_Color& operator*=(const UT_Color& other);
    /// Adds hue, saturation and value; the hue is not wrapped.
    void addHSV(const UT_Color& other);
    /// this + (other - this) · t, in double precision.
    void lerp(const UT_Color& other, double t);

    /// HSL, HSV and TMI multiply their third component (lightness, value, intensity) by k; the
    /// others multiply their RGB read-out.
    void scale(double k);
    /// Sets CIE L* (through LAB) and converts back to the colour's type.
    void setLightness(double lightness);

    // --- Measures, order and hash ----------------------------------------------------------------

    /// 0.299 R + 0.587 G + 0.114 B of the RGB read-out, in single precision.
    double getLuminance() const;
    /// 0.2126 R + 0.7152 G + 0.0722 B of the RGB read-out, in double precision.
    double getLuminance709() const;
    /// True when the RGB read-outs differ by at most 1e-5 in every component.
    bool isEqual(const UT_Color& other) const;
    /// Lexicographic order of the RGB read-outs (red, then green, then blue). A pair of
    /// components that does not compare (NaN) ends the comparison with false, so this is not a
    /// strict order for colours with NaN components.
    bool operator<(const UT_Color& other) const;
    /// A hash of the RGB read-out that ignores the four lowest bits of each component.
    uint32_t hash() const;

    // --- Corrections ---------------------------------------------------------------------------

    /// Each RGB component c raised to 1 / gamma, back in the colour's type; an unchanged copy
    /// when gamma ≤ 0 or within 1e-5 of 1.
    UT_Color getGammaCorrected(double gamma) const;
    /// The same in place, leaving the colour in RGB (unchanged when nothing is corrected).
    void gammaCorrect(double gamma);
    /// Moves each RGB component toward 0.5 by the fraction k; the colour ends in RGB.
    void reduceContrast(double k);
    /// reduceContrast into a new RGB colour.
    UT_Color getReducedContrast(double k) const;
    /// Limits the components to the range of the type (see the source for each type).
    void clamp();

    // --- Generated colours (RGB) -----------------------------------------------------------------

    /// Entry i of 17 fixed colours: black, blue, green, red, cyan, magenta, yellow, white, then
    /// the greys 0.1 to 0.9. An index outside 0-16 gives black.
    static const UT_Color& fixedColor(int i);
    /// Colours spread evenly around the hue circle by the golden ratio: HSV (h, 1, 1) with
    /// h = i · 180 · φ modulo 360.
    static UT_Color indexColor(int64_t i);
    static void indexColor(int64_t i, float& r, float& g, float& b);
    /// The colour of a black body at a temperature in kelvin (not clamped: the extremes leave
    /// 0-1).
    static UT_Color fromTemperature(double kelvin);

private:
    void assign(int32_t type, double c1, double c2, double c3)
    {
        myType = type;
        myC[0] = float(c1);
        myC[1] = float(c2);
        myC[2] = float(c3);
    }

    using ReadOut = void (UT_Color::*)(float&, float&, float&) const;
    /// In-place conversion through a read-out; a colour of the target type or of a code outside
    /// 0-5 is only relabelled.
    void convertWith(int32_t type, ReadOut readOut);
    /// The components of the working type's read-out: the result of combining, with the type
    /// set back as the arithmetic says.
    void storeResult(int32_t workingType, int32_t oldType, float c1, float c2, float c3);

    int32_t myType = UT_ColorType::RGB;
    float myC[3] = {0, 0, 0};
};

static_assert(sizeof(UT_Color) == 16, "a colour is {int32 type, three floats}");

/// The text stream form (UT_Color::save in text).
std::ostream& operator<<(std::ostream& os, const UT_Color& c);

/// The "{}" text of a colour: "<type name>: c1, c2, c3", the components written as doubles.
/// With a null buffer the length; otherwise at most size characters are written and their
/// count returned.
uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_Color& c);
/// The same text into a bounded buffer.
inline size_t UTformat(char* buffer, size_t size, const UT_Color& c)
{
    return size_t(UTbraceFormatValue(buffer, size, c));
}

/// Array converters on n doubles; nothing happens unless n ≥ 3. The first three values go
/// through a float colour of the source type and come back as doubles.
void UTconvertHSVtoRGB(double* v, int n);
void UTconvertRGBtoHSV(double* v, int n);
void UTconvertRGBtoTMI(double* v, int n);
void UTconvertTMItoRGB(double* v, int n);

/// Gives a colour a random brightness: every component is scaled by a shared random base
/// (shared among the components greater than 0) and a small random jitter, divided by its
/// luminance weight and limited to 1. A colour without a component greater than 0 is left
/// as it is. Draws from the C library's random generator.
void UTrandomizeColorBrightness(float rgb[3]);

/// A colour for the next item of a series that stands apart from the previous one: without
/// a previous colour (null) a primary or secondary colour picked by index; with one, a random
/// contrasting choice for the primary or secondary colour nearest to it. Either way the
/// brightness is then randomised. Draws from the C library's random generator.
void UTpickDistinctColor(const float* previous, unsigned index, float rgb[3]);
