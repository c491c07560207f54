// The environment control: value rules, every variable of the four tables read back through the
// re-read operation, updates by name and by index, names and aliases, and the completeness check.
#include "../support/ProcessState.h"
#include "UT_EnvTestRows.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
/// The slot index of an on/off or integer variable, or -1.
int32_t intSlotOf(const char* name)
{
    // On/off and integer variables share one run of slot numbers, so both tables are searched for
    // a name. Both walks stop at the row whose name is null.
    for (const UT_EnvBoolEntry* e = UTenvBoolTable; e->name; ++e)
        if (std::strcmp(e->name, name) == 0)
            return e->index;
    for (const UT_EnvIntEntry* e = UTenvIntTable; e->name; ++e)
        if (std::strcmp(e->name, name) == 0)
            return e->index;
    // No row can hold this index. Callers assert that the result is at least 0 before they use it
    // to read a slot.
    return -1;
}

// Gives the row itself rather than its index, because EveryIntVariable takes the default and the
// bounds from it where the list of expected rows states none.
const UT_EnvIntEntry* intRowOf(const std::string& name)
{
    for (const UT_EnvIntEntry* e = UTenvIntTable; e->name; ++e)
        if (name == e->name)
            return e;
    return nullptr;
}

// Float slots are numbered on their own: the index found here fits getFloat and means something
// else to getInt.
int32_t floatSlotOf(const char* name)
{
    for (const UT_EnvFloatEntry* e = UTenvFloatTable; e->name; ++e)
        if (std::strcmp(e->name, name) == 0)
            return e->index;
    return -1;
}

/// Frees the string slots of an object of a test, as a reload does before it loads again.
void freeStrings(UT_EnvControl& env)
{
    // The loop variable is a reference to the pointer, so clearing it below changes the object and
    // not a copy.
    for (char*& slot : env.stringValues)
    {
        // The address 1 is the marker a load leaves in a string slot that no row filled. It did
        // not come from the heap, so it must not be passed to free; a null slot may be, since free
        // ignores null.
        if (slot != reinterpret_cast<char*>(1))
            std::free(slot);
        // Cleared so that neither the next load nor the object's destructor meets a pointer that
        // is already released.
        slot = nullptr;
    }
}

/// Sets the variable in the process environment (null removes it), then has the control
/// re-read it.
void reread(const std::string& name, const char* text)
{
    // The environment has to change first: the update below gets no value of its own and reads
    // whatever the process environment holds at that moment.
    if (text)
        UTsetEnv(name.c_str(), text);
    else
        UTunsetEnv(name.c_str());
    // A null value asks for a re-read. The result is true if a table has a row of this name, so
    // this helper fails the test when it is given an alias or an unknown name.
    EXPECT_TRUE(UT_EnvControl::updateVariable(name.c_str(), nullptr)) << name;
}

// Reads the shared instance. Tests that work on an object of their own look at its intValues
// directly instead.
int32_t intSlot(int32_t index)
{
    return UT_EnvControl::getInt(index);
}

std::string text(const char* s)
{
    // The leading "=" keeps an empty string apart from no string at all: "" gives "=", null gives
    // "(null)", and a variable that really holds "(null)" gives "=(null)".
    return s ? std::string("=") + s : std::string("(null)");
}

std::string printed(double value)
{
    char buffer[64];
    // Seventeen significant digits are enough for a double to survive the trip through text, so
    // the control parses the very number the test computed.
    std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    return buffer;
}

/// The float a double reads back as once stored, NaN compared as equal.
bool sameFloat(float stored, double expected)
{
    // Slots hold floats, so the expected value has to lose the same digits before the comparison:
    // 3.3 as a double differs from 3.3 stored as a float.
    const float narrowed = static_cast<float>(expected);
    // NaN is unequal to everything, itself included, so a plain comparison would reject a slot
    // that rightly holds it.
    return std::isnan(narrowed) ? std::isnan(stored) : stored == narrowed;
}

// --- Value rules ------------------------------------------------------------------------------

struct ut_IntCase
{
    // Has to be the name of an on/off or an integer row, as the slot is looked up in those two
    // tables.
    const char* name;
    const char* text; ///< null: the variable is unset
    // The same value is expected from both roads of checkIntCase.
    int32_t expected;
};

/// Each case through both roads: the environment changed first and then re-read, and the value
/// handed to updateVariable, which also writes it into the environment.
void checkIntCase(const ut_IntCase& c)
{
    SCOPED_TRACE(std::string(c.name) + " " + text(c.text));
    const int32_t slot = intSlotOf(c.name);
    // A failed assertion leaves this helper but not the calling test, so the remaining cases still
    // run. It also keeps a slot of -1 from being used as an index.
    ASSERT_GE(slot, 0);
    // Declared before the first change and once per case, so that what one case sets does not
    // reach the next.
    support::SavedVariables saved{c.name};
    // An empty text takes the second road alone. There it counts as a text of its own: for
    // QUILLON_VERBOSE_ERROR it gives 1, although the unset variable gives 0.
    if (!c.text || *c.text)
    {
        reread(c.name, c.text);
        EXPECT_EQ(intSlot(slot), c.expected) << "re-read from the environment";
    }
    // The second road needs a text, because updateVariable takes null as the request to re-read.
    if (!c.text)
        return;
    // Clears what the first road left behind, so that the environment text checked at the end can
    // only have been written by updateVariable.
    UTunsetEnv(c.name);
    EXPECT_TRUE(UT_EnvControl::updateVariable(c.name, c.text));
    EXPECT_EQ(intSlot(slot), c.expected) << "value given";
    // The empty text removes the variable from the environment.
    EXPECT_EQ(text(UTgetEnv(c.name)), *c.text ? text(c.text) : text(nullptr));
}

