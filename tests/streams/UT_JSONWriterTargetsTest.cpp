// Writer targets: files and streams plain, gzip (read by gzip -dc) and block container (read by
// the container reader), any other code plain; a file that does not open; a stream that fails
// part way; the work buffer.
#include <UT/UT_BlockContainerReader.h>
#include <UT/UT_IStream.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_JSONWriterTargets.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"
#include "../system/TestFolder.h"
#include "ReadBack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using readback::readAll;
using readback::sameBytes;

/// A document of a few MiB, so that the container holds several blocks and gzip several
/// buffers.
void bigDocument(UT_JSONWriter& w)
{
    w.openArray();
    for (int i = 0; i < 150000; ++i)
    {
        w.openMap();
        w.writeKey("index");
        w.writeInt32(i);
        w.writeKey("name");
        w.writeString("a string of some length");
        w.closeMap();
    }
    w.closeArray();
}

std::string plainOutput(bool binary)
{
    std::ostringstream os;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, binary, 0));
        bigDocument(*w);
    }
    return os.str();
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string containerContent(const std::string& path)
{
    UT_BlockContainerReader reader;
    UT_IStream* in = reader.open(path.c_str());
    return in ? readAll(*in, 1 << 16) : "(no container)";
}

TEST(UT_JSONWriterTargets, CompressionCodes)
{
    TestFolder folder;
    for (bool binary : {false, true})
    {
        const std::string plain = plainOutput(binary);
        ASSERT_GT(plain.size(), 2u << 20);
        EXPECT_EQ(plain.substr(0, 5) == "\x7FNSJb", binary);
        for (int code : {0, 1, 2, 3, -1})
        {
            const std::string path = folder.path("out" + std::to_string(code));
            {
                std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterFile(path.c_str(), binary, code));
                bigDocument(*w);
            }
            const std::string bytes = fileBytes(path);
            std::ostringstream os;
            {
                std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, binary, code));
                bigDocument(*w);
            }
            EXPECT_TRUE(sameBytes(os.str(), bytes)) << "file and stream, code " << code;
            if (code == 1)
            {
                // No name, no comment, modification time 0.
                ASSERT_GT(bytes.size(), 10u);
                EXPECT_EQ(bytes.substr(0, 3), "\x1F\x8B\x08");
                EXPECT_EQ(bytes.substr(3, 5), std::string(5, '\0'));
                const oracle::Result r = oracle::run({"gzip", "-dc", path});
                EXPECT_TRUE(r.exited(0));
                EXPECT_TRUE(sameBytes(r.output, plain)) << "gzip, binary " << binary;
            }
            else if (code == 2)
                EXPECT_TRUE(sameBytes(containerContent(path), plain)) << "container, binary " << binary;
            else
                EXPECT_TRUE(sameBytes(bytes, plain)) << "code " << code << ", binary " << binary;
        }
    }
}

TEST(UT_JSONWriterTargets, FileThatDoesNotOpen)
{
    TestFolder folder;
    for (int code : {0, 1, 2})
    {
        std::unique_ptr<UT_JSONWriter> w(
            UTcreateJSONWriterFile(folder.path("missing/out.json").c_str(), true, code));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->getBinary());
        // Compressed writes are buffered: the failure shows once the buffers pass on to the file.
        bool failed = !w->openArray();
        for (int i = 0; i < 200000 && !failed; ++i)
            failed = !w->writeString("some text to fill the compression buffers", 0);
        EXPECT_TRUE(failed) << "code " << code;
    }
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterFile(folder.path("missing/x").c_str(), false, 0));
    EXPECT_FALSE(w->writeInt32(1));
}

/// A stream buffer that takes a number of bytes and then fails every write.
class FullDisk : public std::streambuf
{
public:
    explicit FullDisk(int64_t room) : myRoom(room) {}
    std::string taken;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (myRoom <= 0)
            return traits_type::eof();
        taken.push_back(traits_type::to_char_type(c));
        --myRoom;
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize n) override
    {
        const std::streamsize take = std::min<std::streamsize>(n, myRoom);
        taken.append(data, static_cast<size_t>(take));
        myRoom -= take;
        return take;
    }

private:
    int64_t myRoom;
};

TEST(UT_JSONWriterTargets, StreamThatFillsUp)
{
    for (int code : {0, 1, 2})
    {
        FullDisk disk(code == 0 ? 1000 : 5000);
        std::ostream os(&disk);
        {
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, false, code));
            int64_t values = 0;
            w->openArray();
            while (values < 3000000 && w->writeInt64(values * 1000003))
                ++values;
            EXPECT_LT(values, 3000000) << "code " << code;
            if (code == 0)
            {
                // Every byte of what was accepted is in the stream.
                EXPECT_EQ(disk.taken.size(), 1000u);
                EXPECT_GT(values, 50);
            }
            // Deleting the writer finishes the compressed stream into the full one quietly.
        }
        EXPECT_TRUE(os.fail());
    }
}

TEST(UT_JSONWriterTargets, WorkBufferAppends)
{
    UT_TextBuffer buffer;
    buffer.append("before:", 7);
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(buffer));
        EXPECT_FALSE(w->getBinary());
        w->writeInt32(7);
    }
    EXPECT_STREQ(buffer.c_str(), "before:7");
}

TEST(UT_JSONWriterTargets, WorkBufferTakesItsOwnTextAndKeepsItsLock)
{
    // The buffer's own text written into it, as a key, a string and raw text, while the
    // writing makes it grow out of its inline store and then its heap block.
    for (int64_t length : {int64_t(1500), int64_t(70000)})
    {
        UT_TextBuffer buffer;
        const std::string own(static_cast<size_t>(length), 'q');
        buffer.append(own.data(), length);
        {
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(buffer));
            w->setPrettyPrint(false);
            w->openArray();
            w->writeKey(buffer.c_str(), length);
            w->writeString(buffer.c_str(), length);
            w->writeRawText(buffer.c_str(), length);
            w->closeArray();
        }
        const std::string quoted = "\"" + own + "\"";
        EXPECT_EQ(std::string(buffer.c_str(), size_t(buffer.length())), own + "[" + quoted + "," + quoted + own + "]")
            << length;
    }

    // A locked buffer ignores what is written meanwhile, as its appends do.
    UT_TextBuffer buffer;
    buffer.append("kept", 4);
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(buffer));
    char* raw = buffer.lockForWrite(0, 8);
    EXPECT_TRUE(w->writeString("dropped", 7));
    EXPECT_TRUE(w->writeInt32(5));
    buffer.releaseLockWithLength(4);
    EXPECT_EQ(raw, buffer.c_str());
    EXPECT_STREQ(buffer.c_str(), "kept");
    EXPECT_TRUE(w->writeInt32(6));
    EXPECT_STREQ(buffer.c_str(), "kept6");
}
} // namespace
