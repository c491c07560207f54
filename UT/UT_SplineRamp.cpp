/*
 * Keeps a colour ramp as an array of keys ordered by position and answers colour lookups, averages
 * and edits on it. Lookups wrap the position, find the bracketing keys by a linear scan and blend
 * them through a spline that ensureSpline builds from the keys on first use. Edits that change
 * colours, bases or key order invalidate that spline, so the next lookup rebuilds it. A current
 * key and a set of selected indexes are carried along as keys move. The ramp is written as JSON
 * and read back from JSON or from a text form of numbered points.
 */
#include "UT_SplineRamp.h"

#include "UT_Color.h"
#include "UT_IStream.h"
#include "UT_IStreamBuf.h"
#include "UT_InlineArray.h"
#include "UT_JSONHandle.h"
#include "UT_JSONParser.h"
#include "UT_JSONWriter.h"
#include "UT_OFStream.h"
#include "UT_SpinLock.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <locale.h>
#include <memory>
#include <ostream>
#include <string>

namespace
{
/// The factor of the position wrap, the float 0.9999 widened.
constexpr double theWrapFactor = double(0.9999f);
/// How far past its neighbour a key moved on its own goes, the float 0.0001 widened.
constexpr double theMoveOffset = double(0.0001f);
// The three low flag bits: new keys start with them set, comparison looks at these bits alone, and
// setKeyFlags leaves the higher bits as they are.
constexpr uint8_t theKeyFlags = 0x7;
constexpr int theSelectionBuckets = 17;

double wrapPosition(double p)
{
    // The factor just below 1 keeps whole positions at the upper end: 1 stays 1 because
    // floor(0.9999) is 0, and 2 becomes 1. Other positions wrap as usual: 1.25 gives 0.25 and
    // -0.25 gives 0.75.
    return p - std::floor(p * theWrapFactor);
}

void setOpaqueBlack(float rgba[4])
{
    rgba[0] = rgba[1] = rgba[2] = 0;
    rgba[3] = 1;
}

/// Key order for sorting: by position, NaN positions after all others, so that the order is
/// strict whatever the keys hold.
bool positionBefore(float a, float b)
{
    // A NaN comes before nothing, itself included, which a strict ordering needs; without the two
    // tests a NaN would compare as equal to every number and break the sort.
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

UT_SplineRampKey makeKey(double position, const float rgba[4], int basis)
{
    return {float(position), rgba[0], rgba[1], rgba[2], rgba[3], basis, theKeyFlags};
}
} // namespace

// --- Construction, copying, comparison -------------------------------------------------------------

UT_SplineRamp::UT_SplineRamp() : mySelection(theSelectionBuckets), myColorType(UT_ColorType::RGB)
{
    mySelection.max_load_factor(1.0f);
}

// Delegates first so that the selection and the colour type are set up before the assignment runs.
UT_SplineRamp::UT_SplineRamp(const UT_SplineRamp& other) : UT_SplineRamp()
{
    *this = other;
}

UT_SplineRamp::~UT_SplineRamp() = default;

// Copies the colour type, the keys and the current key. The selection is not carried over, and the
// spline is rebuilt from the copied keys on the next use.
UT_SplineRamp& UT_SplineRamp::operator=(const UT_SplineRamp& other)
{
    if (this == &other)
        return *this;
    myColorType = other.myColorType;
    myKeys.raiseCapacity(other.myKeys.size());
    myKeys.resize(other.myKeys.size());
    std::copy(other.myKeys.begin(), other.myKeys.end(), myKeys.begin());
    myCurrentKey = other.myCurrentKey;
    mySelection.clear();
    invalidateSpline();
    return *this;
}

// Current key and selection play no part. Floats are compared exactly, so a ramp holding a NaN is
// unequal even to its own copy.
bool UT_SplineRamp::operator==(const UT_SplineRamp& other) const
{
    if (myColorType != other.myColorType || keyCount() != other.keyCount())
        return false;
    for (int i = 0; i < keyCount(); ++i)
    {
        const UT_SplineRampKey &a = myKeys[i], &b = other.myKeys[i];
        if (a.position != b.position || a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a ||
            a.basis != b.basis || (a.flags & theKeyFlags) != (b.flags & theKeyFlags))
            return false;
    }
    return true;
}

// --- Keys ------------------------------------------------------------------------------------------

void UT_SplineRamp::insertKey(double position, const float rgba[4], int basis)
{
    invalidateSpline();
    // A NaN passes both tests unchanged; firstKeyAbove then finds no key above it, and the new key
    // goes to the end.
    if (position < 0)
        position = 0;
    else if (position > 1)
        position = 1;
    if (myKeys.capacity() == 0)
        myKeys.changeCapacity(1);
    // A key at an occupied position goes after those already there: inserting 0.5 into 0, 0.5, 1
    // gives index 2.
    const int i = firstKeyAbove(position, 0);
    myKeys.insert(makeKey(position, rgba, basis), i);
    // The new key becomes current, which addKeyAt relies on to find it. The selected indexes above
    // it would now name other keys, so the selection is dropped.
    myCurrentKey = i;
    mySelection.clear();
}

void UT_SplineRamp::insertKey(double position, const double rgba[4], int basis)
{
    const float narrowed[4] = {float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3])};
    insertKey(position, narrowed, basis);
}

