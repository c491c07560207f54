// A locale whose numbers have a decimal comma and '.' between groups of thousands, taken for one
// scope as a host program takes its locale from the environment, for the tests of the numbers
// that the library writes and reads as data (which keep the C locale's form whatever the
// process's locale).
//
//     support::DecimalCommaLocale comma;                 // the process's C locale, to the end
//     if (!comma.active())
//         GTEST_SKIP() << comma.reason();
//     EXPECT_EQ(textOf(value), "1.5");
//
// The locale is compiled with localedef (the C library's own tool) from a definition of its
// numbers alone and an ASCII character map, into a private temporary folder, and set with
// setlocale(LC_ALL, "") under LC_ALL and LOCPATH naming it; the folder and the two variables are
// gone again before the constructor returns (the C library keeps what it loaded). With
// DecimalCommaLocale::Cxx the C++ global locale gets the same numbers too, so that streams made
// afterwards use them. At the end of the scope both locales are what they were.
#pragma once

#include "Oracle.h"
#include "ProcessState.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <string>

namespace support
{
class DecimalCommaLocale
{
public:
    enum Scope
    {
        C,   ///< the C library's locale only, as setlocale(LC_ALL, "") makes it
        Cxx, ///< also the C++ global locale
    };

    explicit DecimalCommaLocale(Scope scope = C) : mySavedC(std::setlocale(LC_ALL, nullptr))
    {
        if (!oracle::have("localedef"))
        {
            myReason = "localedef is not installed";
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-locale-XXXXXX";
        if (!mkdtemp(folder.data()))
        {
            fail("cannot make a folder for the locale: " + folder);
            return;
        }
        take(folder, scope);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    ~DecimalCommaLocale()
    {
        if (myCxx)
            std::locale::global(mySavedCxx);
        std::setlocale(LC_ALL, mySavedC.c_str());
    }

    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    /// True when the process's locale writes numbers with a decimal comma now.
    bool active() const { return myActive; }
    /// Why the locale could not be made, when it was not.
    const std::string& reason() const { return myReason; }

private:
    static constexpr const char* theName = "decimal_COMMA";

    /// The same numbers for C++ streams. (A C++ locale of the compiled one by name would leak the
    /// C library's copy of LOCPATH.)
    struct CommaNumbers : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    void take(const std::string& folder, Scope scope)
    {
        const std::string definition = folder + "/numbers";
        std::ofstream(definition) << "LC_NUMERIC\n"
                                     "decimal_point \",\"\n"
                                     "thousands_sep \".\"\n"
                                     "grouping 3;3\n"
                                     "END LC_NUMERIC\n";
        // ASCII as the character map, written here too: the C library's own maps come with the
        // locales package, which a machine may not have.
        const std::string characters = folder + "/ascii";
        {
            std::ofstream map(characters);
            map << "<code_set_name> ANSI_X3.4-1968\n<comment_char> %\n<escape_char> /\nCHARMAP\n";
            char line[32];
            for (int c = 0; c < 128; ++c)
            {
                std::snprintf(line, sizeof(line), "<U%04X> /x%02x\n", c, c);
                map << line;
            }
            map << "END CHARMAP\n";
        }
        // The other categories are left to localedef's defaults, which it warns about (and
        // exits 1 for) but writes; whether the locale is usable is what setlocale says.
        oracle::run({"sh", "-c",
                     "exec timeout 60 localedef -c -f '" + characters + "' -i '" + definition +
                         "' '" + folder + "/" + theName + "' >/dev/null 2>&1"});
        SavedVariables environment{{"LC_ALL", theName}, {"LOCPATH", folder}};
        if (!std::setlocale(LC_ALL, ""))
            return fail("localedef made no usable locale in " + folder);
        if (scope == Cxx)
        {
            mySavedCxx = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
            myCxx = true;
        }
        if (std::localeconv()->decimal_point != std::string(","))
            return fail("the locale made has no decimal comma");
        myActive = true;
    }

    void fail(const std::string& why)
    {
        myReason = why;
        ADD_FAILURE() << why;
    }

    std::string mySavedC;
    std::locale mySavedCxx;
    bool myCxx = false;
    bool myActive = false;
    std::string myReason;
};
} // namespace support
