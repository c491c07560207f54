/// UT_IStreamBufKinds: the plain kinds of input stream source behind the factories of
/// UT_IStreamBuf. Code outside the stream layer reaches them through the factories only.
///
///   ut_NullStreamBuf     reads nothing
///   ut_MemoryStreamBuf   the caller's bytes, the whole block one window
///   ut_RangeStreamBuf    a part of another source, handed out through that source's window
///   ut_FileStreamBuf     an open FILE, not owned, with a window of 64 KiB unless told otherwise
///   ut_FilePtrStreamBuf  a file opened by name, owned
///   ut_LineStreamBuf     a FILE (a terminal) read one line per window
///   ut_StreamStreamBuf   a std::istream, not owned
#pragma once

#include "UT_IStreamBuf.h"
#include "UT_StringHolder.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>

/// Reads nothing, at its end from the start.
class ut_NullStreamBuf : public UT_IStreamBuf
{
public:
    ut_NullStreamBuf() : UT_IStreamBuf(false) {}

    int64_t readDirect(void*, int64_t) override { return 0; }
    int peek() override { return -1; }
    int64_t tell() override { return -1; }
    bool seek(int64_t, int) override { return false; }
    bool atEnd() override { return true; }
    int64_t remainingSize() override { return 0; }
    int64_t bytesUsed(bool inclusive) const override { return usedBytes(inclusive, sizeof(*this)); }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end, bool) override;
};

/// The caller's bytes. The whole block is the window from the start; position counts what has
/// been handed out, so it stands at the end once the window is made.
class ut_MemoryStreamBuf : public UT_IStreamBuf
{
public:
    ut_MemoryStreamBuf(const void* data, int64_t size);

    int64_t readDirect(void* out, int64_t n) override;
    int peek() override;
    int64_t tell() override { return myPosition; }
    /// Targets outside [0, size] record an error and set the end flag.
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override { return myEndFlag; }
    int64_t remainingSize() override { return mySize - myPosition; }
    int64_t bytesUsed(bool inclusive) const override { return usedBytes(inclusive, sizeof(*this)); }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

private:
    const char* myData;
    int64_t mySize;
    int64_t myPosition = 0;
    bool myEndFlag = false;
};

/// length bytes of another source from an offset on. Its windows are pieces of the source's own
/// window, not copied; tell counts from 0 at the start of the range. A source that ends before
/// the range does ends it too; one that fails fails it, by refills and direct reads alike (at its
/// end the range asks nothing more of it), and a seek clears both errors.
class ut_RangeStreamBuf : public UT_IStreamBuf
{
public:
    /// Takes a reference to source and moves it to offset; when that fails the range is empty,
    /// and failed with the source's error when the source failed on the way.
    ut_RangeStreamBuf(UT_IStreamBuf* source, int64_t offset, int64_t length);
    ~ut_RangeStreamBuf() override;

    int64_t readDirect(void* out, int64_t n) override;
    int peek() override;
    int64_t tell() override;
    /// whence 0 counts from the start of the range, 2 from its end. A target before the start
    /// records an error and empties the range; one beyond its end reads nothing.
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override { return myEndFlag; }
    int64_t remainingSize() override;
    int64_t bytesUsed(bool inclusive) const override { return usedBytes(inclusive, sizeof(*this)); }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

private:
    /// Moves the source's read position to the absolute offset, inside its window when that
    /// holds it, else by its seek; relative says how to seek (whence 1, pos already adjusted).
    bool moveSource(int64_t target, int64_t pos, bool relative);

    UT_IStreamBuf* mySource;
    int64_t myRangeStart;
    int64_t myRangeEnd;
    int64_t myRemaining;
    bool myEndFlag = false;
};

/// An open FILE, which it never closes. Reading past the end of the file with readDirect
/// records an error (errno may be 0 then) that only says the input ran out (failedAtEnd).
class ut_FileStreamBuf : public UT_IStreamBuf
{
public:
    /// The window size comes from "stream_buffer_size" (when > 0; default 65536); above 65536
    /// the window lives on the heap. A null file records errno as the error.
    ut_FileStreamBuf(FILE* file, bool buffered, const UT_Options* options);
    ~ut_FileStreamBuf() override = default;

    int64_t readDirect(void* out, int64_t n) override;
    int peek() override;
    int64_t tell() override;
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override;
    /// What is left of a regular file behind the window; -1 for anything else.
    int64_t remainingSize() override;
    int64_t bytesUsed(bool inclusive) const override;

    /// The window size.
    int64_t bufferSize() const { return myBufferSize; }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

    FILE* myFile;

private:
    static constexpr int64_t theInlineSize = 65536;

    char* myStore;
    std::unique_ptr<char[]> myHeapStore;
    int64_t myBufferSize = theInlineSize;
    char myInlineStore[theInlineSize];
};

/// A file opened by name (made absolute against the current folder), owned and closed with
/// the source. The options of UT_IStreamBuf::fileBuffer apply.
class ut_FilePtrStreamBuf : public ut_FileStreamBuf
{
public:
    ut_FilePtrStreamBuf(const char* name, const UT_Options* options, bool buffered);
    ~ut_FilePtrStreamBuf() override;

    /// Closes the file; it is gone whether or not that succeeded. True without a file.
    bool close() override;
    bool sourceName(UT_TextBuffer& target) override;
    int osFileNumber() override;
    int64_t bytesUsed(bool inclusive) const override;

    /// The open mode the options ask for: "rt" when "ascii" is on, else "rbR" for the
    /// "cache_mode" "random", "rbS" for "sequential" and "rb" otherwise. R and S are hints on
    /// the access pattern, which the system gets through posix_fadvise.
    static const char* openMode(const UT_Options* options);

private:
    static FILE* openFile(const char* name, const UT_Options* options);

    UT_StringHolder myName;
    char* myVBuffer = nullptr;
    int64_t myVBufferSize = 0;
};

/// A FILE read one line per window (newline included; at most 64 KiB a piece), for terminals
/// and line-mode standard input. A short direct read records an error; at the end of the file,
/// one that only says the input ran out.
class ut_LineStreamBuf : public UT_IStreamBuf
{
public:
    ut_LineStreamBuf(FILE* file, bool buffered);

    int64_t readDirect(void* out, int64_t n) override;
    int peek() override;
    int64_t tell() override;
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override;
    int64_t bytesUsed(bool inclusive) const override { return usedBytes(inclusive, sizeof(*this)); }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

private:
    static constexpr int64_t theStoreSize = 65536;

    FILE* myFile;
    char myStore[theStoreSize];
};

/// A std::istream, not owned. A window takes only what the stream's buffer holds ready (at
/// most 64 KiB), so nothing is consumed that the source cannot give back: the unread bytes of
/// the window go back to the stream when the source is destroyed.
class ut_StreamStreamBuf : public UT_IStreamBuf
{
public:
    ut_StreamStreamBuf(std::istream& is, bool buffered);
    ~ut_StreamStreamBuf() override;

    int64_t readDirect(void* out, int64_t n) override;
    int peek() override;
    int64_t tell() override;
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override;
    int64_t bytesUsed(bool inclusive) const override { return usedBytes(inclusive, sizeof(*this)); }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

private:
    /// Whether the stream is failed or bad without being at its end: that records an error.
    bool checkFailed();

    static constexpr int64_t theStoreSize = 65536;

    std::istream& myStream;
    char myStore[theStoreSize];
};