bool UT_SplineRamp::removeKey(int index)
{
    if (!inRange(index))
        return false;
    // The keys above index move down one place, and their selection entries with them, so
    // that the selection keeps naming the keys that were selected.
    UT_InlineArray<int32_t, 16> selected;
    // The shifted indexes are gathered in a separate list because changing the set while walking
    // it would disturb the walk. Removing key 2 from a selection of 1, 2 and 4 leaves 1 and 3.
    for (const auto& entry : mySelection)
        if (entry.first != index)
            selected.append(entry.first > index ? entry.first - 1 : entry.first);
    mySelection.clear();
    myKeys.removeAt(index);
    for (int32_t s : selected)
        if (inRange(s))
            selectIndex(s);

    // The current key follows its key down: with 3 current, removing 1 makes it 2. Removing the
    // current key itself passes the role to the key that takes its place, or to the new last key.
    // With no current key, -1 stays.
    const int count = keyCount();
    if (count == 0)
        myCurrentKey = -1;
    else if (myCurrentKey >= 0)
    {
        if (myCurrentKey > 0 && index < myCurrentKey)
            --myCurrentKey;
        else if (myCurrentKey >= count)
            myCurrentKey = count - 1;
    }
    invalidateSpline();
    return true;
}

void UT_SplineRamp::removeAllKeys()
{
    emptyKeys();
}

// The colour type survives; keys, current key and selection do not. The loaders start from this
// state.
void UT_SplineRamp::emptyKeys()
{
    myKeys.clear();
    myCurrentKey = -1;
    mySelection.clear();
    invalidateSpline();
}

// Returns the key count when no key lies above q. Keys equal to q are passed: for 0, 0.5, 0.5, 1
// and q = 0.5 the result is 3. The negated comparison also steps over NaN positions. Starting at
// from is valid only if no earlier key lies above q.
int UT_SplineRamp::firstKeyAbove(double q, int from) const
{
    const int count = keyCount();
    int i = std::max(from, 0);
    while (i < count && !(double(myKeys[i].position) > q))
        ++i;
    return i;
}

void UT_SplineRamp::keyColor(int index, float rgba[4]) const
{
    const UT_SplineRampKey& key = myKeys[index];
    rgba[0] = key.r;
    rgba[1] = key.g;
    rgba[2] = key.b;
    rgba[3] = key.a;
}

int64_t UT_SplineRamp::getMemoryUsage(bool inclusive) const
{
    return myKeys.capacity() * int64_t(sizeof(UT_SplineRampKey)) +
           getSelectionMemoryUsage(false) + mySpline.getMemoryUsage(false) +
           (inclusive ? int64_t(sizeof(*this)) : 0);
}

// --- The lazy spline -------------------------------------------------------------------------------

void UT_SplineRamp::ensureSpline() const
{
    // Double-checked: this acquire load pairs with the release store below, so a thread that sees
    // true also sees the finished arrays and skips the lock. It lets const lookups on several
    // threads share one build, provided nobody changes the keys meanwhile.
    if (mySplineValid.load(std::memory_order_acquire))
        return;
    // Waits with 1, 2, 4, 8 and 16 pauses between attempts, then yields the thread on each further
    // failure.
    int spins = 1;
    // A failed exchange overwrites expected with the value it found, so it is set back to 0 before
    // the next attempt; otherwise a held lock would be "taken" by exchanging 1 for 1.
    for (uint8_t expected = 0;
         !mySplineLock.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed);
         expected = 0)
    {
        if (spins <= 16)
        {
            for (int i = 0; i < spins; ++i)
                UTpauseProcessor();
            spins *= 2;
        }
        else
            UTyieldThread(true);
    }
    // Another thread may have built the spline while this one waited. A relaxed load is enough,
    // since taking the lock already orders it after that thread's release.
    if (!mySplineValid.load(std::memory_order_relaxed))
    {
        rebuildSpline();
        // Set after the build is complete, because readers on the fast path do not take the lock.
        mySplineValid.store(true, std::memory_order_release);
    }
    mySplineLock.store(0, std::memory_order_release);
}

// Runs under the lock of ensureSpline. The spline gets colours and bases but no positions, which
// evaluateSegment supplies per lookup; moving a key without changing the order therefore leaves
// the spline valid.
void UT_SplineRamp::rebuildSpline() const
{
    const int count = keyCount();
    mySpline.setSize(count, 4);
    for (int i = 0; i < count; ++i)
    {
        const UT_SplineRampKey& key = myKeys[i];
        const float rgba[4] = {key.r, key.g, key.b, key.a};
        mySpline.setValue(i, rgba, 4);
        mySpline.setBasis(i, key.basis);
    }
}

// --- Lookups ---------------------------------------------------------------------------------------

bool UT_SplineRamp::evaluateSegment(double q, double left, double right, int k, float rgba[4],
                                    int derivative) const
{
    // Blends the segment from key k, whose code selects the basis, at position q. Needs a spline
    // built by ensureSpline and k within the keys.
    const int code = myKeys[k].basis;
    double u;
    double scale = 1;
    int segmentKey = -1;
    // Segments of these three bases can span several keys, so one pair of neighbours cannot give
    // the parameter. findParameter works on the positions of the whole ramp and also reports the
    // segment's key.
    if (code == UT_SPLINE_BEZIER || code == UT_SPLINE_BSPLINE || code == UT_SPLINE_HERMITE)
    {
        UT_InlineArray<double, 32> positions;
        for (const UT_SplineRampKey& key : myKeys)
            positions.append(key.position);
        u = mySpline.findParameter(q, positions, &segmentKey, 0);
        if (derivative >= 1)
            scale = mySpline.findParameter(q, positions, nullptr, 1);
    }
    else
    {
        // A plain fit between two neighbours, with the key left to be derived from u. Among five
        // keys, key 1 at 0.2 and key 2 at 0.6 cover the parameters 0.25 to 0.5, so q = 0.3 gives
        // 0.1 * 0.25 / 0.4 + 0.25 = 0.3125.
        u = mySpline.segmentParameter(q, left, right, k);
        // The spline differentiates with respect to the segment parameter; for a first derivative
        // the chain rule brings it to ramp positions. A segment from 0.2 to 0.6 gives the factor
        // 2.5. Coinciding ends keep the factor 1 and avoid a division by zero.
        if (derivative >= 1 && right != left)
            scale = 1 / (right - left);
    }
    // The spline refuses the code linearsolve and codes outside 0 to 7. The key's own colour then
    // stands for the segment, with derivative 0, as for a constant piece.
    if (!mySpline.evaluateKeyBases(u, rgba, 4, myColorType, segmentKey, derivative))
    {
        if (derivative >= 1)
            rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        else
            keyColor(k, rgba);
        return false;
    }
    if (derivative >= 1)
        for (int c = 0; c < 4; ++c)
            rgba[c] = float(rgba[c] * scale);
    return true;
}

