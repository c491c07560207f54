// Reading a 50 MB XML file node by node: the XML reader, with its Latin-1 results, against
// libxml2's text reader used directly with the same calls and parser options. Each pass asks
// every node for its kind and depth, every element for its name and its "id" attribute, and
// every text for its value.
#include <UT/UT_TextBuffer.h>
#include <UT/UT_XMLReader.h>

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
constexpr size_t theFileSize = 50u << 20;

/// The generated document, written once into a temporary file that goes at exit.
class GeneratedFile
{
public:
    GeneratedFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        myPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-xml-bench-XXXXXX";
        const int fd = mkstemp(myPath.data());
        if (fd < 0)
            std::abort();
        std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<records>\n";
        for (int i = 0; xml.size() < theFileSize; ++i)
        {
            const std::string n = std::to_string(i);
            xml += "  <record id='" + n + "' kind='caf\xC3\xA9'>\n"
                   "    <name>Record " + n + " \xC3\xA9t\xC3\xA9 \xE2\x82\xAC</name>\n"
                   "    <value unit='m'>" + std::to_string(i * 0.25) + "</value>\n"
                   "    <note>Text with an entity &amp; a <b>bold</b> word.</note>\n"
                   "  </record>\n";
        }
        xml += "</records>\n";
        if (write(fd, xml.data(), xml.size()) != static_cast<ssize_t>(xml.size()))
            std::abort();
        close(fd);
        mySize = xml.size();
    }
    ~GeneratedFile() { unlink(myPath.c_str()); }

    const char* path() const { return myPath.c_str(); }
    size_t size() const { return mySize; }

private:
    std::string myPath;
    size_t mySize = 0;
};

const GeneratedFile& theFile()
{
    static const GeneratedFile file;
    return file;
}

void BM_ReadFile_XMLReader(benchmark::State& state)
{
    const GeneratedFile& file = theFile();
    UT_TextBuffer name, id, value;
    for (auto _ : state)
    {
        UT_XMLReader reader;
        if (!reader.openFile(file.path()))
            state.SkipWithError("cannot open the file");
        int64_t total = 0;
        while (reader.read())
        {
            const int type = reader.nodeType();
            total += reader.depth();
            if (type == 1)
            {
                reader.name(name);
                reader.attribute("id", id);
                total += name.length() + id.length();
            }
            else if (type == 3)
            {
                reader.value(value);
                total += value.length();
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadFile_XMLReader)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The length of a text libxml2 handed over, which is then freed.
int64_t take(xmlChar* text)
{
    if (!text)
        return 0;
    const int64_t length = static_cast<int64_t>(std::strlen(reinterpret_cast<char*>(text)));
    xmlFree(text);
    return length;
}

void BM_ReadFile_LibXml2(benchmark::State& state)
{
    const GeneratedFile& file = theFile();
    for (auto _ : state)
    {
        xmlTextReaderPtr reader = xmlReaderForFile(file.path(), nullptr, XML_PARSE_NONET);
        if (!reader)
            state.SkipWithError("cannot open the file");
        int64_t total = 0;
        while (xmlTextReaderRead(reader) == 1)
        {
            const int type = xmlTextReaderNodeType(reader);
            total += xmlTextReaderDepth(reader);
            if (type == 1)
            {
                total += take(xmlTextReaderName(reader));
                total += take(xmlTextReaderGetAttribute(reader, BAD_CAST "id"));
            }
            else if (type == 3)
                total += take(xmlTextReaderValue(reader));
        }
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadFile_LibXml2)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
