// The message record's wire codec, byte for byte.
#include <server/TOVIKN_MQLog.h>
#include <server/TOVIKN_MessageNNG.h>

#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes bodyOf(const TOVIKN_Message& message)
{
    const uint8_t* data = message.bodyData();
    return data ? Bytes(data, data + message.length()) : Bytes();
}

// The bytes go in undecoded: type, flag, reply id and name keep their defaults until
// `decodeHeader` is called.
std::unique_ptr<TOVIKN_MessageNNG> recordOf(const Bytes& bytes)
{
    auto record = std::make_unique<TOVIKN_MessageNNG>();
    EXPECT_EQ(record->appendBytes(bytes.data(), bytes.size()), 0);
    return record;
}

// The first argument is taken by value and grown, so shared constants such as `theHeaderExample`
// stay as they are.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The header (1, 0, 7, "ab").
const Bytes theHeaderExample = {0xA2, 0xB4, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                0x07, 0x00, 0x00, 0x00, 0x02, 0x61, 0x62};
} // namespace

// A new record owns an allocated body of length 0, so `bodyData()` is not null. That differs from
// the state after `freeBody`, in which most operations fail with 101.
TEST(TOVIKN_MessageNNG, NewRecordIsEmpty)
{
    TOVIKN_MessageNNG record;
    EXPECT_EQ(record.type(), 0);
    EXPECT_EQ(record.replyFlag(), 0);
    EXPECT_EQ(record.replyId(), 0u);
    EXPECT_EQ(record.error(), 0);
    EXPECT_EQ(record.clientName().length(), 0);
    EXPECT_NE(record.bodyData(), nullptr);
    EXPECT_EQ(record.length(), 0u);
    EXPECT_EQ(record.readPos(), 0u);
    EXPECT_TRUE(record.isAsyncIdle());
}

// `encodeHeader` starts the message anew: the old bytes are dropped and the error field is set
// back to 0.
TEST(TOVIKN_MessageNNG, EncodeHeaderGivesTheWireBytes)
{
    TOVIKN_MessageNNG record;
    record.appendBytes("old", 3);
    record.setError(5);
    ASSERT_EQ(record.encodeHeader(1, 0, 7, "ab"), 0);
    EXPECT_EQ(bodyOf(record), theHeaderExample);
    EXPECT_EQ(record.type(), 1);
    EXPECT_EQ(record.replyId(), 7u);
    EXPECT_EQ(record.error(), 0);
    // The client-name field is left as it was.
    EXPECT_EQ(record.clientName().length(), 0);

    // The encoder does not check the type against the known ones. A null name is written as length
    // 0, which makes the shortest header: 2 + 2 + 1 + 4 + 4 = 13 bytes.
    ASSERT_EQ(record.encodeHeader(0x1234, 1, 0xDEADBEEF, UT_StringHolder()), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{0xA2, 0xB4, 0x12, 0x34, 0x01, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0}));
}

// Decoding works from the front of the body whatever the cursor says: at the cursor's 4 it would
// find 0x00 0x00 and not the magic number. It removes the header, so only the payload is left, and
// sets the cursor to 0.
TEST(TOVIKN_MessageNNG, DecodeHeaderLeavesThePayload)
{
    auto record = recordOf(concat(theHeaderExample, {0x01, 0x02}));
    record->setReadPos(4);
    ASSERT_EQ(record->decodeHeader(), 0);
    EXPECT_EQ(record->type(), 1);
    EXPECT_EQ(record->replyFlag(), 0);
    EXPECT_EQ(record->replyId(), 7u);
    EXPECT_EQ(record->clientName(), "ab");
    EXPECT_EQ(bodyOf(*record), (Bytes{0x01, 0x02}));
    EXPECT_EQ(record->readPos(), 0u);
    EXPECT_EQ(record->error(), 0);
}