TEST(UT_EnvControl, BoolRule)
{
    // The row's default picks the rule, and the text is compared as a whole, not as a number. With
    // default 0, "01" is not "0" and gives 1; with default 1, "10" is not "1" and gives 0; with
    // default 2, even "2" gives 0.
    const ut_IntCase cases[] = {
        // Default 0: only "0" gives 0.
        {"QUILLON_VERBOSE_ERROR", nullptr, 0},
        {"QUILLON_VERBOSE_ERROR", "1", 1},
        {"QUILLON_VERBOSE_ERROR", "0", 0},
        {"QUILLON_VERBOSE_ERROR", "yes", 1},
        {"QUILLON_VERBOSE_ERROR", "true", 1},
        {"QUILLON_VERBOSE_ERROR", "10", 1},
        {"QUILLON_VERBOSE_ERROR", "01", 1},
        {"QUILLON_VERBOSE_ERROR", "2", 1},
        {"QUILLON_VERBOSE_ERROR", "", 1},
        // Default 1: only "1" gives 1.
        {"QUILLON_INTERACTIVE_ASSERTS", nullptr, 1},
        {"QUILLON_INTERACTIVE_ASSERTS", "1", 1},
        {"QUILLON_INTERACTIVE_ASSERTS", "0", 0},
        {"QUILLON_INTERACTIVE_ASSERTS", "yes", 0},
        {"QUILLON_INTERACTIVE_ASSERTS", "true", 0},
        {"QUILLON_INTERACTIVE_ASSERTS", "10", 0},
        {"QUILLON_INTERACTIVE_ASSERTS", "", 0},
        // Default 2 while unset; 0 or 1 once set.
        {"QUILLON_NESK_VERSION", nullptr, 2},
        {"QUILLON_NESK_VERSION", "1", 1},
        {"QUILLON_NESK_VERSION", "0", 0},
        {"QUILLON_NESK_VERSION", "2", 0},
        {"QUILLON_NESK_VERSION", "x", 0},
        // The fixed word alone.
        {"QUILLON_EXPERIMENTAL", nullptr, 0},
        {"QUILLON_EXPERIMENTAL", "pomvel", 1},
        {"QUILLON_EXPERIMENTAL", "pomvel ", 0},
        {"QUILLON_EXPERIMENTAL", "pomvelx", 0},
        {"QUILLON_EXPERIMENTAL", "Pomvel", 0},
        {"QUILLON_EXPERIMENTAL", "pomve", 0},
        {"QUILLON_EXPERIMENTAL", "1", 0},
        {"QUILLON_EXPERIMENTAL", "", 0},
    };
    for (const ut_IntCase& c : cases)
        checkIntCase(c);
}

TEST(UT_EnvControl, IntRule)
{
    // Parsing comes first, then the clamp. "0x1Fzz" stops at the first character that is no hex
    // digit and gives 31, and a leading zero does not mean octal, so "017" gives 17. After the 0x
    // prefix a sign is still accepted, so "0x-5" gives -5. "2000000000" fits an int32_t and is
    // then lowered to 2^30 = 1073741824.
    const ut_IntCase cases[] = {
        // QUILLON_PERFORMANCE_SIZE: default 1500, [0, 2^30].
        {"QUILLON_PERFORMANCE_SIZE", nullptr, 1500},
        {"QUILLON_PERFORMANCE_SIZE", "300", 300},
        {"QUILLON_PERFORMANCE_SIZE", "0x1F", 31},
        {"QUILLON_PERFORMANCE_SIZE", "0X1f", 31},
        {"QUILLON_PERFORMANCE_SIZE", "0x1Fzz", 31},
        {"QUILLON_PERFORMANCE_SIZE", "0X", 0},
        {"QUILLON_PERFORMANCE_SIZE", "0x", 0},
        {"QUILLON_PERFORMANCE_SIZE", "0xg", 0},
        {"QUILLON_PERFORMANCE_SIZE", "12abc", 12},
        {"QUILLON_PERFORMANCE_SIZE", " 42", 42},
        {"QUILLON_PERFORMANCE_SIZE", "017", 17},
        {"QUILLON_PERFORMANCE_SIZE", "abc", 0},
        {"QUILLON_PERFORMANCE_SIZE", "", 0},
        {"QUILLON_PERFORMANCE_SIZE", "-5", 0},
        {"QUILLON_PERFORMANCE_SIZE", "1073741824", 1073741824},
        {"QUILLON_PERFORMANCE_SIZE", "2000000000", 1073741824},
        {"QUILLON_PERFORMANCE_SIZE", "99999999999999999999", 1073741824},
        {"QUILLON_PERFORMANCE_SIZE", "0x7FFFFFFFFF", 1073741824},
        // QUILLON_CONSOLE_LINES: [64, 65535]; text without a number reads 0, then the min.
        {"QUILLON_CONSOLE_LINES", nullptr, 256},
        {"QUILLON_CONSOLE_LINES", "abc", 64},
        {"QUILLON_CONSOLE_LINES", "64", 64},
        {"QUILLON_CONSOLE_LINES", "65", 65},
        {"QUILLON_CONSOLE_LINES", "65534", 65534},
        {"QUILLON_CONSOLE_LINES", "65536", 65535},
        // QUILLON_MAXTHREADS: [-128, 1024]; signs, saturation at the int32 range.
        {"QUILLON_MAXTHREADS", nullptr, 0},
        {"QUILLON_MAXTHREADS", "-5", -5},
        {"QUILLON_MAXTHREADS", "+7", 7},
        {"QUILLON_MAXTHREADS", "-129", -128},
        {"QUILLON_MAXTHREADS", "-99999999999999", -128},
        {"QUILLON_MAXTHREADS", "0x-5", -5},
        // The number parser takes a sign after leading white space.
        {"QUILLON_MAXTHREADS", " \t-5", -5},
        {"QUILLON_MAXTHREADS", "- 5", 0},
        {"QUILLON_MAXTHREADS", "--5", 0},
        // A default below the min is kept while unset, and clamped once set.
        {"QUILLON_RMAN_CURVE_STEP", nullptr, -1},
        {"QUILLON_RMAN_CURVE_STEP", "0", 1},
        {"QUILLON_UI_QUEUE_SIZE", nullptr, -1},
        {"QUILLON_UI_QUEUE_SIZE", "-1", 0},
        {"FPS", nullptr, -1},
        {"QUILLON_VURM_MOTION_SAMPLES", nullptr, -1},
    };
    for (const ut_IntCase& c : cases)
        checkIntCase(c);

    // A number far longer than any buffer saturates and is clamped like a short one.
    const std::string longNumber(5000, '9');
    // The case holds a bare pointer into longNumber, which outlives the call.
    checkIntCase({"QUILLON_PERFORMANCE_SIZE", longNumber.c_str(), 1073741824});
    // The joined string is a temporary. It lives until the end of this full expression, and so for
    // as long as checkIntCase uses the pointer.
    checkIntCase({"QUILLON_MAXTHREADS", ("-" + longNumber).c_str(), -128});
}

