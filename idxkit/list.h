// Intrusive, circular, doubly linked lists.
//
// An object that lives in a list derives from Link; the list never
// allocates, copies or frees anything, it only rewires the links' two
// pointers. The list keeps a pointer to its last link; the first link is
// the last link's next. Whoever created a linked object removes it from its
// list before destroying it. Every operation takes constant time.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>

class IDXKIT_EXPORT Link {
public:
    // While in a list both are valid; a link alone in its list points to
    // itself both ways. Removal leaves them as they were.
    Link* next = nullptr;
    Link* prev = nullptr;
};

class IDXKIT_EXPORT LinkList {
public:
    LinkList() { reset(); }

    // Makes the list empty; the former links are not touched.
    void reset() { last_link = nullptr; }
    // The first link, or null when the list is empty.
    Link* first() const { return last_link ? last_link->next : nullptr; }
    // The last link, or null when the list is empty.
    Link* last() const { return last_link; }
    // Appends link at the end (add_after the last link).
    void add(Link* link) { add_after(last_link, link); }
    // Inserts link after position (empty list: link becomes the only link
    // and position is ignored); after the last link it becomes the last.
    inline void add_after(Link* position, Link* link);
    // Inserts link before position (empty list: as add_after). The last
    // link never changes, so before the first link it becomes the first.
    inline void add_before(Link* position, Link* link);
    // Takes link (which must be in this list) out; null: nothing.
    inline void remove(Link* link);
    // Removes and returns the last link; null when the list is empty.
    inline Link* pop();

private:
    Link* last_link;
};

// Walks a list from the first link to the last. The link just returned may
// be removed before the next step; the end mark and the current link must
// stay in the list during the walk.
class IDXKIT_EXPORT LinkIterator {
public:
    LinkIterator(const LinkList& list) : end_mark(list.last()), current(list.first()) {}

    // The next link, then null on every further call.
    Link* operator()();

private:
    Link* end_mark;
    Link* current;
};

// Walks a list from the last link to the first.
class IDXKIT_EXPORT LinkIteratorPrev {
public:
    LinkIteratorPrev(const LinkList& list) : end_mark(list.first()), current(list.last()) {}

    // The previous link, then null on every further call.
    Link* operator()();

private:
    Link* end_mark;
    Link* current;
};

// The list operations are inline: the cursors of the index formats move
// their cached blocks between lists on every step of every lookup.

inline void LinkList::add_after(Link* position, Link* link) {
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
    if (last_link == position) last_link = link;
}

inline void LinkList::add_before(Link* position, Link* link) {
    if (!last_link) {
        add_after(position, link);
        return;
    }
    link->next = position;
    link->prev = position->prev;
    position->prev->next = link;
    position->prev = link;
}

inline void LinkList::remove(Link* link) {
    if (!link) return;
    link->next->prev = link->prev;
    link->prev->next = link->next;
    if (last_link == link) last_link = link->prev == link ? nullptr : link->prev;
}

inline Link* LinkList::pop() {
    Link* link = last_link;
    remove(link);
    return link;
}
