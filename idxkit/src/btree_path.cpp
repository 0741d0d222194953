// The out-of-line part of the shared B+ tree cursor code (btree_path.h).

#include "btree_path.h"

namespace idxkit_detail {

int bytewise_compare(const void* a, const void* b, size_t n)
{
    return bytewise_compare_inline(a, b, n);
}

} // namespace idxkit_detail