TEST(UT_EnvControl, FloatRule)
{
    struct ut_FloatCase
    {
        const char* name;
        const char* text;
        double expected; ///< narrowed to float before the comparison
    };
    // Which NaN this is does not matter: sameFloat accepts any NaN in the slot, so one constant
    // serves both "nan" and "-nan".
    const double nan = std::nan("");
    // The unset default of QUILLON_WF_GAMMA, -1, lies below its minimum and is kept, whereas a
    // given "-3" is raised to 1e-17. NaN passes the bounds unchanged. Parsing stops at the first
    // character that does not fit, with the point as the decimal sign: "2,5" gives 2 and "1_000"
    // gives 1. Hex floats are read too: "0x1.8p1" is 1.5 * 2 = 3.
    const ut_FloatCase cases[] = {
        {"QUILLON_WF_GAMMA", nullptr, -1.0},
        {"QUILLON_WF_GAMMA", "0", 1e-17f},
        {"QUILLON_WF_GAMMA", "-3", 1e-17f},
        {"QUILLON_WF_GAMMA", "2.5", 2.5},
        {"QUILLON_WF_GAMMA", "1e300", 1e17f},
        {"QUILLON_WF_GAMMA", "inf", 1e17f},
        {"QUILLON_WF_GAMMA", "-inf", 1e-17f},
        {"QUILLON_WF_GAMMA", "nan", nan},
        {"QUILLON_OGL_MAX_GL_VERSION", "1e300", 10.0},
        {"QUILLON_OGL_MAX_GL_VERSION", "abc", 0.0},
        {"QUILLON_OGL_MAX_GL_VERSION", "", 0.0},
        {"QUILLON_OGL_MAX_GL_VERSION", "3.3", 3.3},
        {"QUILLON_OGL_MAX_GL_VERSION", "0x1.8p1", 3.0},
        {"QUILLON_OGL_MAX_GL_VERSION", "4.5xyz", 4.5},
        {"QUILLON_MITCHELL_B", nullptr, 0.333333f},
        {"QUILLON_MITCHELL_B", "0.1", 0.1},
        {"QUILLON_MITCHELL_B", "-10.5", -10.0},
        {"QUILLON_GAUSS_EXP", "-0.1", -0.1f},
        {"QUILLON_GAUSS_EXP", "-0.2", -0.2},
        // Overflow to infinity and underflow to zero are clamped; a signed NaN stays NaN.
        {"QUILLON_WF_GAMMA", "1e99999", 1e17f},
        {"QUILLON_WF_GAMMA", "-1e99999", 1e-17f},
        {"QUILLON_WF_GAMMA", "1e-99999", 1e-17f},
        {"QUILLON_WF_GAMMA", "-nan", nan},
        {"QUILLON_WF_GAMMA", " \t2.5", 2.5},
        {"QUILLON_WF_GAMMA", "2,5", 2.0},
        {"QUILLON_WF_GAMMA", "1_000", 1.0},
    };
    for (const ut_FloatCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + text(c.text));
        const int32_t slot = floatSlotOf(c.name);
        ASSERT_GE(slot, 0);
        support::SavedVariables saved{c.name};
        // As in checkIntCase, the empty text is checked only as a value handed over.
        if (!c.text || *c.text)
        {
            reread(c.name, c.text);
            // Compared through sameFloat because an equality check could not succeed for the NaN
            // cases. The slot's value is streamed so that a failure shows it.
            EXPECT_TRUE(sameFloat(UT_EnvControl::getFloat(slot), c.expected))
                << UT_EnvControl::getFloat(slot);
        }
        if (!c.text)
            continue;
        EXPECT_TRUE(UT_EnvControl::updateVariable(c.name, c.text));
        EXPECT_TRUE(sameFloat(UT_EnvControl::getFloat(slot), c.expected))
            << UT_EnvControl::getFloat(slot);
    }
}

TEST(UT_EnvControl, StringRule)
{
    // One variable with a default text and one without, since the two differ in what they read
    // while unset.
    support::SavedVariables saved{"QUILLON_BACKUP_FILENAME", "QUILLON_PATHMAP"};
    reread("QUILLON_BACKUP_FILENAME", nullptr);
    // The dollar signs are part of the stored text: the control hands the default out as it
    // stands.
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_BACKUP_FILENAME), "$BASENAME_bak$N");
    reread("QUILLON_BACKUP_FILENAME", "$HOME/x y");
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_BACKUP_FILENAME), "$HOME/x y")
        << "no expansion";
    reread("QUILLON_PATHMAP", nullptr);
    // Without a default an unset string reads null and not "", so callers of getString have to be
    // ready for null.
    EXPECT_EQ(UT_EnvControl::getString(ENV_QUILLON_PATHMAP), nullptr);

    // Slot and environment part ways here: the slot holds an empty string while the variable is
    // gone. A later re-read would find it unset and turn the slot back to null.
    EXPECT_TRUE(UT_EnvControl::updateVariable("QUILLON_PATHMAP", ""));
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_PATHMAP), "");
    EXPECT_EQ(UTgetEnv("QUILLON_PATHMAP"), nullptr);
}