TEST(TOVIKN_MessageNNG, DecodeHeaderNames)
{
    struct Case
    {
        const char* what;
        Bytes nameField;
        const char* name;
    };
    const Case cases[] = {
        {"empty name is null", {0, 0, 0, 0}, ""},
        {"name cut at its first NUL", {0, 0, 0, 3, 'a', 0, 'b'}, "a"},
        {"name of NULs only is null", {0, 0, 0, 2, 0, 0}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Type 3, flag 1 and reply id 9 stand before each name field. The two bytes 0xEE 0xFF
        // behind it show where the name ended: if only the text up to the NUL were removed, the
        // 'b' of the second case would be left in the payload.
        Bytes wire = {0xA2, 0xB4, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x09};
        auto record = recordOf(concat(concat(wire, c.nameField), {0xEE, 0xFF}));
        ASSERT_EQ(record->decodeHeader(), 0);
        EXPECT_EQ(record->clientName(), c.name);
        // An expected empty name must be a name of length 0, and the other way round.
        EXPECT_EQ(record->clientName().length() == 0, *c.name == 0);
        EXPECT_EQ(record->type(), 3);
        EXPECT_EQ(record->replyFlag(), 1);
        EXPECT_EQ(record->replyId(), 9u);
        // The whole name field goes, the payload stays intact.
        EXPECT_EQ(bodyOf(*record), (Bytes{0xEE, 0xFF}));
    }
}

// The code tells how far decoding came. Wrong magic bytes give 101, even with nothing behind them.
// A body that ends before the reply id is complete gives NNG's invalid-argument error. From the
// name length on, a short body gives 102. The length 2^32-1 matters because 4 + 0xFFFFFFFF wraps
// to 3 in 32 bits, so a bounds check on such a sum would let it pass.
TEST(TOVIKN_MessageNNG, DecodeHeaderFailures)
{
    struct Case
    {
        const char* what;
        Bytes body;
        int32_t code;
    };
    const Case cases[] = {
        {"wrong magic", {0xA2, 0xB5, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0, 0, 0, 0}, 101},
        {"reversed magic", {0xB4, 0xA2}, 101},
        {"empty body", {}, NNG_EINVAL},
        {"one byte", {0xA2}, NNG_EINVAL},
        {"magic only", {0xA2, 0xB4}, NNG_EINVAL},
        {"type cut off", {0xA2, 0xB4, 0x00}, NNG_EINVAL},
        {"flag missing", {0xA2, 0xB4, 0x00, 0x01}, NNG_EINVAL},
        {"reply id cut off", {0xA2, 0xB4, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07}, NNG_EINVAL},
        {"name length missing", {0xA2, 0xB4, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07}, 102},
        {"name length cut off", {0xA2, 0xB4, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0, 0}, 102},
        {"name cut off", {0xA2, 0xB4, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0, 0, 0x03, 0xE8, 'a'}, 102},
        {"name length 2^32-1", {0xA2, 0xB4, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF}, 102},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto record = recordOf(c.body);
        EXPECT_EQ(record->decodeHeader(), c.code);
        EXPECT_EQ(record->error(), c.code);
    }

    // Without a body the result is 101, whereas an existing but empty body gives `NNG_EINVAL` in
    // the table above.
    TOVIKN_MessageNNG record;
    record.freeBody();
    EXPECT_EQ(record.decodeHeader(), 101);
    EXPECT_EQ(record.error(), 101);
}

// The plain and the `Net` forms write the same bytes and can read each other's output. The five
// numbers take 1 + 2 + 2 + 4 + 4 = 13 bytes, which is where the cursor ends.
TEST(TOVIKN_MessageNNG, NumbersAreBigEndian)
{
    TOVIKN_MessageNNG record;
    ASSERT_EQ(record.appendU8(0x01), 0);
    ASSERT_EQ(record.appendU16(0x0203), 0);
    ASSERT_EQ(record.appendNetU16(0x0203), 0);
    ASSERT_EQ(record.appendU32(0x04050607), 0);
    ASSERT_EQ(record.appendNetU32(0x04050607), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{1, 2, 3, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7}));

    uint8_t u8 = 0;
    uint16_t a = 0, b = 0;
    uint32_t c = 0, d = 0;
    EXPECT_EQ(record.readU8(u8), 0);
    EXPECT_EQ(record.readU16(a), 0);
    EXPECT_EQ(record.readNetU16(b), 0);
    EXPECT_EQ(record.readU32(c), 0);
    EXPECT_EQ(record.readNetU32(d), 0);
    EXPECT_EQ(u8, 1);
    EXPECT_EQ(a, 0x0203);
    EXPECT_EQ(b, 0x0203);
    EXPECT_EQ(c, 0x04050607u);
    EXPECT_EQ(d, 0x04050607u);
    EXPECT_EQ(record.readPos(), 13u);
    EXPECT_EQ(record.remaining(), 0u);

    // Short reads fail with 102 and leave the cursor and the value alone.
    record.setReadPos(10);
    // At position 10 three of the 13 bytes are left. The four-byte read fails and 99 must survive;
    // a two-byte read moves to 12, the next one fails with one byte left, and a one-byte read
    // reaches 13.
    c = 99;
    EXPECT_EQ(record.readU32(c), 102);
    EXPECT_EQ(c, 99u);
    EXPECT_EQ(record.readPos(), 10u);
    EXPECT_EQ(record.readU16(a), 0);
    EXPECT_EQ(record.readU16(a), 102);
    EXPECT_EQ(record.readU8(u8), 0);
    EXPECT_EQ(record.readU8(u8), 102);
    uint8_t raw[2];
    EXPECT_EQ(record.readBytes(raw, 1), 102);
    // Reading no bytes succeeds even at the very end, since nothing is missing.
    EXPECT_EQ(record.readBytes(raw, 0), 0);
    EXPECT_EQ(record.readPos(), 13u);
}

