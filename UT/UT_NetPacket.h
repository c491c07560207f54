/// UT_NetPacket: framed binary data over a connected UT_NetSocket.
///
/// Peers exchange three kinds of field, every integer big-endian:
///
///     int32    4 bytes
///     block    a flag byte (bit 0 set: compressed); when compressed, a 4-byte length K and K
///              bytes of a zlib stream that inflates to exactly L bytes, else the L bytes
///     string   a 4-byte length L; when L is above 0, one block of length L follows
///
/// A block does not carry its length L: the reader knows it from the record around it (the
/// string's length, or an int32 before it). The writer sends blocks uncompressed, as the
/// 4-byte length, the flag byte 0 and the bytes (writeData), the flag byte also for L = 0.
///
///     UT_NetPacket packet(4096, 0);             // a 4096-byte write buffer, no read buffer
///     packet.writeData(*socket, text, length);
///     packet.flush(*socket);                    // writeData leaves bytes in the buffer
///     ...
///     UT_TextBuffer name;
///     int32_t budget = 2000;                    // milliseconds, spent by every socket read
///     if (packet.readString(*peer, name, &budget) == 0) ...
///
/// Reads go on until the asked count has arrived, the peer closes, an error occurs or the
/// budget is spent, and report short counts rather than failing: callers compare the count with
/// what they asked for. Writes retry with pauses until everything is sent. Socket errors are
/// printed once per failing call on standard error ("UT_NetPacket::read: ...", or "write").
/// The socket is never closed here.
///
/// Lengths that come from a peer are bounded by maxLength() (64 MiB unless setMaxLength says
/// otherwise): a longer string or block is refused before any of its bytes are read. Text
/// buffers and the work buffer grow as bytes arrive, so a length field alone never makes the
/// packet allocate more than what came; failed allocations fail the read.
///
/// A packet and its socket are used by one thread at a time.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>

class UT_NetSocket;
class UT_TextBuffer;