// --- Every row of the four tables --------------------------------------------------------------

TEST(UT_EnvControl, EveryBoolVariable)
{
    for (const ut_EnvTestRow& row : utEnvTestRows("bool"))
    {
        SCOPED_TRACE(row.name);
        support::SavedVariables saved;
        saved.save(row.name);
        // std::stoi throws on text without a number, so an on/off row in the expected list must
        // state its default.
        const int32_t def = std::stoi(row.defaultText);
        // This row accepts one fixed word in place of 0 and 1, so three of the expectations below
        // treat it apart.
        const bool experimental = row.name == "QUILLON_EXPERIMENTAL";
        reread(row.name, nullptr);
        EXPECT_EQ(intSlot(row.index), def);
        reread(row.name, "0");
        // Zero under every rule: it is the one text that gives 0 for a default of 0, it is not "1"
        // for the other defaults, and it is not the fixed word.
        EXPECT_EQ(intSlot(row.index), 0);
        reread(row.name, "1");
        EXPECT_EQ(intSlot(row.index), experimental ? 0 : 1);
        reread(row.name, "on");
        // The || binds tighter than the conditional. "on" gives 1 for a row with default 0, and 0
        // for a default of 1 or 2 and for the fixed-word row.
        EXPECT_EQ(intSlot(row.index), experimental || def != 0 ? 0 : 1);
        reread(row.name, "pomvel");
        // The fixed word is just another text to ordinary rows, so they answer as they did to
        // "on"; the experimental row turns to 1.
        EXPECT_EQ(intSlot(row.index), experimental || def == 0 ? 1 : 0);
    }
}

TEST(UT_EnvControl, EveryIntVariable)
{
    for (const ut_EnvTestRow& row : utEnvTestRows("int"))
    {
        SCOPED_TRACE(row.name);
        // Serves as the fallback for rows whose expected default or bounds are not stated. For
        // those, the test checks that the control obeys its own table.
        const UT_EnvIntEntry* entry = intRowOf(row.name);
        ASSERT_NE(entry, nullptr);
        const int32_t def = row.hasDefault() ? std::stoi(row.defaultText) : entry->defaultValue;
        const int32_t lo = row.hasBounds() ? std::stoi(row.minText) : entry->minValue;
        const int32_t hi = row.hasBounds() ? std::stoi(row.maxText) : entry->maxValue;
        // Summed in 64 bits, because two int32_t bounds can overflow when added. For
        // QUILLON_CONSOLE_LINES this gives (64 + 65535) / 2 = 32799.
        const int64_t mid = (int64_t(lo) + hi) / 2;
        support::SavedVariables saved;
        saved.save(row.name);

        reread(row.name, nullptr);
        EXPECT_EQ(intSlot(row.index), def) << "unset";
        const struct
        {
            // Wider than a slot, so that one below the minimum or one above the maximum can be
            // written even when the bound is the end of the int32_t range. The two halves of the
            // int64_t limits lie far outside that range.
            int64_t value;
            int32_t expected;
        } values[] = {{lo, lo},
                      {hi, hi},
                      {int64_t(lo) - 1, lo},
                      {int64_t(hi) + 1, hi},
                      {mid, int32_t(mid)},
                      {INT64_MIN / 2, lo},
                      {INT64_MAX / 2, hi}};
        for (const auto& v : values)
        {
            reread(row.name, std::to_string(v.value).c_str());
            EXPECT_EQ(intSlot(row.index), v.expected) << v.value;
        }
        // A negative number is left out because %llx prints its 64-bit pattern: -1 would become
        // 0xffffffffffffffff, a huge positive number that is clamped to the maximum.
        if (mid >= 0)
        {
            char hex[32];
            // The format needs an unsigned long long. For QUILLON_MAXTHREADS the middle is (-128 +
            // 1024) / 2 = 448, printed as 0x1c0.
            std::snprintf(hex, sizeof(hex), "0x%llx", static_cast<unsigned long long>(mid));
            reread(row.name, hex);
            EXPECT_EQ(intSlot(row.index), int32_t(mid)) << hex;
        }
    }
}

TEST(UT_EnvControl, EveryFloatVariable)
{
    for (const ut_EnvTestRow& row : utEnvTestRows("float"))
    {
        SCOPED_TRACE(row.name);
        // Default and bounds stay doubles here and are narrowed inside sameFloat, just before the
        // comparison.
        const double def = utEnvTestNumber(row.defaultText);
        const double lo = utEnvTestNumber(row.minText);
        const double hi = utEnvTestNumber(row.maxText);
        support::SavedVariables saved;
        saved.save(row.name);

        reread(row.name, nullptr);
        EXPECT_TRUE(sameFloat(UT_EnvControl::getFloat(row.index), def)) << "unset";
        // The step past a bound is at least 1 and at least the size of the bound. Near 1e17
        // neighbouring doubles are 16 apart, so adding 1 would be lost in rounding, while adding
        // the bound gives 2e17. Near 1e-17 the 1 takes over and the value lands close to -1. The
        // last two values fit a double but not a float.
        const struct
        {
            double value;
            double expected;
        } values[] = {{lo, lo},
                      {hi, hi},
                      {lo - std::max(1.0, std::fabs(lo)), lo},
                      {hi + std::max(1.0, std::fabs(hi)), hi},
                      {(lo + hi) / 2, (lo + hi) / 2},
                      {-1e300, lo},
                      {1e300, hi}};
        for (const auto& v : values)
        {
            reread(row.name, printed(v.value).c_str());
            EXPECT_TRUE(sameFloat(UT_EnvControl::getFloat(row.index), v.expected))
                << printed(v.value) << " read " << UT_EnvControl::getFloat(row.index);
        }
    }
}