// Each prepend puts its bytes before all the others, so the values are added last part first: 09,
// then 07 08, then 03 to 06, then 01 02. A prepend sets the cursor to 0, as the old position would
// point at other bytes.
TEST(TOVIKN_MessageNNG, PrependAndTake)
{
    TOVIKN_MessageNNG record;
    record.appendU8(0x09);
    record.setReadPos(1);
    ASSERT_EQ(record.prependU16(0x0708), 0);
    EXPECT_EQ(record.readPos(), 0u);
    ASSERT_EQ(record.prependU32(0x03040506), 0);
    ASSERT_EQ(record.prependBytes("\x01\x02", 2), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    // `take` differs from `read`: it removes bytes from the front and ignores the cursor. With the
    // cursor at 3 it still yields 0x0102, and it leaves the cursor at 0.
    record.setReadPos(3);
    EXPECT_EQ(record.takeU16(u16), 0);
    EXPECT_EQ(u16, 0x0102);
    EXPECT_EQ(record.readPos(), 0u);
    EXPECT_EQ(record.takeU32(u32), 0);
    EXPECT_EQ(u32, 0x03040506u);
    EXPECT_EQ(record.takeU8(u8), 0);
    EXPECT_EQ(u8, 7);
    // Of the nine bytes, 2 + 4 + 1 have been taken; trimming one more leaves the 9.
    EXPECT_EQ(record.trimFront(1), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{9}));

    // Too short: NNG's invalid-argument error, nothing taken, the code left in the error field.
    EXPECT_EQ(record.takeU16(u16), NNG_EINVAL);
    EXPECT_EQ(record.error(), NNG_EINVAL);
    EXPECT_EQ(record.takeU32(u32), NNG_EINVAL);
    EXPECT_EQ(record.trimFront(2), NNG_EINVAL);
    EXPECT_EQ(bodyOf(record), (Bytes{9}));
    // A take that succeeds clears the error left by the failed ones, so the field tells about the
    // latest take only.
    EXPECT_EQ(record.takeU8(u8), 0);
    EXPECT_EQ(record.error(), 0);
    // 42 shows that a failed take does not write to its output.
    u8 = 42;
    EXPECT_EQ(record.takeU8(u8), NNG_EINVAL);
    EXPECT_EQ(u8, 42);
    EXPECT_EQ(record.error(), NNG_EINVAL);
}

