/// UT_SplineRamp: a colour ramp, mapping a position in [0, 1] to an RGBA colour through a
/// sorted list of keys.
///
///     UT_SplineRamp ramp;
///     const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
///     ramp.insertKey(0, red, UT_SPLINE_LINEAR);
///     ramp.insertKey(1, blue, UT_SPLINE_LINEAR);
///     float rgba[4];
///     ramp.lookupColor(0.5, rgba, true);      // (0.5, 0, 0.5, 1)
///     ramp.lookupColor(1.25, rgba, true);     // the same as at 0.25: positions wrap
///
/// Each key holds a position, a colour and the basis code (UT_SplineBasisType) of the segment
/// that starts at it. The ramp keeps a UT_Spline of its key colours, rebuilt lazily on the
/// first lookup after a change, and blends one segment at a time through it, in the ramp's
/// colour type (RGB unless set otherwise).
///
/// Lookups first wrap the position p to p - floor(p * 0.9999f): [0, 1] stays as it is (1 stays
/// 1), 1.5 becomes 0.5 and -0.25 becomes 0.75. A ramp without keys looks up opaque black.
/// Positions before the first key give its colour, positions after the last key the last
/// key's. Every lookup writes four floats, r, g, b and a; a segment whose code gives no value
/// (linearsolve, or a code outside 0-7) takes its left key's colour, as a constant segment
/// does.
///
/// Beside the keys a ramp carries an editing state for a ramp editor: a current key, a set of
/// selected keys and three flag bits per key. The ramp is saved as JSON (text or binary) and
/// read from JSON or from the POINTS text form.
///
/// Concurrent lookups on a ramp that nobody changes are safe (the lazy rebuild is locked);
/// changes need exclusive access.
#pragma once

#include "UT_Array.h"
#include "UT_OStreamTarget.h"
#include "UT_Spline.h"

#include <boost/unordered_map.hpp>

#include <atomic>
#include <cstdint>
#include <iosfwd>

class UT_IStream;
class UT_JSONParser;
class UT_JSONWriter;

/// One key of a ramp, read directly by the callers of UT_SplineRamp::keyAt.
struct UT_SplineRampKey
{
    float position; ///< place on the ramp; [0, 1] for keys made by insertKey
    float r, g, b, a;
    int32_t basis; ///< UT_SplineBasisType of the segment from this key to the next
    uint8_t flags; ///< bits 0, 1 and 2 (UT_SplineRamp::setKeyFlags); the others carry nothing
};

class UT_SplineRamp
{
public:
    /// No keys, no current key, empty selection, colour type RGB.
    UT_SplineRamp();
    /// As assignment onto a new ramp.
    UT_SplineRamp(const UT_SplineRamp& other);
    ~UT_SplineRamp();

    /// Copies the colour type, the keys and the current key's index; the selection is emptied.
    UT_SplineRamp& operator=(const UT_SplineRamp& other);
    /// Equal colour types and keys (position, colour, basis and flag bits 0-2, floats compared
    /// as floats so that NaN never matches); the editing state is not compared.
    bool operator==(const UT_SplineRamp& other) const;
    bool operator!=(const UT_SplineRamp& other) const { return !(*this == other); }

    // --- Keys ------------------------------------------------------------------------------------

    /// Inserts a key at the position clamped to [0, 1] (NaN passes), after every key whose
    /// position is not greater; its flag bits 0-2 are set, it becomes the current key and the
    /// selection is emptied.
    void insertKey(double position, const float rgba[4], int basis);
    /// The same with the colour narrowed to floats.
    void insertKey(double position, const double rgba[4], int basis);
    /// Removes key index; false for an index outside [0, key count). The current key moves
    /// with the keys (removing it makes its successor current, or the new last key), and the
    /// selection keeps naming the same keys.
    bool removeKey(int index);
    /// No keys, no current key, empty selection.
    void removeAllKeys();

    /// The key of an index in [0, key count) (not checked).
    const UT_SplineRampKey* keyAt(int index) const { return &myKeys[index]; }
    int keyCount() const { return int(myKeys.size()); }

    /// The colour type (UT_ColorType) that segments blend in.
    int colorType() const { return myColorType; }
    void setColorType(int type) { myColorType = type; }