TEST(UT_EnvControl, EveryStringVariable)
{
    for (const ut_EnvTestRow& row : utEnvTestRows("string"))
    {
        SCOPED_TRACE(row.name);
        support::SavedVariables saved;
        saved.save(row.name);
        reread(row.name, nullptr);
        // Rows that state no default are not checked while unset; they still take part in the
        // check of a set value below.
        if (row.hasDefault())
        {
            // An empty optional means that the default is null, which is a stated default and not
            // the same as a row that states none.
            std::optional<std::string> def = utEnvTestString(row.defaultText);
            EXPECT_EQ(text(UT_EnvControl::getString(row.index)),
                      def ? text(def->c_str()) : text(nullptr));
        }
        // The row's own name is part of the text, so a value that ended up in another variable's
        // slot would show.
        const std::string value = "value of " + row.name;
        reread(row.name, value.c_str());
        EXPECT_EQ(text(UT_EnvControl::getString(row.index)), text(value.c_str()));
    }
}

TEST(UT_EnvControl, NamesAndAliasesByIndex)
{
    for (const ut_EnvTestRow& row : utEnvTestRows())
    {
        SCOPED_TRACE(row.name);
        const char* name = nullptr;
        const char* alias = nullptr;
        // On/off and integer rows answer through the same pair of functions, since they share
        // their slot numbers.
        if (row.kind == "bool" || row.kind == "int")
        {
            name = UT_EnvControl::intVariableName(row.index);
            alias = UT_EnvControl::intVariableAlias(row.index);
        }
        else if (row.kind == "float")
        {
            name = UT_EnvControl::floatVariableName(row.index);
            alias = UT_EnvControl::floatVariableAlias(row.index);
        }
        else
        {
            name = UT_EnvControl::stringVariableName(row.index);
            alias = UT_EnvControl::stringVariableAlias(row.index);
        }
        EXPECT_STREQ(name, row.name.c_str());
        // Two null pointers count as equal here, so a row without an alias must yield null and not
        // an empty string.
        EXPECT_STREQ(alias, row.aliasOrNull());
    }
    // Fixed numbers, independent of the list of expected rows, pin a few slots down.
    EXPECT_STREQ(UT_EnvControl::intVariableName(35), "QUILLON_MAX_DESCRIPTORS");
    // The same text is the name of slot 92 and the alias of slot 94; NameThatIsAlsoAnAlias shows
    // which one an update reaches.
    EXPECT_STREQ(UT_EnvControl::intVariableName(92), "QUILLON_VELM_FROM_PATH");
    EXPECT_STREQ(UT_EnvControl::intVariableAlias(94), "QUILLON_VELM_FROM_PATH");
    EXPECT_STREQ(UT_EnvControl::stringVariableName(ENV_QUILLON_TEMP_DIR), "QUILLON_TEMP_DIR");
    // No on/off or integer row holds these numbers, and the negative one has to be refused as
    // well.
    for (int32_t index : {9, 165, 251, -1, 277})
    {
        EXPECT_EQ(UT_EnvControl::intVariableName(index), nullptr) << index;
        EXPECT_EQ(UT_EnvControl::intVariableAlias(index), nullptr) << index;
    }
    // A row that exists but has no alias also gives null, so a null alias does not tell that the
    // index is unused. The name does.
    EXPECT_EQ(UT_EnvControl::intVariableAlias(ENV_QUILLON_MAXTHREADS), nullptr);
    EXPECT_EQ(UT_EnvControl::floatVariableName(13), nullptr);
    EXPECT_EQ(UT_EnvControl::floatVariableAlias(0), nullptr);
    EXPECT_EQ(UT_EnvControl::stringVariableName(31), nullptr);
    EXPECT_EQ(UT_EnvControl::stringVariableAlias(31), nullptr);
    EXPECT_EQ(UT_EnvControl::stringVariableName(165), nullptr);
}

// --- Updates ----------------------------------------------------------------------------------