void UT_SplineRamp::lookupColor(double position, float rgba[4], int interpolate) const
{
    if (!interpolate)
        return nearestColor(position, rgba);
    if (myKeys.isEmpty())
        return setOpaqueBlack(rgba);
    const double q = wrapPosition(position);
    const int i = firstKeyAbove(q, 0);
    ensureSpline();
    // Positions at or beyond the last key take its colour, and those before the first key take the
    // first one's; the tests also keep i - 1 and i valid below.
    if (i == keyCount())
        return keyColor(i - 1, rgba);
    if (i == 0)
        return keyColor(0, rgba);
    evaluateSegment(q, myKeys[i - 1].position, myKeys[i].position, i - 1, rgba, 0);
}

// Finds the first key at or above q, starting at from, and compares it with the one before. A tie
// goes to the upper key: for 0, 0.5, 1 and q = 0.25 the result is key 1. Past the end the last key
// wins. Needs at least one key, and a from not beyond the first key at or above q.
int UT_SplineRamp::nearestFrom(double q, int from) const
{
    const int count = keyCount();
    int i = from;
    while (i < count && !(double(myKeys[i].position) >= q))
        ++i;
    if (i == count)
        return count - 1;
    if (i == 0)
        return 0;
    return double(myKeys[i].position) - q > q - double(myKeys[i - 1].position) ? i - 1 : i;
}

int UT_SplineRamp::nearestIndex(double q) const
{
    const int count = keyCount();
    // Gives -1 without keys and 0 for a single one. The search can begin at key 1, because key 0
    // is still considered as its lower neighbour.
    return count <= 1 ? count - 1 : nearestFrom(q, 1);
}

void UT_SplineRamp::nearestColor(double position, float rgba[4]) const
{
    if (myKeys.isEmpty())
        return setOpaqueBlack(rgba);
    keyColor(nearestIndex(wrapPosition(position)), rgba);
}

void UT_SplineRamp::evaluateColor(double position, float rgba[4], int derivative) const
{
    if (myKeys.isEmpty())
        return setOpaqueBlack(rgba);
    // addColorAt adds to what it finds, so the sum has to begin at zero. An empty ramp yields
    // opaque black whatever the derivative.
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    const double q = wrapPosition(position);
    addColorAt(q, firstKeyAbove(q, 0), rgba, derivative);
}

// Adds the colour or derivative at q to rgba instead of storing it, so the averages can sum
// samples in place. i is the first key above q, as firstKeyAbove returns it.
void UT_SplineRamp::addColorAt(double q, int i, float rgba[4], int derivative) const
{
    const int count = keyCount();
    if (count == 0)
        return;
    ensureSpline();
    const int last = count - 1;
    // No key lies above the last one, and past the end a derivative contributes nothing. Exactly
    // on the last key the segment that ends there is used instead: with keys at 0 and 1 and q = 1,
    // i goes from 2 to 1.
    if (derivative > 0 && q == double(myKeys[last].position))
        i = last;
    i = std::clamp(i, 0, count);
    int left;
    double right;
    bool pastEnd = false;
    if (i < count)
    {
        // Before the first key, left and i are both 0, which the test below takes as a flat
        // stretch with the colour of key 0.
        left = std::max(i - 1, 0);
        right = myKeys[i].position;
    }
    else
    {
        left = last;
        i = 0;
        pastEnd = true;
        right = 1;
    }
    const double leftPosition = myKeys[left].position;
    float part[4];
    // A segment is blended only between two different keys at different positions. Two keys
    // sharing the last position, with i moved to the last, would otherwise give a segment of
    // length zero.
    if (i != left && leftPosition != right && !pastEnd)
        evaluateSegment(q, leftPosition, right, left, part, derivative);
    else if (derivative >= 1)
        return;
    else
        keyColor(left, part);
    for (int c = 0; c < 4; ++c)
        rgba[c] += part[c];
}

namespace
{
/// The walk of the averages: count samples, the first at start and each later one step beyond
/// the previous sample's wrapped position. visit(q, restart) gets each wrapped sample, with
/// restart set when a search for it must begin again at key 0 (the first sample, or one that
/// wrapped below its predecessor). The mean of the visits is left in rgba.
template <typename Visit>
void averageSamples(double start, double end, float rgba[4], int count, Visit&& visit)
{
    count = std::max(count, 1);
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    // The end itself is not sampled: from 0 to 1 with count 4 the samples are 0, 0.25, 0.5 and
    // 0.75.
    const double step = (end - start) / count;
    double sample = start;
    double previous = 0;
    for (int k = 0; k < count; ++k)
    {
        const double q = wrapPosition(sample);
        visit(q, k == 0 || q < previous);
        previous = q;
        // Continues from the wrapped value. From 0.8 to 1.2 with count 4 the step is 0.1, and the
        // sample after 1.0 wraps to 0.1, below its predecessor, so the search restarts.
        sample = q + step;
    }
    const double scale = 1.0 / count;
    for (int c = 0; c < 4; ++c)
        rgba[c] = float(rgba[c] * scale);
}
} // namespace