class UT_NetPacket : UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// The flag bit of a block whose payload is a zlib stream.
    static constexpr uint8_t theCompressedFlag = 0x1;
    /// Bytes of the block header the writer sends: the length and the flag byte.
    static constexpr uint32_t theBlockHeaderSize = 5;
    /// The default bound on lengths from a peer.
    static constexpr uint32_t theDefaultMaxLength = 64u << 20;

    /// A packet with a write buffer and a read buffer of the given sizes; a size of 0 means no
    /// such buffer (also when its allocation fails).
    UT_NetPacket(uint32_t writeBufferSize, uint32_t readBufferSize);
    /// Frees the three buffers; pending written bytes are not sent.
    ~UT_NetPacket();

    /// The object's own size when inclusive (0 otherwise), plus the work buffer's capacity and
    /// the sizes of the write and read buffers.
    int64_t memoryBytes(bool inclusive) const;

    /// The largest string or block length accepted from a peer.
    uint32_t maxLength() const { return myMaxLength; }
    void setMaxLength(uint32_t bytes) { myMaxLength = bytes; }

    // --- Reads ---------------------------------------------------------------------------------
    //
    // budget: milliseconds the socket reads may take, decreased by the time each took and set
    // to 0 once spent; null or negative means no budget. status (may be null where it is
    // optional): the last result of the socket's read (UT_NetSocketStatus).

    /// Reads n bytes straight from the socket, retrying while the socket would block (pausing
    /// up to 1 ms each time) and while bytes come, until n have arrived, the peer closes, an
    /// error occurs or the budget is spent. With a budget of 0 at most one socket read is made.
    /// Returns the bytes delivered.
    int32_t read(UT_NetSocket& socket, void* destination, int32_t n, int32_t* budget,
                 int32_t* status);

    /// As read, through the read buffer when there is one: bytes it holds are taken first; a
    /// remainder smaller than the buffer refills it with one socket read that does not wait,
    /// anything beyond is read directly. Returns the bytes delivered, or -1 with status -4 when
    /// n exceeds 0x7FFFFFFF.
    int32_t readBuffered(UT_NetSocket& socket, void* destination, uint32_t n, int32_t* budget,
                         int32_t* status);

    /// Appends up to n bytes behind text's current contents. False only when the read reports
    /// a negative count (n above 0x7FFFFFFF), or the buffer cannot grow; text then stays as it
    /// was. A short read appends what came and answers true.
    bool readText(UT_NetSocket& socket, UT_TextBuffer& text, uint32_t n, int32_t* budget,
                  int32_t* status = nullptr);

    /// The big-endian value of the next 4 bytes, or 0 when fewer arrived.
    int32_t readInt32(UT_NetSocket& socket, int32_t* budget, int32_t* status = nullptr);

    /// Reads a string. Returns 0, leaving text alone, when fewer than 4 length bytes arrived
    /// or the length L is 0 (the next field then starts right behind the length). Otherwise
    /// text is replaced by the block of length L, terminated behind it, and its length becomes
    /// the length up to the first NUL; returns L. A block that fails, or an L above
    /// maxLength(), gives 0 with text empty.
    uint32_t readString(UT_NetSocket& socket, UT_TextBuffer& text, int32_t* budget,
                        int32_t* status = nullptr);

    /// Reads a block of length L into destination, which has room for L bytes. False when a
    /// header field comes short, L exceeds maxLength(), the compressed length K exceeds L
    /// (refused before the compressed bytes are read), fewer bytes arrive, or the payload does
    /// not inflate to exactly L bytes (known only after reading all K).
    bool readBlock(UT_NetSocket& socket, void* destination, uint32_t length, int32_t* budget,
                   int32_t* status);
    /// readBlock without a status.
    bool readData(UT_NetSocket& socket, void* destination, uint32_t length, int32_t* budget);
    /// readBlock into text from its start; on success the text is terminated behind the L
    /// bytes and its length is the length up to the first NUL. On failure text is empty.
    bool readDataText(UT_NetSocket& socket, UT_TextBuffer& text, uint32_t length,
                      int32_t* budget, int32_t* status = nullptr);

    // --- Writes --------------------------------------------------------------------------------

    /// Writes n bytes straight to the socket. Would-block pauses 100 ms and tries again; a
    /// write that takes nothing pauses 100 ms and counts, and 50 of those in a row give up.
    /// True when all n were written.
    bool write(UT_NetSocket& socket, const void* bytes, int32_t n);

    /// Writes through the write buffer: n smaller than the buffer is copied in, and each time
    /// the buffer fills its contents are written; otherwise (no buffer, or n as large as it)
    /// pending bytes are flushed and the n bytes written directly. A negative n fails.
    bool writeBuffered(UT_NetSocket& socket, const void* bytes, int32_t n);

    /// Writes the pending bytes; true at once when there are none.
    bool flush(UT_NetSocket& socket);

    /// writeBuffered of the text's bytes, without the terminator.
    bool writeText(UT_NetSocket& socket, const UT_TextBuffer& text);

    /// Writes a block with its length: the 4-byte length L, the flag byte 0, the L bytes, each
    /// through the write buffer (a buffer too small for a field is flushed and the field goes
    /// directly). Returns L + 5, or 0 when a step failed (or L exceeds 0x7FFFFFFF, with nothing
    /// written). Nothing is flushed at the end.
    uint32_t writeData(UT_NetSocket& socket, const void* bytes, uint32_t length);

    // --- Work buffer ---------------------------------------------------------------------------

    /// Makes room for n bytes in the work buffer: a capacity below n grows to the larger of n
    /// and the growth rule's next step; with exact, a large enough capacity becomes exactly n
    /// (0 frees it). The old capacity stays when the allocation fails.
    void reserveWorkBuffer(uint32_t n, bool exact);
    /// The work buffer (null while it has no capacity), which holds compressed bytes while a
    /// block is inflated. A block may be read into it: its compressed bytes then go elsewhere.
    char* workBuffer() const { return myWork; }
    uint32_t workBufferCapacity() const { return myWorkCapacity; }

private:
    /// reserveWorkBuffer(n, false); false when the allocation failed.
    bool growWorkBuffer(uint32_t n);
    /// Reads the block of length L into fixed memory, or into text from its start.
    bool readBlockInto(UT_NetSocket& socket, char* fixed, UT_TextBuffer* text, uint32_t length,
                       int32_t* budget, int32_t* status);
    /// Reads the K compressed bytes of a block and inflates them into fixed memory or text.
    bool readCompressed(UT_NetSocket& socket, char* fixed, UT_TextBuffer* text, uint32_t length,
                        int32_t* budget, int32_t* status);
    /// Reads n bytes through readBuffered into text at offset, growing it as they arrive;
    /// returns the bytes that came, or -1 when the text cannot grow.
    int64_t readGrowing(UT_NetSocket& socket, UT_TextBuffer& text, int64_t offset, uint32_t n,
                        int32_t* budget, int32_t* status);

    char* myWork = nullptr;
    uint32_t myWorkCapacity = 0;

    char* myWriteStart = nullptr;
    char* myWriteCursor = nullptr;
    char* myWriteEnd = nullptr;

    char* myReadStart = nullptr;
    char* myReadCursor = nullptr;
    char* myReadFilled = nullptr;
    char* myReadEnd = nullptr;

    uint32_t myMaxLength = theDefaultMaxLength;
};
