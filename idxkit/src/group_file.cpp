// Index group files: writing and reading the list of names, and opening
// the indexes it names.
#include <tarvello/idxkit/group.h>
#include <tarvello/idxkit/seq.h>

#include "byte_order.h"

#include <cstring>
#include <new>

using namespace idxkit_detail;

namespace {

constexpr long lock_start = 1000000000L;
constexpr long lock_length = 1000000000L;

// Closes the group file on every way out of create and open.
struct CloseOnExit {
    File& file;
    ~CloseOnExit() { file.close(); }
};

// Opens every named index; -1 when one did not open.
template <class Index>
int open_all(const IndexGroupNames& group, std::vector<std::unique_ptr<Index>>& indexes)
{
    int result = 0;
    for (int i = 0; i < group.count(); ++i) {
        auto index = std::make_unique<Index>(group.name(i));
        index->in_group = 1;
        if (!index->open_ok)
            result = -1;
        indexes.push_back(std::move(index));
    }
    return result;
}

template <class Index>
int close_all(std::vector<std::unique_ptr<Index>>& indexes)
{
    int result = 0;
    for (auto& index : indexes)
        if (index->open_ok && index->close() != 0)
            result = -1;
    indexes.clear();
    return result;
}

template <class Info>
int take_names(const Info* info, IndexGroupNames& group, void (IndexGroupNames::*add)(const char*))
{
    for (const Info* i = info; i && i->name; ++i) {
        if (std::strlen(i->name) > 32767)
            return -1;
        (group.*add)(i->name);
    }
    return 0;
}

} // namespace

IndexGroupNames::~IndexGroupNames()
{
    discard_names();
    file.close();
}

const char* IndexGroupNames::name(int i) const
{
    if (i < 0 || i >= N)
        return nullptr;
    LinkIterator it(names);
    Link* l = it();
    for (int k = 0; k < i && l; ++k)
        l = it();
    return l ? static_cast<IndexGroupName*>(l)->name.ptr() : nullptr;
}

void IndexGroupNames::discard_names()
{
    while (Link* l = names.pop())
        delete static_cast<IndexGroupName*>(l);
    N = 0;
}

int IndexGroupNames::set_group_name(const char* group_name)
{
    if (file.assign(group_name ? group_name : "") != 0)
        return -1;
    return file.extension("CGP", 1);
}

void IndexGroupNames::add_name(const char* text)
{
    auto* node = new IndexGroupName;
    node->name.assign(text);
    node->name.null_ensure();
    node->length = static_cast<short>(node->name.len());
    names.add(node);
    ++N;
}

int IndexGroupNames::write_group(const char* group_name)
{
    if (set_group_name(group_name) != 0)
        return -1;
    int r = file.create();
    if (r != 0)
        return r;
    CloseOnExit closer{file};
    r = file.lock(lock_start, lock_length);
    if (r != 0)
        return r;
    char buffer[1024];
    StrMax buffer_str(buffer, sizeof buffer);
    FileSeqWrite out;
    out.init(file, 0, buffer_str);
    unsigned char number[2];
    put_short(number, N);
    if (out.write(StrSpan(reinterpret_cast<const char*>(number), 2)) != 0)
        return -1;
    LinkIterator it(names);
    while (Link* l = it()) {
        const IndexGroupName* node = static_cast<IndexGroupName*>(l);
        put_short(number, node->length);
        if (out.write(StrSpan(reinterpret_cast<const char*>(number), 2)) != 0
            || out.write(StrSpan(node->name.ptr(), static_cast<unsigned>(node->length))) != 0)
            return -1;
    }
    if (out.flush() != 0 || file.unlock(lock_start, lock_length) != 0)
        return -1;
    return file.close();
}

int IndexGroupNames::read_group(const char* group_name)
{
    if (set_group_name(group_name) != 0)
        return -1;
    int r = file.open();
    if (r != 0)
        return r;
    CloseOnExit closer{file};
    r = file.lock(lock_start, lock_length);
    if (r != 0)
        return r;
    char buffer[1024];
    StrMax buffer_str(buffer, sizeof buffer);
    FileSeqRead in;
    in.init(file, 0, buffer_str);
    char number[2];
    StrMax number_str(number, 2);
    if (in.read(number_str) != 0)
        return -1;
    const int count = get_short(number);
    if (count < 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        number_str.set_len(2);
        if (in.read(number_str) != 0)
            return -1;
        const int length = get_short(number);
        if (length < 0)
            return -1;
        auto* node = new (std::nothrow) IndexGroupName;
        if (node == nullptr)
            return -1;
        node->length = static_cast<short>(length);
        if (node->name.set_len(static_cast<unsigned>(length)) != 0
            || (length > 0 && in.read(node->name) != 0)) {
            delete node;
            return -1;
        }
        node->name.null_ensure();
        names.add(node);
        ++N;
    }
    if (file.unlock(lock_start, lock_length) != 0)
        return -1;
    return file.close() != 0 ? -1 : 0;
}

NdxIndexGroupFile::~NdxIndexGroupFile()
{
    close();
}

int NdxIndexGroupFile::create(NdxIndex*, const char* name, NdxTagInfo* info, int)
{
    close();
    discard_names();
    if (take_names(info, *this, &NdxIndexGroupFile::add_name) != 0)
        return -1;
    return write_group(name);
}

int NdxIndexGroupFile::open(const char* name)
{
    close();
    discard_names();
    const int r = read_group(name);
    if (r != 0)
        return r;
    return open_all(*this, indexes_);
}

NdxIndex* NdxIndexGroupFile::index(int i) const
{
    return i >= 0 && i < static_cast<int>(indexes_.size()) ? indexes_[static_cast<size_t>(i)].get() : nullptr;
}

int NdxIndexGroupFile::close()
{
    return close_all(indexes_);
}

NtxIndexGroupFile::~NtxIndexGroupFile()
{
    close();
}

int NtxIndexGroupFile::create(NtxIndex*, const char* name, NtxTagInfo* info, int)
{
    close();
    discard_names();
    if (take_names(info, *this, &NtxIndexGroupFile::add_name) != 0)
        return -1;
    return write_group(name);
}

int NtxIndexGroupFile::open(const char* name)
{
    close();
    discard_names();
    const int r = read_group(name);
    if (r != 0)
        return r;
    return open_all(*this, indexes_);
}

NtxIndex* NtxIndexGroupFile::index(int i) const
{
    return i >= 0 && i < static_cast<int>(indexes_.size()) ? indexes_[static_cast<size_t>(i)].get() : nullptr;
}

int NtxIndexGroupFile::close()
{
    return close_all(indexes_);
}