void UT_SplineRamp::averageColor(double start, double end, float rgba[4], int count,
                                 int derivative) const
{
    if (myKeys.isEmpty())
        return setOpaqueBlack(rgba);
    int i = 0;
    averageSamples(start, end, rgba, count,
                   [&](double q, bool restart)
                   {
                       // While samples ascend, keys before i stay at or below q, so the scan
                       // resumes there and one ascending run walks the keys once.
                       i = firstKeyAbove(q, restart ? 0 : i);
                       addColorAt(q, i, rgba, derivative);
                   });
}

void UT_SplineRamp::averageNearestColor(double start, double end, float rgba[4], int count) const
{
    if (myKeys.isEmpty())
        return setOpaqueBlack(rgba);
    int nearest = 0;
    averageSamples(start, end, rgba, count,
                   [&](double q, bool restart)
                   {
                       // Resuming at the previous result is valid for an ascending sample: if that
                       // key now lies below q, the scan steps on, and its lower neighbour is still
                       // compared.
                       nearest = nearestFrom(q, restart ? 0 : nearest);
                       const UT_SplineRampKey& key = myKeys[nearest];
                       rgba[0] += key.r;
                       rgba[1] += key.g;
                       rgba[2] += key.b;
                       rgba[3] += key.a;
                   });
}

void UT_SplineRamp::sampleColors(float* rgba, int count, bool interpolate) const
{
    const int keys = keyCount();
    // Nothing is written in these cases; a count of 1 would also divide by zero in the sample
    // spacing. Otherwise rgba must hold 4 * count floats.
    if (keys == 0 || count < 2)
        return;
    ensureSpline();
    const int last = keys - 1;
    int i = 0;
    for (int j = 0; j < count; ++j, rgba += 4)
    {
        const double x = double(j) / (count - 1);
        // Samples ascend from 0 to 1 inclusive, so i moves forward only. A sample exactly on a key
        // still belongs to the segment ending there, unlike with firstKeyAbove.
        while (i < last && x > double(myKeys[i + 1].position))
            ++i;
        // Without interpolation a sample takes the colour of the key at the left of its segment,
        // not of the nearest key. Coinciding keys are treated the same way, since no length is
        // left to blend over.
        if (i == last || !interpolate || myKeys[i].position == myKeys[i + 1].position)
            keyColor(i, rgba);
        else
            evaluateSegment(x, myKeys[i].position, myKeys[i + 1].position, i, rgba, 0);
    }
}

// --- Editing state ---------------------------------------------------------------------------------

const UT_SplineRampKey* UT_SplineRamp::currentKey() const
{
    return myCurrentKey >= 0 ? &myKeys[myCurrentKey] : nullptr;
}

// Key 0 stands in while no key is current, without being recorded as current; -1 means an empty
// ramp.
int UT_SplineRamp::effectiveCurrentKey() const
{
    if (myCurrentKey >= 0)
        return myCurrentKey;
    return myKeys.isEmpty() ? -1 : 0;
}

void UT_SplineRamp::setCurrentKey(int index, bool keepSelection)
{
    if (!inRange(index))
        return;
    myCurrentKey = index;
    if (!keepSelection)
        mySelection.clear();
}

// The effective current key counts as selected even when the set does not hold it, so key 0 does
// so in a ramp without a current key.
bool UT_SplineRamp::isKeySelected(int index) const
{
    if (!inRange(index))
        return false;
    return index == effectiveCurrentKey() || mySelection.count(index) != 0;
}

// Without add the old selection goes even if index is out of range. The index is returned as it
// was given, valid or not.
int UT_SplineRamp::selectKey(int index, bool add)
{
    if (!add)
        mySelection.clear();
    if (inRange(index))
    {
        selectIndex(index);
        myCurrentKey = index;
    }
    return index;
}

void UT_SplineRamp::selectKeyRange(int a, int b, bool add)
{
    if (!add)
        mySelection.clear();
    // The ends may come in either order and beyond the keys; the overlap with the ramp is
    // selected.
    const int from = std::max(std::min(a, b), 0);
    const int to = std::min(std::max(a, b), keyCount() - 1);
    for (int i = from; i <= to; ++i)
    {
        selectIndex(i);
        myCurrentKey = i;
    }
    // The loop ends on the higher index, but the current key should be b: for a = 5 and b = 2 it
    // goes back from 5 to 2.
    if (inRange(b))
        myCurrentKey = b;
}

// The current key is left as it is, and indexes outside the ramp are dropped.
void UT_SplineRamp::setSelection(const UT_Array<int32_t>& indexes)
{
    mySelection.clear();
    for (int32_t index : indexes)
        if (inRange(index))
            selectIndex(index);
}

void UT_SplineRamp::toggleKeySelection(int index)
{
    if (!inRange(index))
        return;
    // The current key counts as selected here too, so toggling it takes the deselecting path even
    // when the set does not contain it.
    const bool isCurrent = index == effectiveCurrentKey();
    if (!isCurrent && mySelection.count(index) == 0)
    {
        selectIndex(index);
        myCurrentKey = index;
        return;
    }
    mySelection.erase(index);
    if (!isCurrent || mySelection.empty() || index == 0)
        return;
    // A deselected current key hands over to the nearest selected key below it, or to key 0 when
    // the remaining ones lie above. With 1, 3 and 6 selected and 3 current, toggling 3 makes 1
    // current; with just 3 and 6 selected it makes 0 current.
    int below = 0;
    for (const auto& entry : mySelection)
        if (entry.first < index)
            below = std::max(below, entry.first);
    myCurrentKey = below;
}

void UT_SplineRamp::clearSelection()
{
    mySelection.clear();
}

