// Buffered sequential reading and writing of a File in runs that start on
// multiples of 1024 bytes.
#include <tarvello/idxkit/seq.h>

#include "str_fit.h"

#include <cstring>

namespace {

constexpr unsigned kBlock = 1024;

// The usable size of a buffer: its length cut down to a multiple of 1024.
unsigned usable_size(const Str& buffer) {
    return buffer.len() & ~(kBlock - 1);
}

// Offset of start within its 1024-byte block.
unsigned block_offset(long start) {
    long r = start % static_cast<long>(kBlock);
    return static_cast<unsigned>(r < 0 ? r + kBlock : r);
}

}  // namespace

unsigned FileSeq::begin(File& file, long start, Str* buffer, unsigned& size) {
    file_ = &file;
    position_ = start;
    size = buffer ? usable_size(*buffer) : 0;
    buffer_ = size ? buffer->ptr() : nullptr;
    return size ? size - block_offset(start) : 0;
}

// ------------------------------------------------------------- FileSeqRead

void FileSeqRead::init(File& file, long start, Str& buffer) {
    // The first fetch ends on a multiple of 1024, every later one starts
    // on one.
    next_fetch_ = begin(file, start, &buffer, buffer_size_);
    fetched_ = 0;
    available_ = 0;
}

void FileSeqRead::init(File& file, long start) {
    next_fetch_ = begin(file, start, nullptr, buffer_size_);
    fetched_ = available_ = 0;
}

int FileSeqRead::read(Str& piece, unsigned* count) {
    unsigned wanted = *count;
    if (piece.set_len(wanted) != 0) {
        idxkit_detail::set_len_fit(piece, wanted);
        if (piece.len() < wanted) *count = wanted = piece.len();
    }
    if (!file_) return -1;

    if (!buffer_) {
        int result = file_->read(position_, piece, count);
        piece.set_len(*count);
        if (position_ >= 0) position_ += *count;
        return result;
    }

    char* out = piece.ptr();
    // The common case: the piece lies within the current fetch.
    if (available_ >= wanted) {
        if (wanted) std::memcpy(out, buffer_ + (fetched_ - available_), wanted);
        available_ -= wanted;
        return 0;
    }
    unsigned done = 0;
    while (done < wanted) {
        if (available_ == 0) {
            if (position_ < 0) return 0;
            long got = file_->read_at(position_, buffer_, next_fetch_);
            if (got < 0) return file_->read_error();
            fetched_ = available_ = static_cast<unsigned>(got);
            position_ += got;
            next_fetch_ = buffer_size_;
            if (got == 0) break;
        }
        unsigned take = available_ < wanted - done ? available_ : wanted - done;
        std::memcpy(out + done, buffer_ + (fetched_ - available_), take);
        available_ -= take;
        done += take;
    }
    if (done < wanted) {
        // End of the file: the piece holds what came.
        *count = done;
        piece.set_len(done);
    }
    return 0;
}

int FileSeqRead::read(Str& piece) {
    unsigned wanted = piece.len();
    unsigned count = wanted;
    if (read(piece, &count) != 0 || count != wanted) return file_ ? file_->read_error() : -1;
    return 0;
}

// ------------------------------------------------------------ FileSeqWrite

void FileSeqWrite::init(File& file, long start, Str& buffer) {
    chunk_size_ = free_ = begin(file, start, &buffer, buffer_size_);
}

void FileSeqWrite::init(File& file, long start) {
    chunk_size_ = free_ = begin(file, start, nullptr, buffer_size_);
}

int FileSeqWrite::write(const Str& piece) {
    if (!file_) return -1;
    unsigned n = piece.len();
    if (!buffer_) {
        int result = file_->write(position_, piece);
        if (position_ >= 0) position_ += n;
        return result;
    }
    const char* in = piece.ptr();
    unsigned done = 0;
    do {
        if (free_ == 0 && flush() != 0) return -1;
        unsigned take = free_ < n - done ? free_ : n - done;
        if (take) std::memcpy(buffer_ + (chunk_size_ - free_), in + done, take);
        free_ -= take;
        done += take;
    } while (done < n);
    return 0;
}

int FileSeqWrite::flush() {
    if (!buffer_ || !file_) return 0;
    unsigned n = chunk_size_ - free_;
    if (position_ >= 0 && n > 0) {
        if (file_->write_at(position_, buffer_, n) != static_cast<long>(n)) return -1;
        position_ += n;
    }
    // At a negative position nothing is written and the collected bytes are
    // dropped, as an unbuffered write there would drop them.
    chunk_size_ = free_ = buffer_size_;
    return 0;
}

int FileSeqWrite::repeat(long count, int character) {
    char stack[512];
    StrMax run(stack, sizeof stack);
    run.set(character);
    while (count > 512) {
        if (write(run) != 0) return -1;
        count -= 512;
    }
    run.set_len(count > 0 ? static_cast<unsigned>(count) : 0);
    return write(run);
}
