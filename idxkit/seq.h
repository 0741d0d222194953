// Buffered sequential reading and writing of a File.
//
// A caller-supplied buffer Str sits between a long run of small reads or
// writes and the File, so that the file is touched in pieces of the buffer
// size (the buffer's length cut down to a multiple of 1024) that start on
// multiples of 1024 after the first one. Neither class owns anything: the
// File and the buffer must outlive the reader or writer. A buffer shorter
// than 1024 bytes cannot serve and is taken as no buffer (unbuffered work:
// every piece goes straight to the file).
#pragma once

#include <tarvello/idxkit/file.h>
#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/str.h>

// What a reader and a writer share: the file, the file offset of the next
// fetch (reader) or of the next write of the collected bytes (writer), and
// the buffer.
class IDXKIT_EXPORT FileSeq {
public:
    long position() const { return position_; }

protected:
    FileSeq() = default;
    // Takes the file, the start and the buffer (null for none): answers the
    // usable buffer size (0: no buffer) into size, and the size of the first
    // run, which ends on a multiple of 1024.
    unsigned begin(File& file, long start, Str* buffer, unsigned& size);

    File* file_ = nullptr;
    long position_ = 0;
    char* buffer_ = nullptr;
};

class IDXKIT_EXPORT FileSeqRead : public FileSeq {
public:
    FileSeqRead() = default;

    // Starts reading file at start through buffer.
    void init(File& file, long start, Str& buffer);
    // Starts reading file at start without a buffer.
    void init(File& file, long start);

    // Reads up to *count bytes into piece, whose length is set to *count
    // (lowered to what piece can take) and, at the end of the file, to what
    // came; *count tells how many came (0 at the end of the file). 0, or -1
    // on a read failure. A negative position reads nothing and succeeds.
    int read(Str& piece, unsigned* count);
    // Reads exactly piece.len() bytes: 0, or -1 when fewer came.
    int read(Str& piece);

    // position(): the file offset of the next byte to be fetched.

private:
    unsigned next_fetch_ = 0;
    unsigned buffer_size_ = 0;
    unsigned fetched_ = 0;
    unsigned available_ = 0;
};

class IDXKIT_EXPORT FileSeqWrite : public FileSeq {
public:
    FileSeqWrite() = default;

    // Starts writing file at start through buffer.
    void init(File& file, long start, Str& buffer);
    // Starts writing file at start without a buffer.
    void init(File& file, long start);

    // Appends piece: 0, or -1 when a flush or an unbuffered write failed.
    int write(const Str& piece);
    // Writes the collected bytes at the position: 0, or -1 when not all of
    // them were written. The writer never flushes by itself at the end: the
    // caller calls flush() after the last write().
    int flush();
    // Writes count copies of character (nothing for count <= 0): 0, or -1.
    int repeat(long count, int character);

    // position(): the file offset at which the collected bytes will be
    // written.

private:
    unsigned buffer_size_ = 0;
    unsigned chunk_size_ = 0;
    unsigned free_ = 0;
};