// The indexes come in the order of the hash set, so a caller that needs them ascending has to sort
// them.
void UT_SplineRamp::getSelection(UT_Array<int32_t>& indexes) const
{
    indexes.clear();
    for (const auto& entry : mySelection)
        indexes.append(entry.first);
}

int64_t UT_SplineRamp::getSelectionMemoryUsage(bool inclusive) const
{
    const int64_t pointer = sizeof(void*);
    // An estimate: one pointer per bucket and four pointers per entry, which with 8-byte pointers
    // is 32 bytes an entry.
    return int64_t(mySelection.bucket_count()) * pointer +
           int64_t(mySelection.size()) * 4 * pointer +
           (inclusive ? int64_t(sizeof(mySelection)) : 0);
}

// --- Key edits -------------------------------------------------------------------------------------

int UT_SplineRamp::nearestKeyIndex(double position) const
{
    return nearestIndex(wrapPosition(position));
}

const UT_SplineRampKey* UT_SplineRamp::nearestKey(double position) const
{
    const int index = nearestKeyIndex(position);
    return index >= 0 ? &myKeys[index] : nullptr;
}

bool UT_SplineRamp::removeNearestKey(double position)
{
    const int index = nearestKeyIndex(position);
    return index >= 0 && removeKey(index);
}

void UT_SplineRamp::removeSelectedKeys()
{
    UT_Array<int32_t> indexes;
    getSelection(indexes);
    std::sort(indexes.begin(), indexes.end());
    // From the highest index down, so that a removal does not shift the indexes still to come. The
    // copied list is needed because removeKey rebuilds the selection itself. A current key that is
    // not in the set stays.
    for (int64_t i = indexes.size() - 1; i >= 0; --i)
        removeKey(indexes[i]);
}

void UT_SplineRamp::moveKey(int index, double position)
{
    if (!inRange(index))
        return;
    // With a selection present, the selected keys move along with index, even if index is not one
    // of them.
    if (mySelection.empty())
        moveSingleKey(index, position);
    else
        moveSelectedKeys(index, position);
}

void UT_SplineRamp::moveSingleKey(int index, double position)
{
    const int last = keyCount() - 1;
    int target = index;
    double placed;
    if (index > 0 && position < double(myKeys[index - 1].position))
    {
        // Keys equal to position are not passed, so the moved key lands after them. Moving key 3
        // of 0, 0.2, 0.5, 0.8 to 0.1 gives target 1.
        while (target > 0 && double(myKeys[target - 1].position) > position)
            --target;
        placed = position;
    }
    else if (index < last && position > double(myKeys[index + 1].position))
    {
        // Going right, the key is put slightly beyond the requested position, but not past 1.
        // Moving key 1 of 0, 0.2, 0.5, 0.8 to 0.6 places it at 0.6001 with target 2.
        placed = std::min(1.0, position + theMoveOffset);
        while (target < last && double(myKeys[target + 1].position) < placed)
            ++target;
    }
    else
        placed = std::min(1.0, position);

    UT_SplineRampKey key = myKeys[index];
    key.position = float(placed);
    // The order is unchanged and the spline holds no positions, so it needs no rebuild.
    if (target == index)
    {
        myKeys[index] = key;
        return;
    }
    // target counts places after the removal: the passed keys have then moved down by one, so it
    // needs no correction when the key goes right.
    myKeys.removeAt(index);
    myKeys.insert(key, target);
    // The current key stays the same key: the moved one follows it, those it passed shift.
    if (myCurrentKey == index)
        myCurrentKey = target;
    else if (target < index && myCurrentKey >= target && myCurrentKey < index)
        ++myCurrentKey;
    else if (target > index && myCurrentKey > index && myCurrentKey <= target)
        --myCurrentKey;
    invalidateSpline();
}

// Works on a copy in which each key carries its marks, shifts the positions, sorts, and derives
// the current key and selection from where the marks end up. Keys at 0.1, 0.4, 0.6 with key 0
// selected and moved to 0.5 become 0.4, 0.5, 0.6 with key 1 selected.
void UT_SplineRamp::moveSelectedKeys(int index, double position)
{
    struct Entry
    {
        UT_SplineRampKey key;
        uint8_t marks; ///< bit 0: the current key; bit 1: selected
    };
    constexpr uint8_t theCurrent = 1, theSelected = 2;
    const int count = keyCount();
    UT_Array<Entry> work(count);
    for (int i = 0; i < count; ++i)
        work.append({myKeys[i], uint8_t(i == myCurrentKey ? theCurrent : 0)});

    // Taken before the key is overwritten, since the other selected keys shift by the same
    // distance.
    const double delta = position - double(work[index].key.position);
    work[index].key.position = float(position);
    for (const auto& entry : mySelection)
    {
        const int s = entry.first;
        if (!inRange(s))
            continue;
        work[s].marks |= theSelected;
        // The key at index already has its new position; adding delta again would move it twice.
        if (s != index)
            work[s].key.position = float(double(work[s].key.position) + delta);
    }
    // Stable, so keys that end at the same position keep their earlier order.
    std::stable_sort(work.begin(), work.end(), [](const Entry& a, const Entry& b)
                     { return positionBefore(a.key.position, b.key.position); });

    mySelection.clear();
    myCurrentKey = -1;
    for (int i = 0; i < count; ++i)
    {
        myKeys[i] = work[i].key;
        if (work[i].marks & theSelected)
            selectIndex(i);
        if (work[i].marks & theCurrent)
            myCurrentKey = i;
    }
    invalidateSpline();
}

void UT_SplineRamp::addKeyAt(double position)
{
    float rgba[4];
    // The colour is looked up before the insertion, while the curve is still the old one.
    lookupColor(position, rgba, 1);
    insertKey(position, rgba, UT_SPLINE_LINEAR);
    const int i = myCurrentKey;
    // The new key takes the basis of the key before it, or of the key after it when it is first.
    // Writing the basis directly is enough here: insertKey has invalidated the spline and nothing
    // has rebuilt it since.
    if (i > 0)
        myKeys[i].basis = myKeys[i - 1].basis;
    else if (keyCount() > 1)
        myKeys[i].basis = myKeys[i + 1].basis;
}