// On success the cursor moves by 4 plus the stored length, not by the length of the text: for
// "a\0bc" it stops at 8 although the text is one character long. On failure neither the buffer nor
// the cursor changes, not even when the length field itself could be read.
TEST(TOVIKN_MessageNNG, ReadString)
{
    struct Case
    {
        const char* what;
        Bytes body;
        int32_t code;
        const char* text;
        size_t cursor;
    };
    const Case cases[] = {
        {"plain", {0, 0, 0, 2, 'a', 'b', 'z'}, 0, "ab", 6},
        {"empty", {0, 0, 0, 0, 'z'}, 0, "", 4},
        {"text ends at the first NUL, cursor passes the field", {0, 0, 0, 4, 'a', 0, 'b', 'c', 'z'}, 0, "a", 8},
        {"length 1000 with 10 bytes behind", {0, 0, 0x03, 0xE8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 102, "keep", 0},
        {"one byte missing", {0, 0, 0, 3, 'a', 'b'}, 102, "keep", 0},
        {"length field cut off", {0, 0, 0}, 102, "keep", 0},
        {"nothing", {}, 102, "keep", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto record = recordOf(c.body);
        UT_TextBuffer text;
        // The old text must be replaced on success, even by an empty string, and kept on failure.
        text.append("keep", 4);
        EXPECT_EQ(record->readString(text), c.code);
        EXPECT_STREQ(text.c_str(), c.text);
        // The buffer's own length has to agree with the cut text, so no bytes may hide behind the
        // NUL.
        EXPECT_EQ(text.length(), static_cast<int64_t>(std::strlen(c.text)));
        EXPECT_EQ(record->readPos(), c.cursor);
    }
}

TEST(TOVIKN_MessageNNG, ReadStringAtTheCursorAndIntoALockedBuffer)
{
    TOVIKN_MessageNNG record;
    // The leading 0xFF proves that `readString` starts at the cursor: read from position 0, the
    // length would be 0xFF000000 and the call would fail.
    record.appendU8(0xFF);
    ASSERT_EQ(record.appendString("hello"), 0);
    // A null string is written as a length field of 0, so the reader finds a field there and stays
    // in step.
    ASSERT_EQ(record.appendString(UT_StringHolder()), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{0xFF, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}));

    record.setReadPos(1);
    UT_TextBuffer text;
    ASSERT_EQ(record.readString(text), 0);
    EXPECT_STREQ(text.c_str(), "hello");

    // A locked buffer keeps its text; the field is still consumed.
    text.lockForWrite(0, 0);
    ASSERT_EQ(record.readString(text), 0);
    text.releaseLock(false);
    EXPECT_STREQ(text.c_str(), "hello");
    EXPECT_EQ(record.readPos(), 14u);

    // With the body gone the read fails with 101, not with the 102 of a short one.
    record.freeBody();
    EXPECT_EQ(record.readString(text), 101);
}

// The length has to end up in front of the text, and the byte that was there first follows both.
// Reading back without setting the cursor works because it is at 0.
TEST(TOVIKN_MessageNNG, PrependString)
{
    TOVIKN_MessageNNG record;
    record.appendU8(0x7E);
    ASSERT_EQ(record.prependString("ab"), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{0, 0, 0, 2, 'a', 'b', 0x7E}));
    UT_TextBuffer text;
    ASSERT_EQ(record.readString(text), 0);
    EXPECT_STREQ(text.c_str(), "ab");
}