    // --- Lookups ---------------------------------------------------------------------------------
    // Each writes four floats; positions are wrapped first (sampleColors excepted).

    /// The blended colour at the position when interpolate is non-zero, the nearest key's
    /// colour otherwise.
    void lookupColor(double position, float rgba[4], int interpolate) const;
    void colorAt(double position, float rgba[4], int interpolate) const
    {
        lookupColor(position, rgba, interpolate);
    }
    /// The colour (derivative 0) or its derivative with respect to position (1).
    void evaluateColor(double position, float rgba[4], int derivative) const;
    /// Adds the colour or derivative at the wrapped position q to rgba, where i is the first
    /// key whose position is greater than q.
    void addColorAt(double q, int i, float rgba[4], int derivative) const;
    /// The mean of count (at least 1) interpolated samples from start on, step (end - start)
    /// / count.
    void averageColor(double start, double end, float rgba[4], int count, int derivative) const;
    /// The mean of count nearest-key samples, walked as averageColor walks.
    void averageNearestColor(double start, double end, float rgba[4], int count) const;
    /// The colour of the key nearest to the position; ties go to the right key.
    void nearestColor(double position, float rgba[4]) const;
    /// count evenly spaced colours over [0, 1], four floats each, blended or of the key on the
    /// left; nothing without keys or for count < 2. Positions are not wrapped.
    void sampleColors(float* rgba, int count, bool interpolate) const;
    /// Blends the segment from left key k (at left) to the key at right at position q through
    /// the spline; the spline's answer. Where the spline gives no value, rgba is the left key's
    /// colour (derivative 0) or zero.
    bool evaluateSegment(double q, double left, double right, int k, float rgba[4],
                         int derivative) const;
    /// Rebuilds the spline when a change made it stale.
    void ensureSpline() const;

    /// Key capacity x key size, the selection's buckets and entries and the spline's arrays,
    /// plus the ramp itself when inclusive.
    int64_t getMemoryUsage(bool inclusive) const;

    // --- Editing state ---------------------------------------------------------------------------
    // Without a current key but with keys, key 0 counts as the current key for the selection
    // tests and takes the current-key setters. The current key counts as selected without
    // being in the selection. Indexes outside [0, key count) change nothing.

    const UT_SplineRampKey* currentKey() const;
    /// -1 when there is none.
    int currentKeyIndex() const { return myCurrentKey; }
    /// The key becomes current; the selection is emptied unless keepSelection is set.
    void setCurrentKey(int index, bool keepSelection);
    bool isKeySelected(int index) const;
    /// Unless add is set the selection is emptied; then index is selected and made current.
    /// Returns index.
    int selectKey(int index, bool add);
    /// Unless add is set the selection is emptied; every index from min(a, b) to max(a, b) is
    /// selected, and b ends as the current key.
    void selectKeyRange(int a, int b, bool add);
    /// The selection becomes the indexes given; the current key stays.
    void setSelection(const UT_Array<int32_t>& indexes);
    /// Selects an unselected key and makes it current; deselects a selected one, and when that
    /// is the current key the nearest selected key below it (or key 0) becomes current.
    void toggleKeySelection(int index);
    void clearSelection();
    /// The selected indexes, in no particular order, without the current key.
    void getSelection(UT_Array<int32_t>& indexes) const;
    /// The selection's buckets and entries, plus the map itself when inclusive.
    int64_t getSelectionMemoryUsage(bool inclusive) const;

    // --- Key edits -------------------------------------------------------------------------------