// Takes the keys as given, neither sorted nor clamped; lookups scan in index order, so they should
// come in ascending position. keys is not read when count is 0 or less.
void UT_SplineRamp::setKeys(const UT_SplineRampKey* keys, int count)
{
    count = std::max(count, 0);
    myKeys.changeCapacity(count);
    myKeys.resize(count);
    if (count > 0)
        std::copy(keys, keys + count, myKeys.begin());
    myCurrentKey = -1;
    mySelection.clear();
    invalidateSpline();
}

void UT_SplineRamp::setKeyColor(int index, const float rgba[4])
{
    if (!inRange(index))
        return;
    UT_SplineRampKey& key = myKeys[index];
    key.r = rgba[0];
    key.g = rgba[1];
    key.b = rgba[2];
    key.a = rgba[3];
    invalidateSpline();
}

void UT_SplineRamp::setKeyBasis(int index, int basis)
{
    if (!inRange(index))
        return;
    // The code is stored unchecked; one that the spline refuses makes evaluateSegment fall back to
    // the key's colour.
    myKeys[index].basis = basis;
    invalidateSpline();
}

const UT_SplineRampKey* UT_SplineRamp::setCurrentKeyColor(const float rgba[4])
{
    invalidateSpline();
    // Without a current key the colour goes to key 0, which does not become current by it.
    const int index = effectiveCurrentKey();
    if (index < 0)
        return nullptr;
    setKeyColor(index, rgba);
    return &myKeys[index];
}

const UT_SplineRampKey* UT_SplineRamp::setCurrentKeyColor(const double rgba[4])
{
    const float narrowed[4] = {float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3])};
    return setCurrentKeyColor(narrowed);
}

void UT_SplineRamp::setCurrentKeyBasis(int basis)
{
    invalidateSpline();
    // An empty ramp gives index -1 here, which setKeyBasis ignores.
    setKeyBasis(effectiveCurrentKey(), basis);
}

void UT_SplineRamp::setKeyFlags(int index, bool bit0, bool bit1, bool bit2)
{
    if (!inRange(index))
        return;
    uint8_t& flags = myKeys[index].flags;
    // Replaces the three low bits together: true, false, true stores 5. The spline holds no flags,
    // so it stays valid.
    flags = uint8_t((flags & ~theKeyFlags) | (bit0 ? 1 : 0) | (bit1 ? 2 : 0) | (bit2 ? 4 : 0));
}

bool UT_SplineRamp::keyFlag(int index, int bit) const
{
    // An index outside the ramp reads as set, the state new keys start in.
    if (!inRange(index))
        return true;
    return (myKeys[index].flags >> bit) & 1;
}

// --- Forms -----------------------------------------------------------------------------------------

bool UT_SplineRamp::writeJSON(UT_JSONWriter& writer) const
{
    // The points array opens with the key count, followed by one map per key; the reader uses that
    // count to know when the array must end. Flags, current key and selection are not written.
    if (!writer.openMap() || !writer.writeKey("colortype") ||
        !writer.writeString(UT_Color::typeName(myColorType)) || !writer.writeKey("points") ||
        !writer.openArray() || !writer.writeInt64(keyCount()))
        return false;
    for (const UT_SplineRampKey& key : myKeys)
    {
        const float rgba[4] = {key.r, key.g, key.b, key.a};
        if (!writer.openMap() || !writer.writeKey("t") || !writer.writeFloat32(key.position) ||
            !writer.writeKey("rgba") || !writer.writeUniformFloat32(4, rgba) ||
            !writer.writeKey("basis") || !writer.writeString(UTsplineBasisName(key.basis)) ||
            !writer.closeMap())
            return false;
    }
    return writer.closeArray() && writer.closeMap();
}

UT_OStreamTarget UT_SplineRamp::save(UT_OStreamTarget target) const
{
    bool written;
    {
        // Deleting the writer hands its last bytes to the stream.
        std::unique_ptr<UT_JSONWriter> writer(
            UTcreateJSONWriterStream(target.stream(), target.binary(), 0));
        written = writeJSON(*writer);
    }
    // Puts a writer failure into the stream state, which is how the overload returning bool learns
    // of it.
    if (!written)
        target.stream().setstate(std::ios_base::failbit);
    return target;
}

bool UT_SplineRamp::save(std::ostream& os) const
{
    save(UT_OStreamTarget(os, false));
    return !os.fail();
}

bool UT_SplineRamp::save(const char* path) const
{
    UT_OFStream os(path, std::ios_base::out | std::ios_base::trunc, 0);
    if (os.fail())
        return false;
    const bool written = save(os);
    // closeWritten stands first so that the file is closed even when writing has failed.
    return os.closeWritten() && written;
}

bool UT_SplineRamp::load(const char* path)
{
    UT_IFStream is(path, true);
    if (is.isFailed())
        return false;
    return load(is);
}

namespace
{
/// The next byte of the stream without consuming it, -1 when none comes.
int peekByte(UT_IStream& is)
{
    UT_IStreamBuf* source = is.streamBuffer();
    if (is.isFailed() || !source)
        return -1;
    // The cast keeps bytes from 128 up positive, so that byte 255 is not mistaken for the -1 that
    // means no byte.
    if (source->windowBytes() > 0 || source->refillBuffer(false))
        return static_cast<unsigned char>(*source->windowCur());
    return source->peek();
}
} // namespace