TEST(TOVIKN_MessageNNG, AppendMessageWritesTheEmbeddedForm)
{
    auto post = std::unique_ptr<TOVIKN_MessageNNG>(TOVIKN_newMessage(3, 0, 77, "a"));
    ASSERT_TRUE(post);
    post->appendBytes("\x01\x02\x03", 3);
    // The post is decoded first, so its body holds the payload only; otherwise the wire header
    // would be embedded as part of the body.
    ASSERT_EQ(post->decodeHeader(), 0);
    // The cursor does not limit what is embedded: all three payload bytes are copied, and the
    // post's cursor is back at 0 afterwards.
    post->setReadPos(2);

    TOVIKN_MessageNNG result;
    ASSERT_EQ(result.encodeHeader(6, 0, 0, "a"), 0);
    const size_t headerSize = result.length();
    ASSERT_EQ(result.appendMessage(post.get()), 0);
    EXPECT_EQ(post->readPos(), 0u);
    const Bytes body = bodyOf(result);
    // The embedded form has no magic number, but it does have a body length. Here it takes 2
    // (type) + 1 (flag) + 4 (reply id, 77 = 0x4D) + 4 + 1 (name) + 4 + 3 (body) = 19 bytes.
    EXPECT_EQ(Bytes(body.begin() + headerSize, body.end()),
              (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x01, 0x61,
                     0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03}));
}

// A message with no payload is left out without an error, whether its body is empty or freed. This
// matches `readMessage`, which refuses an embedded body length of 0 with 107.
TEST(TOVIKN_MessageNNG, AppendMessageOfAnEmptyBodyAppendsNothing)
{
    TOVIKN_MessageNNG result;
    result.appendU8(1);
    TOVIKN_MessageNNG empty;
    empty.setType(3);
    empty.setClientName("a");
    EXPECT_EQ(result.appendMessage(&empty), 0);
    empty.freeBody();
    EXPECT_EQ(result.appendMessage(&empty), 0);
    EXPECT_EQ(bodyOf(result), Bytes{1});

    // A missing source is an error, and so is a target that has no body to append to.
    EXPECT_EQ(result.appendMessage(nullptr), 101);
    result.freeBody();
    TOVIKN_MessageNNG other;
    other.appendU8(1);
    EXPECT_EQ(result.appendMessage(&other), 101);
}

TEST(TOVIKN_MessageNNG, ReadMessageRoundTrip)
{
    TOVIKN_MessageNNG first, second, pulled;
    first.setType(3);
    first.setReplyFlag(1);
    first.setReplyId(1);
    first.setClientName("worker");
    first.appendBytes("payload", 7);
    second.setType(3);
    second.setReplyId(0xFFFFFFFF);
    second.appendU8(0);
    // One byte in front of the embedded messages makes the reader start at 1, so the offsets are
    // tested away from 0.
    pulled.appendU8(0xAA);
    ASSERT_EQ(pulled.appendMessage(&first), 0);
    ASSERT_EQ(pulled.appendMessage(&second), 0);
    // A record may be embedded in itself.
    ASSERT_EQ(pulled.appendMessage(&pulled), 0);

    pulled.setReadPos(1);
    // Given a null pointer, `readMessage` creates the message and the caller has to delete it;
    // given a record, as with `reused` below, it fills that one and leaves the pointer alone.
    TOVIKN_Message* target = nullptr;
    ASSERT_EQ(pulled.readMessage(target), 0);
    std::unique_ptr<TOVIKN_Message> owner(target);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->type(), 3);
    EXPECT_EQ(target->replyFlag(), 1);
    EXPECT_EQ(target->replyId(), 1u);
    EXPECT_EQ(target->clientName(), "worker");
    EXPECT_EQ(bodyOf(*target), (Bytes{'p', 'a', 'y', 'l', 'o', 'a', 'd'}));

    TOVIKN_MessageNNG reused;
    TOVIKN_Message* into = &reused;
    ASSERT_EQ(pulled.readMessage(into), 0);
    EXPECT_EQ(into, &reused);
    // The full range of reply ids survives the trip, and a message embedded without a name comes
    // back without one.
    EXPECT_EQ(reused.replyId(), 0xFFFFFFFFu);
    EXPECT_EQ(reused.clientName().length(), 0);
    EXPECT_EQ(bodyOf(reused), Bytes{0});

    TOVIKN_Message* itself = nullptr;
    ASSERT_EQ(pulled.readMessage(itself), 0);
    std::unique_ptr<TOVIKN_Message> itselfOwner(itself);
    // The embedded copy is the body as it was before it was appended to itself: the byte 0xAA,
    // then 15 + 6 + 7 = 28 bytes for the first message and 15 + 1 = 16 for the second, 45 in all.
    EXPECT_EQ(itself->length(), 1u + (15 + 6 + 7) + (15 + 1));
    EXPECT_EQ(pulled.remaining(), 0u);
    TOVIKN_Message* none = nullptr;
    // At the end of the body a read fails with 102 and creates no message, so a loop can stop
    // there without anything to delete.
    EXPECT_EQ(pulled.readMessage(none), 102);
    EXPECT_EQ(none, nullptr);
}

