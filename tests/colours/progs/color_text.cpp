// Sets colours from the texts given as arguments and prints each result as "TYPE c1 c2 c3",
// every colour starting as HSV (7, 8, 9) so that an unchanged colour shows. Special arguments:
//   @write:PATH      writes a small colour file (red, dark green) to PATH
//   @threads:TEXT    sets 8 colours from TEXT at once on 8 threads and prints the first
// At exit (from an atexit handler, after main's statics are gone) it prints the type name of
// code 4 and the colour of "red" again, to show that lookups stay sound then.
#include <UT/UT_Color.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
void show(const UT_Color& c)
{
    std::printf("%s %g %g %g\n", UT_Color::typeName(c.getType()), c.getValue(0), c.getValue(1),
                c.getValue(2));
}

UT_Color fromText(const char* text)
{
    UT_Color c(UT_ColorType::HSV, 7, 8, 9);
    c.setFromText(text);
    return c;
}

void atExit()
{
    std::printf("exit %s ", UT_Color::typeName(4));
    show(fromText("red"));
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (std::strncmp(arg, "@write:", 7) == 0)
        {
            FILE* f = std::fopen(arg + 7, "w");
            if (!f)
                return 2;
            std::fputs("255   0   0\t\tred\n  0 100   0\t\tdark green\n", f);
            std::fclose(f);
        }
        else if (std::strncmp(arg, "@threads:", 9) == 0)
        {
            std::vector<UT_Color> colors(8);
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t)
                threads.emplace_back([&colors, t, arg] { colors[t] = fromText(arg + 9); });
            for (std::thread& t : threads)
                t.join();
            for (const UT_Color& c : colors)
                if (std::memcmp(&c, &colors[0], sizeof(c)) != 0)
                    return 3;
            show(colors[0]);
        }
        else
            show(fromText(arg));
    }
    std::atexit(atExit);
    return 0;
}
