// Index cursors and index opening for the dBASE kinds.
#include "dbf_index.h"

#include <tarvello/platform/win/windir.h>
#include <tarvello/recsrc/zajem.h>

#include <cstring>

namespace recsrc::dbf {
namespace {

// Copies at most length bytes starting at offset, stopping at the first zero byte, so a key that
// fills its whole slot needs no terminator. A null key or a length of zero or less gives "".
std::string key_text(const char* key, int offset, int length) {
    if (!key || length <= 0) return {};
    const char* p = key + offset;
    return std::string(p, strnlen(p, static_cast<std::size_t>(length)));
}

// Allocates with new[] because close_index releases IndexName with delete[]. The text must not be
// null, since strlen reads it at once.
char* copy(const char* text) {
    std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// An NDX or NTX file as the index of z, its cursor on the first entry and
// RecNo on that entry's record. 0 or -1.
template <class IndexFile>
int open_index_file(TZajem& z, const char* indexName) {
    auto* index = new IndexFile(indexName);
    // Stored before open_ok is tested, so that after a failed open close_index still finds the
    // object and deletes it.
    z.Index = index;
    if (!index->open_ok) return ErrDbf;
    // The cursor has to stand on an entry before recno() is asked for that entry's record.
    index->top();
    z.RecNo = static_cast<std::int32_t>(index->recno());
    return 0;
}

template <class IndexFile>
void close_and_delete(IndexFile* index) {
    index->close();
    delete index;
}

}  // namespace

Cursor::Cursor(TZajem& z) : z_(z) {
    // An MDX file alone gives no order; a tag must be chosen too. The other methods use Index or
    // Tag without a null check, so they may run only when present_ is true. It is worked out once
    // here, so a cursor made before open_index or close_index does not notice the change.
    present_ = z.Index != nullptr && (z.Kind != KindDbfMdx || z.Tag != nullptr);
}

// Kind picks the concrete type behind Index, here and in the methods below; every kind other than
// NDX and NTX goes through Tag.
int Cursor::top() {
    switch (z_.Kind) {
        case KindDbfNdx:
            return static_cast<NdxIndex*>(z_.Index)->top();
        case KindDbfNtx:
            return static_cast<NtxIndex*>(z_.Index)->top();
        default:
            return z_.Tag->top();
    }
}

int Cursor::bottom() {
    switch (z_.Kind) {
        case KindDbfNdx:
            return static_cast<NdxIndex*>(z_.Index)->bottom();
        case KindDbfNtx:
            return static_cast<NtxIndex*>(z_.Index)->bottom();
        default:
            return z_.Tag->bottom();
    }
}

long Cursor::skip(long n) {
    switch (z_.Kind) {
        case KindDbfNdx:
            return static_cast<NdxIndex*>(z_.Index)->skip(n);
        case KindDbfNtx:
            return static_cast<NtxIndex*>(z_.Index)->skip(n);
        default:
            return z_.Tag->skip(n);
    }
}

long Cursor::recno() const {
    switch (z_.Kind) {
        case KindDbfNdx:
            return static_cast<NdxIndex*>(z_.Index)->recno();
        case KindDbfNtx:
            return static_cast<NtxIndex*>(z_.Index)->recno();
        default:
            return z_.Tag->recno();
    }
}

int Cursor::seek(const char* text) {
    StrText key(text);
    switch (z_.Kind) {
        case KindDbfNdx:
            return static_cast<NdxIndex*>(z_.Index)->seek(key);
        case KindDbfNtx:
            return static_cast<NtxIndex*>(z_.Index)->seek(key);
        default:
            return z_.Tag->seek(key);
    }
}

std::string Cursor::key() const {
    switch (z_.Kind) {
        case KindDbfNdx: {
            auto* ndx = static_cast<NdxIndex*>(z_.Index);
            // The key text starts 8 bytes into an NDX or NTX entry but 4 bytes into an MDX one. At
            // the end of the index the result is "".
            return ndx->eof() ? std::string() : key_text(ndx->key(), 8, ndx->key_length());
        }
        case KindDbfNtx: {
            // Behind the last entry of a page the slot holds no entry (a
            // removed key may still stand there).
            auto* ntx = static_cast<NtxIndex*>(z_.Index);
            return ntx->eof() ? std::string() : key_text(ntx->key(), 8, ntx->key_len);
        }
        default:
            return z_.Tag->eof() ? std::string() : key_text(z_.Tag->key(), 4, z_.Tag->key_len());
    }
}

std::string production_index_name(const char* data_name) {
    std::string path = data_name ? data_name : "";
    std::size_t slash = path.rfind('/');
    // The dot is looked for only behind the last slash, so a dot in a directory name cuts nothing:
    // "/data/v1.2/orders.dbf" gives "/data/v1.2/orders.mdx".
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find('.', start);
    if (dot != std::string::npos) path.erase(dot);
    return path + ".mdx";
}

int open_index(TZajem& z, const char* data_name, const char* indexName) {
    if (z.Kind == KindDbfMdx) {
        std::filesystem::path found = win::find_existing_file(production_index_name(data_name));
        // A table without a production index is no error by itself; it fails further down only
        // when a tag is asked for.
        if (!found.empty()) {
            auto* mdx = new MdxIndex(found.c_str());
            z.Index = mdx;
            if (!mdx->open_ok) return ErrDbf;
        }
    }
    // With no index name an MDX table keeps its open index file but gets no tag from here.
    if (!indexName) return 0;
    z.IndexName = copy(indexName);
    switch (z.Kind) {
        case KindDbfNdx:
            return open_index_file<NdxIndex>(z, indexName);
        case KindDbfNtx:
            return open_index_file<NtxIndex>(z, indexName);
        default: {
            auto* mdx = static_cast<MdxIndex*>(z.Index);
            z.Tag = mdx ? mdx->tag(indexName) : nullptr;
            if (!z.Tag) return ErrDbf;
            z.Tag->top();
            z.RecNo = static_cast<std::int32_t>(z.Tag->recno());
            return 0;
        }
    }
}

void close_index(TZajem& z) {
    if (!z.Index) return;
    delete[] z.IndexName;
    z.IndexName = nullptr;
    // Kind must still be what it was when the index was opened, as it decides which type is closed
    // and deleted.
    switch (z.Kind) {
        case KindDbfNdx:
            close_and_delete(static_cast<NdxIndex*>(z.Index));
            break;
        case KindDbfNtx:
            close_and_delete(static_cast<NtxIndex*>(z.Index));
            break;
        default:
            close_and_delete(static_cast<MdxIndex*>(z.Index));
            break;
    }
    z.Index = nullptr;
    // The tag was obtained from the MDX index just deleted, so the pointer must not outlive it.
    z.Tag = nullptr;
}

}  // namespace recsrc::dbf