bool UT_SplineRamp::load(UT_IStream& is)
{
    emptyKeys();
    // The first byte decides between the point form and JSON. It is only peeked at, because both
    // readers need to see their input from the start.
    if (peekByte(is) == 'P')
        return loadPoints(is);
    UT_JSONParser parser;
    parser.setStream(&is);
    if (loadJSON(parser))
        return true;
    is.setFailed();
    return false;
}

namespace
{
/// Builds a ramp's keys from the events of its JSON form. Each event is checked against what
/// the form expects at that point; anything else fails the read with a message.
class ut_RampJSONHandle : public UT_JSONHandle
{
public:
    // Both references must outlive the handle; keys are appended straight to the caller's array
    // while parsing goes on.
    ut_RampJSONHandle(UT_Array<UT_SplineRampKey>& keys, int32_t& colorType)
        : myKeys(keys), myColorType(colorType)
    {
    }

    bool done() const { return myState == Done; }

    bool onNull(UT_JSONParser& p) override { return scalar(p, Scalar::None, 0, nullptr, 0); }
    bool onBool(UT_JSONParser& p, bool) override { return scalar(p, Scalar::None, 0, nullptr, 0); }
    bool onInt(UT_JSONParser& p, int64_t v) override
    {
        // The integer travels twice: as a double for positions and colours, and exactly for the
        // point count, which a double cannot hold beyond 2^53.
        return scalar(p, Scalar::Int, double(v), nullptr, 0, v);
    }
    bool onReal(UT_JSONParser& p, double v) override { return scalar(p, Scalar::Real, v, nullptr, 0); }
    bool onString(UT_JSONParser& p, const char* text, int64_t length) override
    {
        return scalar(p, Scalar::String, 0, text, length);
    }

    bool onKey(UT_JSONParser& p, const char* text, int64_t length) override
    {
        std::string key(text, size_t(length));
        // Member names match in either case. The cast matters because tolower is undefined for
        // negative char values.
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (myState == RampKey)
        {
            myState = key == "colortype" ? ColorType : key == "points" ? PointsOpen : RampKey;
            if (myState == RampKey)
                mySkipping = true; // a member of another key: its value is passed over
            return true;
        }
        if (myState == KeyKey)
        {
            myState = key == "t" ? KeyPosition : key == "rgba" ? KeyColorOpen
                      : key == "basis"                         ? KeyBasis
                                                               : KeyKey;
            if (myState == KeyKey)
                mySkipping = true;
            return true;
        }
        return fail(p, "Unexpected key in colour ramp");
    }

    bool onMapBegin(UT_JSONParser& p) override
    {
        if (mySkipping)
            return ++mySkipDepth, true;
        switch (myState)
        {
            case Start:
                myState = RampKey;
                return true;
            case KeyMap:
                // The defaults of a key whose map leaves members out: position 0, opaque black,
                // linear, the three flags set.
                myKeys.append({0, 0, 0, 0, 1, UT_SPLINE_LINEAR, 7});
                myState = KeyKey;
                return true;
            default:
                return fail(p, "Unexpected map in colour ramp");
        }
    }

    bool onMapEnd(UT_JSONParser& p) override
    {
        if (mySkipping)
            return closeSkipped();
        // Neither member is required, so an empty map reads as a ramp without keys.
        if (myState == RampKey)
            return myState = Done, true;
        if (myState == KeyKey)
        {
            ++myKeysRead;
            // After the announced number of maps only the end of the array is accepted; before
            // that, another map must follow.
            myState = myKeysRead == myCount ? PointsEnd : KeyMap;
            return true;
        }
        return fail(p, "Unexpected end of map");
    }

    bool onArrayBegin(UT_JSONParser& p) override
    {
        if (mySkipping)
            return ++mySkipDepth, true;
        if (myState == PointsOpen)
            return myState = PointsCount, true;
        if (myState == KeyColorOpen)
        {
            myComponents = 0;
            return myState = KeyColor, true;
        }
        return fail(p, myState == Start ? "Expected map object" : "Unexpected array");
    }

    bool onArrayEnd(UT_JSONParser& p) override
    {
        if (mySkipping)
            return closeSkipped();
        // Back to the ramp's members, so the colour type may come before or after the points.
        if (myState == PointsEnd)
            return myState = RampKey, true;
        if (myState == KeyColor && myComponents == 4)
            return myState = KeyKey, true;
        if (myState == KeyColor)
            return fail(p, "Expected four colour components");
        return fail(p, "Expected as many key maps as the point count says");
    }

private:
    // Names what the reader expects next; an event that does not fit the state fails the read.
    enum State
    {
        Start,
        RampKey,
        ColorType,
        PointsOpen,
        PointsCount,
        KeyMap,
        KeyKey,
        KeyPosition,
        KeyColorOpen,
        KeyColor,
        KeyBasis,
        PointsEnd,
        Done,
    };
    enum class Scalar
    {
        None,
        Int,
        Real,
        String
    };

    bool fail(UT_JSONParser& p, const char* message)
    {
        p.reportFatal("%s", message);
        return false;
    }

    bool closeSkipped()
    {
        // The skipped value is over when the container that opened it closes; inner ones just
        // lower the depth.
        if (--mySkipDepth == 0)
            mySkipping = false;
        return true;
    }