// Each case breaks off at a different field. Whatever was read before the failure is undone: the
// cursor returns to the start of the embedded message and no new message is handed out. A body
// length of 0 has its own code, 107, because nothing is cut off there.
TEST(TOVIKN_MessageNNG, ReadMessageFailuresKeepTheCursor)
{
    struct Case
    {
        const char* what;
        Bytes body;
        int32_t code;
    };
    const Case cases[] = {
        {"body length 0", {0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 1, 'a', 0, 0, 0, 0}, 107},
        {"body cut off", {0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 1, 'a', 0, 0, 0, 2, 'x'}, 102},
        {"body length missing", {0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 1, 'a', 0, 0}, 102},
        {"name cut off", {0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 9, 'a'}, 102},
        {"fixed part cut off", {0, 3, 0, 0, 0, 0}, 102},
        {"empty", {}, 102},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The extra byte puts the start at 1, so a cursor that is put back can be told from one
        // that is merely set to 0.
        auto record = recordOf(concat({0xEE}, c.body));
        record->setReadPos(1);
        TOVIKN_Message* target = nullptr;
        EXPECT_EQ(record->readMessage(target), c.code);
        EXPECT_EQ(target, nullptr);
        EXPECT_EQ(record->readPos(), 1u);
    }

    TOVIKN_MessageNNG record;
    record.freeBody();
    TOVIKN_Message* target = nullptr;
    EXPECT_EQ(record.readMessage(target), 101);
}

// The arguments are start and count within the source's six bytes. 1 and 3 give "bcd"; 6 and 0 are
// allowed, as the start may equal the length; 4 and 3 would end at 7 and fail, and a start of 7
// fails even with a count of 0.
TEST(TOVIKN_MessageNNG, AppendFrom)
{
    TOVIKN_MessageNNG source, target;
    source.appendBytes("abcdef", 6);
    EXPECT_EQ(target.appendFrom(&source, 1, 3), 0);
    EXPECT_EQ(target.appendFrom(&source, 6, 0), 0);
    EXPECT_EQ(target.appendFrom(&source, 4, 3), 102);
    EXPECT_EQ(target.appendFrom(&source, 7, 0), 102);
    // Source and target may be the same record: the first two bytes of "bcd" are added behind it.
    EXPECT_EQ(target.appendFrom(&target, 0, 2), 0);
    EXPECT_EQ(bodyOf(target), (Bytes{'b', 'c', 'd', 'b', 'c'}));
    EXPECT_EQ(target.appendFrom(nullptr, 0, 1), 101);
    source.freeBody();
    // A source without a body counts as having nothing to give and returns 0, while a null source
    // is an error.
    EXPECT_EQ(target.appendFrom(&source, 0, 1), 0);
    EXPECT_EQ(target.length(), 5u);
}