// Aliases and unknown names are not found: no slot and no environment variable changes.
TEST(UT_EnvControl, UpdateVariableIgnoresAliasesAndUnknownNames)
{
    for (const ut_EnvTestRow& row : utEnvTestRows())
    {
        // "-" stands for no alias. The other exception is also a row's own name, so an update does
        // find it and the expectations below would not hold.
        if (row.alias == "-" || row.alias == "QUILLON_VELM_FROM_PATH")
            continue;
        SCOPED_TRACE(row.alias);
        support::SavedVariables saved{row.alias.c_str(), row.name.c_str()};
        // Alias and name are both removed and the row re-read, so that the slot starts from its
        // default.
        UTunsetEnv(row.alias.c_str());
        UTunsetEnv(row.name.c_str());
        UT_EnvControl::updateVariable(row.name.c_str(), nullptr);
        const UT_EnvControl* env = UT_EnvControl::instance();
        const int32_t intBefore = env->intValues[row.index];
        const float floatBefore = env->floatValues[row.index];
        // Kept as a copy of the text and not as a pointer, so the comparison also holds its
        // meaning if the slot's memory were replaced.
        const std::string stringBefore = text(env->stringValues[row.index]);

        // Gives a re-read through the alias something to pick up; without it an unchanged slot
        // would prove nothing.
        UTsetEnv(row.alias.c_str(), "1");
        EXPECT_FALSE(UT_EnvControl::updateVariable(row.alias.c_str(), nullptr));
        // The value differs from the one in the environment, so the next check would notice if the
        // refused update had written it.
        EXPECT_FALSE(UT_EnvControl::updateVariable(row.alias.c_str(), "0"));
        EXPECT_STREQ(UTgetEnv(row.alias.c_str()), "1");
        EXPECT_EQ(env->intValues[row.index], intBefore);
        EXPECT_EQ(env->floatValues[row.index], floatBefore);
        EXPECT_EQ(text(env->stringValues[row.index]), stringBefore);
    }

    support::SavedVariables saved{"QUILLON_NO_SUCH_VARIABLE"};
    UTunsetEnv("QUILLON_NO_SUCH_VARIABLE");
    // For an unknown name updateVariable leaves the environment alone, unlike setVariable, which
    // writes it in any case.
    EXPECT_FALSE(UT_EnvControl::updateVariable("QUILLON_NO_SUCH_VARIABLE", "1"));
    EXPECT_EQ(UTgetEnv("QUILLON_NO_SUCH_VARIABLE"), nullptr);
    EXPECT_FALSE(UT_EnvControl::updateVariable("", "1"));
    EXPECT_FALSE(UT_EnvControl::updateVariable("quillon_maxthreads", "1")) << "exact case";
}

// A name that is both a row's name and another row's alias means the row it names.
TEST(UT_EnvControl, NameThatIsAlsoAnAlias)
{
    support::SavedVariables saved{"QUILLON_VELM_FROM_PATH", "QUILLON_DISABLE_EXPORT_RENAME"};
    // Brings slot 94, the row that has the other name as its alias, to its default of 0 before the
    // update.
    reread("QUILLON_DISABLE_EXPORT_RENAME", nullptr);
    EXPECT_TRUE(UT_EnvControl::updateVariable("QUILLON_VELM_FROM_PATH", "1"));
    EXPECT_EQ(intSlot(92), 1);
    EXPECT_EQ(intSlot(94), 0);
}

// A null name reloads all four tables from the environment.
TEST(UT_EnvControl, UpdateVariableWithoutNameReloadsEverything)
{
    {
        // The inner block ends the life of this object before the last two checks, which look at
        // the state it restores.
        support::SavedVariables saved{"QUILLON_VERBOSE_ERROR", "QUILLON_ERRORLOG_LEVEL",
                                      "QUILLON_LOD", "QUILLON_AUTHOR"};
        // One variable from each table, so that a reload that left out a table would fail one of
        // the checks.
        UTsetEnv("QUILLON_VERBOSE_ERROR", "1");
        UTsetEnv("QUILLON_ERRORLOG_LEVEL", "5");
        UTsetEnv("QUILLON_LOD", "0.5");
        UTsetEnv("QUILLON_AUTHOR", "a@b");
        // False although everything was reloaded: the result tells whether a named row was found,
        // and here there is no name. It must not be taken as a sign that the reload failed.
        EXPECT_FALSE(UT_EnvControl::updateVariable(nullptr, "ignored"));
        EXPECT_EQ(intSlot(ENV_QUILLON_VERBOSE_ERROR), 1);
        EXPECT_EQ(intSlot(ENV_QUILLON_ERRORLOG_LEVEL), 5);
        EXPECT_EQ(UT_EnvControl::getFloat(ENV_QUILLON_LOD), 0.5f);
        EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_AUTHOR), "a@b");
        // Not set in this test, so it shows that string slots get their defaults again in a
        // reload.
        EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_BACKUP_FILENAME), "$BASENAME_bak$N");
        EXPECT_EQ(UTgetEnv("ignored"), nullptr);
    }
    // No re-read stands between the end of the block and these checks, so the restoring of the
    // saved variables has to bring the slots back as well.
    EXPECT_EQ(intSlot(ENV_QUILLON_ERRORLOG_LEVEL), 3);
    EXPECT_EQ(UT_EnvControl::getString(ENV_QUILLON_AUTHOR), nullptr);
}