    bool scalar(UT_JSONParser& p, Scalar kind, double number, const char* text, int64_t length,
                int64_t integer = 0)
    {
        if (mySkipping)
        {
            // At depth 0 the scalar is itself the skipped value; deeper down it is one element of
            // it.
            if (mySkipDepth == 0)
                mySkipping = false;
            return true;
        }
        const bool isNumber = kind == Scalar::Int || kind == Scalar::Real;
        switch (myState)
        {
            case ColorType:
                if (kind != Scalar::String)
                    return fail(p, "Expected a colour type name");
                myColorType = UT_Color::typeFromName(std::string(text, size_t(length)).c_str());
                return myState = RampKey, true;
            case PointsCount:
                // Negative counts are taken as 0. A real number is accepted too and truncated; the
                // bound keeps it inside the int64 range, where a conversion beyond it would be
                // undefined.
                if (kind == Scalar::Int)
                    myCount = std::max<int64_t>(integer, 0);
                else if (kind == Scalar::Real && std::isfinite(number) &&
                         std::fabs(number) < 9.2e18)
                    myCount = std::max<int64_t>(int64_t(number), 0);
                else
                    return fail(p, "Expected the number of points");
                // A count of 0 goes straight to expecting the end of the array, since no key map
                // will come to advance the state.
                return myState = myCount == 0 ? PointsEnd : KeyMap, true;
            case KeyPosition:
                if (!isNumber)
                    return fail(p, "Expected a key position");
                myKeys.last().position = float(number);
                return myState = KeyKey, true;
            case KeyColor:
                if (!isNumber)
                    return fail(p, "Expected colour components");
                // Relies on r, g, b and a being adjacent floats in that order in the key. Further
                // components are counted but not stored, so that onArrayEnd can reject a list of
                // five.
                if (myComponents < 4)
                    (&myKeys.last().r)[myComponents] = float(number);
                ++myComponents;
                return true;
            case KeyBasis:
                if (kind != Scalar::String)
                    return fail(p, "Expected a basis name");
                // The text comes with a length, so a string copy supplies the terminator that the
                // lookup needs.
                myKeys.last().basis =
                    UTsplineBasisFromName(std::string(text, size_t(length)).c_str());
                return myState = KeyKey, true;
            case Start:
                return fail(p, "Expected map object");
            default:
                return fail(p, "Unexpected value in colour ramp");
        }
    }

    UT_Array<UT_SplineRampKey>& myKeys;
    int32_t& myColorType;
    State myState = Start;
    bool mySkipping = false;
    int64_t mySkipDepth = 0;
    int64_t myCount = 0;
    int64_t myKeysRead = 0;
    int myComponents = 0;
};
} // namespace

bool UT_SplineRamp::loadJSON(UT_JSONParser& parser)
{
    emptyKeys();
    // Starts from the present type, which therefore stays when the input names none.
    int32_t colorType = myColorType;
    ut_RampJSONHandle handle(myKeys, colorType);
    // Success also requires the ramp's own map to have been closed. After a failure the keys read
    // so far remain in the ramp.
    const bool ok = parser.parseValue(&handle) && handle.done();
    myColorType = colorType;
    // The handle appended to the key array directly, without going through insertKey, so the
    // spline is invalidated again here.
    invalidateSpline();
    return ok;
}

namespace
{
bool beginsWith(const UT_TextBuffer& line, const char* prefix)
{
    return std::strncmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

/// One point line: "%d: %g %g %g c(%g, %g, %g, %g)", or the same with three colour components
/// and alpha 0. The two numbers after the position are read and ignored. The numbers are data:
/// they are read as in the C locale on this thread, whatever locale the process has.
bool parsePoint(const char* line, long long& number, float& position, float rgba[4])
{
    // For "C" the C library hands out its own static locale object, which nothing frees.
    static const locale_t theCLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale affects just this thread, and its previous locale is put back before returning; a
    // process locale with a decimal comma would otherwise misread 0.5.
    const locale_t previous = uselocale(theCLocale);
    float ignored[2];
    bool read = std::sscanf(line, "%lld: %g %g %g c(%g, %g, %g, %g)", &number, &position,
                            &ignored[0], &ignored[1], &rgba[0], &rgba[1], &rgba[2], &rgba[3]) == 8;
    if (!read)
    {
        // Both scans must reach their full conversion count, 8 or 7, so a line that breaks off
        // early is refused.
        rgba[3] = 0;
        read = std::sscanf(line, "%lld: %g %g %g c(%g, %g, %g)", &number, &position, &ignored[0],
                           &ignored[1], &rgba[0], &rgba[1], &rgba[2]) == 7;
    }
    uselocale(previous);
    return read;
}
} // namespace

bool UT_SplineRamp::loadPoints(UT_IStream& is)
{
    UT_TextBuffer line;
    if (!is.readUntilChar(line, '\n') || !beginsWith(line, "POINTS"))
        return false;
    // Adds to the ramp's present keys; load empties it before calling this.
    invalidateSpline();

    long long expected = 1;
    float lastPosition = 0;
    for (;;)
    {
        // The end of the input is a valid end of the points. The unclamped last position is tested
        // because insertKey clamps: a last point at 1.5 is stored at 1 but makes the load return
        // false.
        if (is.readLineSkippingComments(line, '#', true) == 0)
            return expected == 1 || lastPosition <= 1;
        if (beginsWith(line, "POLYS"))
        {
            // The line after it and every line through the first that begins with "END".
            is.readUntilChar(line, '\n');
            while (is.readUntilChar(line, '\n') && !beginsWith(line, "END"))
            {
            }
            return expected == 1 || lastPosition <= 1;
        }
        long long number = 0;
        float position = 0;
        float rgba[4] = {0, 0, 0, 0};
        if (!parsePoint(line.c_str(), number, position, rgba))
            return false;
        // The first point has to sit exactly at 0.
        if (expected == 1 && position != 0)
            return false;
        insertKey(position, rgba, UT_SPLINE_LINEAR);
        // Points are numbered from 1 without gaps and must not go backwards; the negated
        // comparison also refuses a NaN. The check follows the insertion, so the refused point is
        // still among the keys when false is returned.
        if (number != expected || (expected > 1 && !(position >= lastPosition)))
            return false;
        lastPosition = position;
        ++expected;
    }
}