// The clone's body is a whole message again, with a header written from the current fields: the
// changed type 12 (0x0C) and flag 1 appear, not the decoded 1 and 0. Its fields are filled as
// well, the name included, though `encodeHeader` alone does not set that.
TEST(TOVIKN_MessageNNG, CloneIsHeaderAndWholeBody)
{
    auto reply = recordOf(concat(theHeaderExample, {0x01, 0x02}));
    ASSERT_EQ(reply->decodeHeader(), 0);
    reply->setType(12);
    reply->setReplyFlag(1);
    std::unique_ptr<TOVIKN_Message> copy(reply->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(bodyOf(*copy), (Bytes{0xA2, 0xB4, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00,
                                    0x00, 0x00, 0x02, 0x61, 0x62, 0x01, 0x02}));
    EXPECT_EQ(copy->type(), 12);
    EXPECT_EQ(copy->replyId(), 7u);
    EXPECT_EQ(copy->clientName(), "ab");
    // The original is untouched.
    EXPECT_EQ(bodyOf(*reply), (Bytes{0x01, 0x02}));

    // With no body there is nothing to clone, so the result is null and callers have to check for
    // it.
    reply->freeBody();
    EXPECT_EQ(reply->clone(), nullptr);
}

TEST(TOVIKN_MessageNNG, WithoutABody)
{
    TOVIKN_MessageNNG record;
    record.appendBytes("abc", 3);
    record.setReadPos(2);
    record.freeBody();
    EXPECT_EQ(record.bodyData(), nullptr);
    EXPECT_EQ(record.length(), 0u);
    EXPECT_EQ(record.readPos(), 101u);
    EXPECT_EQ(record.remaining(), 0u);
    EXPECT_EQ(record.encodeHeader(1, 0, 0, "a"), 101);
    EXPECT_EQ(record.appendBytes("x", 1), 101);
    EXPECT_EQ(record.appendU16(1), 101);
    EXPECT_EQ(record.appendU32(1), 101);
    EXPECT_EQ(record.appendString("a"), 101);
    EXPECT_EQ(record.prependString("a"), 101);
    EXPECT_EQ(record.prependU16(1), 101);
    uint8_t u8;
    EXPECT_EQ(record.readU8(u8), 101);
    EXPECT_EQ(record.takeU8(u8), 101);
    // Even trimming nothing fails here: the check for a body comes before the count matters.
    EXPECT_EQ(record.trimFront(0), 101);
    // `clear` is the exception among these calls and succeeds without a body.
    EXPECT_EQ(record.clear(), 0);

    // A cursor set past the end leaves nothing to read.
    TOVIKN_MessageNNG other;
    other.appendBytes("ab", 2);
    other.setReadPos(5);
    // The cursor is 5 and the length 2; an unsigned 2 - 5 would wrap to a huge count and let the
    // read below run past the end.
    EXPECT_EQ(other.remaining(), 0u);
    EXPECT_EQ(other.readU8(u8), 102);
}

TEST(TOVIKN_MessageNNG, ResetAndClear)
{
    TOVIKN_MessageNNG record;
    record.appendBytes("abc", 3);
    record.setReadPos(2);
    // A new empty body; the old one is freed (the leak checker of the sanitizer run sees it).
    ASSERT_EQ(record.reset(nullptr), 0);
    EXPECT_EQ(record.length(), 0u);
    EXPECT_EQ(record.readPos(), 0u);

    nng_msg* given = nullptr;
    ASSERT_EQ(nng_msg_alloc(&given, 0), 0);
    nng_msg_append(given, "xy", 2);
    // `reset` takes the message over, so the test does not free it; from here on the record does.
    ASSERT_EQ(record.reset(given), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{'x', 'y'}));
    // Adopting the body it already has keeps it.
    ASSERT_EQ(record.reset(given), 0);
    EXPECT_EQ(bodyOf(record), (Bytes{'x', 'y'}));

    record.freeBody();
    // After `freeBody` a reset with null makes the record usable again by giving it a new empty
    // body.
    ASSERT_EQ(record.reset(nullptr), 0);
    EXPECT_EQ(record.length(), 0u);

    record.appendBytes("abc", 3);
    record.setReadPos(1);
    record.setReplyId(9);
    record.setError(3);
    record.setType(5);
    // `clear` empties the body and sets cursor, reply id and error to 0, but the type keeps its 5,
    // so a caller that reuses the record has to set the type itself.
    EXPECT_EQ(record.clear(), 0);
    EXPECT_EQ(record.length(), 0u);
    EXPECT_EQ(record.readPos(), 0u);
    EXPECT_EQ(record.replyId(), 0u);
    EXPECT_EQ(record.error(), 0);
    EXPECT_EQ(record.type(), 5);
}