    /// The index of the key nearest to the wrapped position (ties to the right); -1 without
    /// keys.
    int nearestKeyIndex(double position) const;
    const UT_SplineRampKey* nearestKey(double position) const;
    /// removeKey of the nearest key; false without keys.
    bool removeNearestKey(double position);
    /// Removes every selected key.
    void removeSelectedKeys();
    /// Moves key index to the position; with a selection the selected keys move by the same
    /// amount and the keys are sorted again.
    void moveKey(int index, double position);
    /// Inserts a key with the colour the ramp has at the position and the basis of the key
    /// before it (of the key after it when it comes first).
    void addKeyAt(double position);
    /// The keys become a copy of count records in the order given (not sorted); no current key,
    /// empty selection.
    void setKeys(const UT_SplineRampKey* keys, int count);
    void setKeyColor(int index, const float rgba[4]);
    void setKeyBasis(int index, int basis);
    /// Sets the current key's colour; the key, or null without keys.
    const UT_SplineRampKey* setCurrentKeyColor(const float rgba[4]);
    const UT_SplineRampKey* setCurrentKeyColor(const double rgba[4]);
    void setCurrentKeyBasis(int basis);
    void setKeyFlags(int index, bool bit0, bool bit1, bool bit2);
    /// A key's flag bit; true for an index outside [0, key count).
    bool keyFlagBit0(int index) const { return keyFlag(index, 0); }
    bool keyFlagBit1(int index) const { return keyFlag(index, 1); }
    bool keyFlagBit2(int index) const { return keyFlag(index, 2); }

    // --- Forms -----------------------------------------------------------------------------------

    /// Writes the JSON form: {"colortype": name, "points": [count, {"t": position, "rgba":
    /// [r, g, b, a], "basis": name}, ...]}, positions and colours as float32. False as soon as a
    /// writer call fails. Flags, the current key and the selection are not written.
    bool writeJSON(UT_JSONWriter& writer) const;
    /// Writes the JSON form as uncompressed text JSON to the stream; a failed write sets its
    /// failbit. True when the stream has neither failbit nor badbit afterwards.
    bool save(std::ostream& os) const;
    /// The same in binary JSON when the target asks for binary; returns the target.
    UT_OStreamTarget save(UT_OStreamTarget target) const;
    /// Writes text JSON to the file at path and closes it. True when the file opened and every
    /// byte reached it: false when a write or the final close fails (a full disk).
    bool save(const char* path) const;

    /// Empties the ramp (the colour type stays) and reads the JSON form from the parser's
    /// stream: {"colortype": name, "points": [count, {"t": position, "rgba": [r, g, b, a],
    /// "basis": name}, ...]}. Member keys are matched lower-cased, members of other keys are
    /// skipped, and positions are kept as read (neither sorted nor clamped). The count must
    /// match the key maps that follow. The parser keeps the messages of a failed read.
    bool loadJSON(UT_JSONParser& parser);
    /// Empties the ramp (the colour type stays) and reads it: the POINTS text form when the
    /// next byte is 'P', else JSON (text or binary). A failed JSON read marks the stream failed.
    bool load(UT_IStream& is);
    /// load of the file at path, opened as a binary input stream.
    bool load(const char* path);

private:
    using Selection = boost::unordered_map<int32_t, UT_SplineRampKey*>;

    /// Empties the keys and the editing state.
    void emptyKeys();
    void invalidateSpline() { mySplineValid.store(false, std::memory_order_relaxed); }
    void selectIndex(int index) { mySelection[index] = &myKeys[index]; }
    bool inRange(int index) const { return index >= 0 && index < keyCount(); }
    bool keyFlag(int index, int bit) const;
    /// The key the current-key operations act on: the current key, else key 0; -1 without keys.
    int effectiveCurrentKey() const;
    /// The first key index from from on whose position is greater than q; key count when none.
    int firstKeyAbove(double q, int from) const;
    /// The nearest key to an already wrapped q; -1 without keys.
    int nearestIndex(double q) const;
    /// The first key from from on whose position is at least q (the last key when none), or
    /// its predecessor when that lies nearer; ties go to the right key.
    int nearestFrom(double q, int from) const;
    void keyColor(int index, float rgba[4]) const;
    void moveSingleKey(int index, double position);
    void moveSelectedKeys(int index, double position);
    /// The POINTS text form after the first byte was seen to be 'P'.
    bool loadPoints(UT_IStream& is);
    void rebuildSpline() const;

    UT_Array<UT_SplineRampKey> myKeys;
    int myCurrentKey = -1;
    Selection mySelection;
    int32_t myColorType;
    mutable UT_Spline mySpline;
    mutable std::atomic<bool> mySplineValid{false};
    mutable std::atomic<uint8_t> mySplineLock{0};
};
