// Intrusive circular doubly linked lists: the iterators (the list
// operations are inline in list.h).
#include <tarvello/idxkit/list.h>

Link* LinkIterator::operator()() {
    Link* link = current;
    if (link == end_mark) {
        end_mark = nullptr;
        current = nullptr;
    } else {
        current = link->next;
    }
    return link;
}

Link* LinkIteratorPrev::operator()() {
    Link* link = current;
    if (link == end_mark) {
        end_mark = nullptr;
        current = nullptr;
    } else {
        current = link->prev;
    }
    return link;
}