// No operation is started on this aio; it serves only as the place where a message is handed from
// one record to another.
TEST(TOVIKN_MessageNNG, FromAioAndMoveBodyToAio)
{
    nng_aio* aio = nullptr;
    ASSERT_EQ(nng_aio_alloc(&aio, nullptr, nullptr), 0);

    TOVIKN_MessageNNG record;
    // An aio without a message is a failure, and the record loses the body it had.
    EXPECT_EQ(record.fromAio(aio), 101);
    EXPECT_EQ(record.error(), 101);
    EXPECT_EQ(record.bodyData(), nullptr);

    auto sent = std::unique_ptr<TOVIKN_MessageNNG>(TOVIKN_newMessage(1, 0, 7, "ab"));
    sent->appendU16(0x0102);
    // The message moves and is not copied: the record is left without a body, so a second move has
    // nothing to give and fails with 101.
    ASSERT_EQ(sent->moveBodyToAio(aio), 0);
    EXPECT_EQ(sent->bodyData(), nullptr);
    EXPECT_EQ(sent->moveBodyToAio(aio), 101);

    ASSERT_EQ(record.fromAio(aio), 0);
    // The aio's pointer is cleared when the record takes the message, so that it has one owner.
    // The record then decodes it at once, which leaves only the payload in the body.
    EXPECT_EQ(nng_aio_get_msg(aio), nullptr);
    EXPECT_EQ(record.type(), 1);
    EXPECT_EQ(record.replyId(), 7u);
    EXPECT_EQ(record.clientName(), "ab");
    EXPECT_EQ(bodyOf(record), (Bytes{0x01, 0x02}));

    // A message that does not decode: the record keeps it, the error field says why.
    nng_msg* bad = nullptr;
    nng_msg_alloc(&bad, 0);
    nng_msg_append(bad, "\xA2\xB5", 2);
    nng_aio_set_msg(aio, bad);
    // The record owns the bad message although decoding failed, so the test frees the aio and not
    // the message.
    EXPECT_EQ(record.fromAio(aio), 101);
    EXPECT_EQ(record.error(), 101);
    nng_aio_free(aio);
}

TEST(TOVIKN_MessageNNG, Factories)
{
    std::unique_ptr<TOVIKN_MessageNNG> message(TOVIKN_newMessage(1, 0, 7, "ab"));
    ASSERT_TRUE(message);
    EXPECT_EQ(bodyOf(*message), theHeaderExample);

    std::unique_ptr<TOVIKN_MessageNNG> empty(TOVIKN_newEmptyMessage());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_NE(empty->bodyData(), nullptr);

    // The reply text is a string field behind the header: length 2, then "ok". The arguments are
    // the name and the reply id, and the type is set to 12.
    std::unique_ptr<TOVIKN_MessageNNG> reply(TOVIKN_newReplyMessage("b", 5, "ok"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(bodyOf(*reply), (Bytes{0xA2, 0xB4, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00,
                                     0x00, 0x00, 0x01, 'b', 0x00, 0x00, 0x00, 0x02, 'o', 'k'}));
    EXPECT_EQ(reply->type(), 12);

    TOVIKN_deleteMessage(nullptr);
    // `release` gives up the pointer first, as the message would otherwise be deleted again when
    // `message` goes out of scope.
    TOVIKN_deleteMessage(message.release());
    EXPECT_STREQ(reply->errorString(101), "MQ error #101");
}
