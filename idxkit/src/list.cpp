// Intrusive circular doubly linked lists.
#include <tarvello/idxkit/list.h>

void LinkList::add(Link* link)
{
    add_after(last_link, link);
}

void LinkList::add_after(Link* position, Link* link)
{
    if (!last_link) {
        link->next = link;
        link->prev = link;
        last_link = link;
        return;
    }
    link->prev = position;
    link->next = position->next;
    position->next->prev = link;
    position->next = link;
    if (last_link == position)
        last_link = link;
}

void LinkList::add_before(Link* position, Link* link)
{
    if (!last_link) {
        add_after(position, link);
        return;
    }
    link->next = position;
    link->prev = position->prev;
    position->prev->next = link;
    position->prev = link;
}

void LinkList::remove(Link* link)
{
    if (!link)
        return;
    link->next->prev = link->prev;
    link->prev->next = link->next;
    if (last_link == link)
        last_link = link->prev == link ? nullptr : link->prev;
}

Link* LinkList::pop()
{
    Link* link = last_link;
    remove(link);
    return link;
}

Link* LinkIterator::operator()()
{
    Link* link = current;
    if (link == end_mark) {
        end_mark = nullptr;
        current = nullptr;
    } else {
        current = link->next;
    }
    return link;
}

Link* LinkIteratorPrev::operator()()
{
    Link* link = current;
    if (link == end_mark) {
        end_mark = nullptr;
        current = nullptr;
    } else {
        current = link->prev;
    }
    return link;
}