TEST(UT_EnvControl, SetVariableActsOnItsObjectAndAlwaysWritesTheEnvironment)
{
    support::SavedVariables saved{"QUILLON_VERBOSE_ERROR", "QUILLON_INTERACTIVE_ASSERTS",
                                  "QUILLON_CONSOLE_LINES", "QUILLON_WF_GAMMA",
                                  "QUILLON_AUTHOR",        "QUILLON_NOT_IN_ANY_TABLE"};
    // Remembers the shared instance's slot, to show below that an update of another object leaves
    // it alone.
    const int32_t consoleLines = intSlot(ENV_QUILLON_CONSOLE_LINES);
    // No load has run on this object, so the test looks only at the slots that its own calls fill.
    UT_EnvControl local;
    local.setVariable("QUILLON_CONSOLE_LINES", "100");
    EXPECT_EQ(local.intValues[ENV_QUILLON_CONSOLE_LINES], 100);
    EXPECT_STREQ(UTgetEnv("QUILLON_CONSOLE_LINES"), "100");
    // The environment belongs to the process and the slots to the object: the variable now says
    // 100 while the instance keeps its earlier value until it is re-read.
    EXPECT_EQ(intSlot(ENV_QUILLON_CONSOLE_LINES), consoleLines) << "the instance is not touched";

    local.setVariable("QUILLON_NOT_IN_ANY_TABLE", "x");
    EXPECT_STREQ(UTgetEnv("QUILLON_NOT_IN_ANY_TABLE"), "x");

    // The empty value removes the variable; the slot takes the empty text's value.
    const struct
    {
        const char* name;
        int32_t slot;
        int32_t expected;
    } empties[] = {{"QUILLON_VERBOSE_ERROR", ENV_QUILLON_VERBOSE_ERROR, 1},
                   {"QUILLON_INTERACTIVE_ASSERTS", ENV_QUILLON_INTERACTIVE_ASSERTS, 0},
                   {"QUILLON_CONSOLE_LINES", ENV_QUILLON_CONSOLE_LINES, 64}};
    // An empty text is not "0", so default 0 gives 1; it is not "1", so default 1 gives 0; as a
    // number it reads 0, which is then raised to the minimum of 64.
    for (const auto& e : empties)
    {
        // Put there first, so that its absence afterwards is the work of setVariable.
        UTsetEnv(e.name, "1");
        local.setVariable(e.name, "");
        EXPECT_EQ(local.intValues[e.slot], e.expected) << e.name;
        EXPECT_EQ(UTgetEnv(e.name), nullptr) << e.name;
    }
    local.setVariable("QUILLON_WF_GAMMA", "");
    // The empty text reads as 0 and is raised to the smallest value the row allows.
    EXPECT_EQ(local.floatValues[ENV_QUILLON_WF_GAMMA], 1e-17f);
    local.setVariable("QUILLON_AUTHOR", "");
    EXPECT_STREQ(local.stringValues[ENV_QUILLON_AUTHOR], "");
    // With no row there is no slot to fill, and a null value comes down to removing the variable.
    local.setVariable("QUILLON_NOT_IN_ANY_TABLE", nullptr);
    EXPECT_EQ(UTgetEnv("QUILLON_NOT_IN_ANY_TABLE"), nullptr);

    // Without a value the slot follows the environment, which then loses the variable.
    UTsetEnv("QUILLON_AUTHOR", "me");
    // The slot has to be read before the variable is removed, or it would miss "me". A re-read
    // through updateVariable, in contrast, leaves the variable in place.
    local.setVariable("QUILLON_AUTHOR", nullptr);
    EXPECT_STREQ(local.stringValues[ENV_QUILLON_AUTHOR], "me");
    EXPECT_EQ(UTgetEnv("QUILLON_AUTHOR"), nullptr);
    // There is neither a slot nor a variable to act on; the call merely has to return.
    local.setVariable(nullptr, "x");
}

// The defaults live in tables shared by the whole process, so this test must undo its own changes.
// The saved variables do not cover them.
TEST(UT_EnvControl, SetBoolDefault)
{
    support::SavedVariables saved{"QUILLON_TEXT_CONSOLE", "QUILLON_VERBOSE_ERROR"};
    reread("QUILLON_TEXT_CONSOLE", nullptr);
    reread("QUILLON_VERBOSE_ERROR", "0");

    // The slot follows while it holds the old default and the variable is unset.
    UT_EnvControl::setBoolDefault(ENV_QUILLON_TEXT_CONSOLE, 1);
    EXPECT_EQ(intSlot(ENV_QUILLON_TEXT_CONSOLE), 1);
    // Set in the environment: the slot keeps its value, although it equals the old default.
    UT_EnvControl::setBoolDefault(ENV_QUILLON_VERBOSE_ERROR, 1);
    EXPECT_EQ(intSlot(ENV_QUILLON_VERBOSE_ERROR), 0);
    // The row takes the new default even when the slot does not follow it, so later re-reads go by
    // the new one.
    EXPECT_EQ(UTenvBoolTable[3].defaultValue, 1);
    // The new default rules the rule: "x" now gives 0.
    reread("QUILLON_TEXT_CONSOLE", "x");
    // The slot was 1. Under the new default of 1 any text but "1" gives 0, whereas the old default
    // of 0 would have made "x" read 1.
    EXPECT_EQ(intSlot(ENV_QUILLON_TEXT_CONSOLE), 0);
    // A slot that no longer holds the old default does not follow.
    UTunsetEnv("QUILLON_TEXT_CONSOLE");
    // The slot holds 0 and the old default is 1, so the slot stays although the variable is unset.
    UT_EnvControl::setBoolDefault(ENV_QUILLON_TEXT_CONSOLE, 2);
    EXPECT_EQ(intSlot(ENV_QUILLON_TEXT_CONSOLE), 0);
    // Puts the table row back for the tests that follow. The slot already holds 0.
    UT_EnvControl::setBoolDefault(ENV_QUILLON_TEXT_CONSOLE, 0);

    UT_EnvControl::setBoolDefault(ENV_QUILLON_VERBOSE_ERROR, 0);
    // An index without an on/off row changes nothing.
    UT_EnvControl::setBoolDefault(ENV_QUILLON_CONSOLE_LINES, 7);
    UT_EnvControl::setBoolDefault(9, 7);
    EXPECT_EQ(intSlot(ENV_QUILLON_CONSOLE_LINES), 256);
    // Both on/off rows are back at 0, which later tests rely on when they read defaults.
    EXPECT_EQ(UTenvBoolTable[2].defaultValue, 0);
    EXPECT_EQ(UTenvBoolTable[3].defaultValue, 0);
}

