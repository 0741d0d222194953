// Index group files: writing and reading the list of names, and opening
// the indexes it names.
#include <tarvello/idxkit/group.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/seq.h>

#include "lock_range.h"

#include <cstring>
#include <new>

using namespace idxkit_detail;
namespace le = idxkit::le;

namespace {

// Closes the group file on every way out of create and open.
struct CloseOnExit {
    File& file;
    ~CloseOnExit() { file.close(); }
};

}  // namespace

IndexGroupNames::~IndexGroupNames() {
    discard_names();
    file.close();
}

// Walks the list from its start. The pointer belongs to the node and is lost with discard_names.
const char* IndexGroupNames::name(int i) const {
    if (i < 0 || i >= N) return nullptr;
    LinkIterator it(names);
    Link* l = it();
    for (int k = 0; k < i && l; ++k)
        l = it();
    return l ? static_cast<IndexGroupName*>(l)->name.ptr() : nullptr;
}

// The list owns its nodes: each is unlinked by pop before it is deleted, and N returns to 0 with
// them.
void IndexGroupNames::discard_names() {
    while (Link* l = names.pop())
        delete static_cast<IndexGroupName*>(l);
    N = 0;
}

// The extension is replaced whatever the caller gave: "cust.ndx" names the group file "cust.CGP".
int IndexGroupNames::set_group_name(const char* group_name) {
    if (file.assign(group_name ? group_name : "") != 0) return -1;
    return file.extension("CGP", 1);
}

int IndexGroupNames::add_name(const char* text) {
    // The length is kept in a short and written as 16 bits, so 32767 is the longest name. text
    // must not be null.
    if (std::strlen(text) > 32767) return -1;
    auto* node = new (std::nothrow) IndexGroupName;
    if (node == nullptr) return -1;
    if (node->name.assign(text) != 0 || node->name.null_ensure() != 0) {
        delete node;
        return -1;
    }
    node->length = static_cast<short>(node->name.len());
    names.add(node);
    ++N;
    return 0;
}

// On failure the file may be left open; both callers hold a CloseOnExit for that.
int IndexGroupNames::open_group(const char* group_name, bool make) {
    if (set_group_name(group_name) != 0) return -1;
    if (int r = make ? file.create() : file.open()) return r;
    return file.lock(kLockStart, kLockLength);
}

// Writes the count, then for each name its length and its bytes without a zero byte, numbers
// taking two bytes, low byte first. The names "A.NDX" and "CUST.NDX" take 2 + 2 + 5 + 2 + 8 = 19
// bytes.
int IndexGroupNames::write_group(const char* group_name) {
    CloseOnExit closer{file};
    if (int r = open_group(group_name, true)) return r;
    char buffer[1024];
    StrMax buffer_str(buffer, sizeof buffer);
    FileSeqWrite out;
    out.init(file, 0, buffer_str);
    unsigned char number[2];
    le::put16(number, N);
    if (out.write(StrSpan(reinterpret_cast<const char*>(number), 2)) != 0) return -1;
    LinkIterator it(names);
    while (Link* l = it()) {
        const IndexGroupName* node = static_cast<IndexGroupName*>(l);
        le::put16(number, node->length);
        if (out.write(StrSpan(reinterpret_cast<const char*>(number), 2)) != 0 ||
            out.write(StrSpan(node->name.ptr(), static_cast<unsigned>(node->length))) != 0)
            return -1;
    }
    // The flush comes before the unlock, so that the last buffered bytes are written while the
    // lock is held.
    if (out.flush() != 0 || file.unlock(kLockStart, kLockLength) != 0) return -1;
    // Closed here so that a failed close is reported; the closer then finds no handle and does
    // nothing.
    return file.close();
}

// Adds to the names already held. When it fails midway, the names read so far stay in the list and
// N counts them.
int IndexGroupNames::read_group(const char* group_name) {
    CloseOnExit closer{file};
    if (int r = open_group(group_name, false)) return r;
    char buffer[1024];
    StrMax buffer_str(buffer, sizeof buffer);
    FileSeqRead in;
    in.init(file, 0, buffer_str);
    char number[2];
    StrMax number_str(number, 2);
    if (in.read(number_str) != 0) return -1;
    const int count = le::i16(number);
    if (count < 0) return -1;
    for (int i = 0; i < count; ++i) {
        number_str.set_len(2);
        if (in.read(number_str) != 0) return -1;
        const int length = le::i16(number);
        // Numbers are read as signed, so 32768 and above come out negative and the file is
        // refused.
        if (length < 0) return -1;
        auto* node = new (std::nothrow) IndexGroupName;
        if (node == nullptr) return -1;
        node->length = static_cast<short>(length);
        // Until names.add the node belongs to this loop, which must delete it on failure. An empty
        // name has no bytes to read.
        if (node->name.set_len(static_cast<unsigned>(length)) != 0 || (length > 0 && in.read(node->name) != 0)) {
            delete node;
            return -1;
        }
        node->name.null_ensure();
        names.add(node);
        ++N;
    }
    if (file.unlock(kLockStart, kLockLength) != 0) return -1;
    return file.close() != 0 ? -1 : 0;
}