TEST(UT_EnvControl, SetString)
{
    support::SavedVariables saved{"QUILLON_PATHMAP", "QUILLON_TERMINAL_COMMAND"};
    // One call changes both the slot of the shared instance and the process environment.
    UT_EnvControl::setString(ENV_QUILLON_PATHMAP, "{\"a\":\"b\"}");
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_PATHMAP), "{\"a\":\"b\"}");
    EXPECT_STREQ(UTgetEnv("QUILLON_PATHMAP"), "{\"a\":\"b\"}");
    // The slot's own text can be set again.
    UT_EnvControl::setString(ENV_QUILLON_PATHMAP, UT_EnvControl::getString(ENV_QUILLON_PATHMAP));
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_PATHMAP), "{\"a\":\"b\"}");

    // No value: the environment's, else the default, else null, which removes the variable.
    UTunsetEnv("QUILLON_PATHMAP");
    UT_EnvControl::setString(ENV_QUILLON_PATHMAP, nullptr);
    EXPECT_EQ(UT_EnvControl::getString(ENV_QUILLON_PATHMAP), nullptr);
    EXPECT_EQ(UTgetEnv("QUILLON_PATHMAP"), nullptr);
    UTunsetEnv("QUILLON_TERMINAL_COMMAND");
    UT_EnvControl::setString(ENV_QUILLON_TERMINAL_COMMAND, nullptr);
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_TERMINAL_COMMAND), "xterm");
    // The default is also written out: a variable that was unset before the call is now set to the
    // text that the slot took.
    EXPECT_STREQ(UTgetEnv("QUILLON_TERMINAL_COMMAND"), "xterm");

    // No string row has this index, so there is no name to write under and the slot stays null.
    UT_EnvControl::setString(31, "nothing");
    EXPECT_EQ(UT_EnvControl::getString(31), nullptr);
}

// A string slot's own text handed back to the update operations: the slot is freed while the
// value is still needed for the environment.
TEST(UT_EnvControl, UpdatesTakeTheSlotsOwnText)
{
    support::SavedVariables saved{"QUILLON_AUTHOR"};
    EXPECT_TRUE(UT_EnvControl::updateVariable("QUILLON_AUTHOR", "first author"));
    // The value passed in is the slot's own memory. Slot and environment are both checked
    // afterwards, since the text is needed for each of them.
    EXPECT_TRUE(UT_EnvControl::updateVariable("QUILLON_AUTHOR",
                                              UT_EnvControl::getString(ENV_QUILLON_AUTHOR)));
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_AUTHOR), "first author");
    EXPECT_STREQ(UTgetEnv("QUILLON_AUTHOR"), "first author");

    UT_EnvControl local;
    local.setVariable("QUILLON_AUTHOR", "second author");
    // The same overlap through setVariable, this time with the slot of a local object.
    local.setVariable("QUILLON_AUTHOR", local.stringValues[ENV_QUILLON_AUTHOR]);
    EXPECT_STREQ(local.stringValues[ENV_QUILLON_AUTHOR], "second author");
    EXPECT_STREQ(UTgetEnv("QUILLON_AUTHOR"), "second author");
}

// --- The load ---------------------------------------------------------------------------------

TEST(UT_EnvControl, InstanceIsCreatedOnceAndLoaded)
{
    UT_EnvControl* env = UT_EnvControl::instance();
    // Callers may keep the pointer: asking again gives the same object and not a fresh one.
    EXPECT_EQ(UT_EnvControl::instance(), env);
    EXPECT_EQ(env->packageLog.buffer(), nullptr);
    EXPECT_FALSE(env->packageLog.isAlwaysDeep());
}

// A slot that no row fills is reported once per load; the load goes on.
TEST(UT_EnvControl, MissingSlotsAreReported)
{
    // A separate object takes the incomplete load, so the instance that other tests read is not
    // disturbed.
    UT_EnvControl local;
    // References into the shared tables, so the changes of index below are seen by the load and
    // have to be taken back.
    UT_EnvBoolEntry& boolRow = UTenvBoolTable[0];       // index 0
    UT_EnvFloatEntry& floatRow = UTenvFloatTable[12];   // index 12
    UT_EnvStringEntry& stringRow = UTenvStringTable[0]; // index 0
    // Moving a row to another index leaves its old slot without a row: int 0, float 12 and string
    // 0.
    boolRow.index = 9;
    floatRow.index = 11;
    stringRow.index = 31;
    // Capturing starts right before the load, so the report holds nothing from the set-up.
    testing::internal::CaptureStderr();
    local.applyDefaults();
    const std::string report = testing::internal::GetCapturedStderr();
    // Restored ahead of the checks, because the second load below and all later tests need
    // complete tables.
    boolRow.index = 0;
    floatRow.index = 12;
    stringRow.index = 0;
    // The reports come in the order int, float, string. Numbers that have no row in the complete
    // tables, such as int 9 and string 31, are not reported as missing; the second load shows that
    // by printing nothing.
    EXPECT_EQ(report, "EnvControl: missing int 0\n"
                      "EnvControl: missing float 12\n"
                      "EnvControl: missing string 0\n");
    // The sentinel left in string slot 0 must not reach a release; the local object's
    // destructor frees its slots.
    EXPECT_EQ(local.intValues[0], -399128);

    // Drops the strings of the first load and clears the marker in slot 0 before the same object
    // is loaded again.
    freeStrings(local);
    testing::internal::CaptureStderr();
    local.applyDefaults();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UT_EnvControl, ReadEnvironmentGivesTheClampedStreamLimit)
{
    support::SavedVariables saved{"QUILLON_MAX_DESCRIPTORS"};
    UT_EnvControl local;
    // The limits are 64 and 8192: "10" and "-5" are raised to 64, "9000" is lowered to 8192, "100"
    // passes, and the unset variable gives 8192.
    const struct
    {
        const char* text;
        int32_t limit;
    } cases[] = {{nullptr, 8192}, {"10", 64}, {"-5", 64}, {"100", 100}, {"9000", 8192}};
    for (const auto& c : cases)
    {
        if (c.text)
            UTsetEnv("QUILLON_MAX_DESCRIPTORS", c.text);
        else
            UTunsetEnv("QUILLON_MAX_DESCRIPTORS");
        // The same object is loaded five times, so the strings of the previous pass are released
        // first. On the first pass there are none yet.
        freeStrings(local);
        // The limit is the return value of the load, already clamped, so a caller need not look up
        // the slot.
        EXPECT_EQ(local.readEnvironment(false), c.limit) << text(c.text);
    }
}
} // namespace
