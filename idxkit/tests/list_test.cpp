// Linked lists: order of add, add_before, add_after, remove and pop, and the
// two iterators.
#include <tarvello/idxkit/list.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the circular list by giving each link a letter and reading the order back as a string. A
// test adds Items that it owns itself, changes the list, then compares the result of forward and
// backward with the expected letters, while expect_ring checks the pointers directly. Both walks
// cast each Link to Item, so a list passed to them may hold nothing but Items.
struct Item : Link {
    explicit Item(char n) : name(n) {}
    char name;
};

std::string forward(const LinkList& list) {
    std::string out;
    LinkIterator it(list);
    while (Link* l = it())
        out += static_cast<Item*>(l)->name;
    // Once over, every further step gives null.
    EXPECT_EQ(it(), nullptr);
    EXPECT_EQ(it(), nullptr);
    return out;
}

std::string backward(const LinkList& list) {
    std::string out;
    LinkIteratorPrev it(list);
    while (Link* l = it())
        out += static_cast<Item*>(l)->name;
    EXPECT_EQ(it(), nullptr);
    return out;
}

// The ring must be consistent both ways from every link.
void expect_ring(const LinkList& list) {
    Link* first = list.first();
    if (!first) return;
    Link* l = first;
    do {
        // Checking next->prev at each link covers the backward pointers too. A single link passes
        // because it points to itself.
        EXPECT_EQ(l->next->prev, l);
        l = l->next;
    } while (l != first);
    EXPECT_EQ(list.last()->next, first);
    EXPECT_EQ(first->prev, list.last());
}

TEST(LinkList, EmptyList) {
    LinkList list;
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.pop(), nullptr);
    EXPECT_EQ(forward(list), "");
    EXPECT_EQ(backward(list), "");
    list.remove(nullptr);
    EXPECT_EQ(list.last(), nullptr);
}

TEST(LinkList, OneLink) {
    LinkList list;
    Item x('x');
    list.add(&x);
    EXPECT_EQ(list.first(), &x);
    EXPECT_EQ(list.last(), &x);
    EXPECT_EQ(x.next, &x);
    EXPECT_EQ(x.prev, &x);
    list.remove(&x);
    EXPECT_EQ(list.last(), nullptr);
}

TEST(LinkList, OrderOfOperations) {
    struct Case {
        const char* name;
        // Each build starts with an empty list and uses as many of the five items as it needs; the
        // lambdas capture nothing, so they convert to this function pointer.
        void (*build)(LinkList&, Item*);  // items a..e
        const char* order;
    } cases[] = {
        {"add",
         [](LinkList& l, Item* i) {
             l.add(&i[0]);
             l.add(&i[1]);
             l.add(&i[2]);
         },
         "abc"},
        {"add_before first becomes first",
         [](LinkList& l, Item* i) {
             l.add(&i[0]);
             l.add(&i[1]);
             // In a ring, the place before the first link is also the place after the last. What
             // differs is which link counts as last: here b stays last, so the order is c, a, b
             // rather than a, b, c.
             l.add_before(l.first(), &i[2]);
         },
         "cab"},
        {"add_before in the middle",
         [](LinkList& l, Item* i) {
             l.add(&i[0]);
             l.add(&i[1]);
             l.add_before(&i[1], &i[2]);
         },
         "acb"},
        {"add_after last becomes last",
         [](LinkList& l, Item* i) {
             l.add(&i[0]);
             l.add_after(&i[0], &i[1]);
             l.add_after(&i[1], &i[2]);
         },
         "abc"},
        {"add_after in the middle",
         [](LinkList& l, Item* i) {
             l.add(&i[0]);
             l.add(&i[1]);
             l.add_after(&i[0], &i[2]);
         },
         "acb"},
        {"add_after and add_before on an empty list ignore the position",
         [](LinkList& l, Item* i) {
             // Item e is never in the list, so its pointers cannot be used as a position. The
             // reset empties the list again so that add_after meets the same condition, which
             // leaves only b.
             l.add_before(&i[4], &i[0]);
             l.reset();
             l.add_after(&i[4], &i[1]);
         },
         "b"},
        {"remove first, middle and last",
         [](LinkList& l, Item* i) {
             for (int k = 0; k < 5; ++k)
                 l.add(&i[k]);
             // From a to e, this takes out a, c and e. Removing e also has to move the end of the
             // list back to d.
             l.remove(&i[0]);
             l.remove(&i[2]);
             l.remove(&i[4]);
         },
         "bd"},
        {"pop takes from the end",
         [](LinkList& l, Item* i) {
             l.add(&i[0]);
             l.add(&i[1]);
             l.add(&i[2]);
             l.pop();
         },
         "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New items for each case, so that pointers left in a link by one case cannot reach the
        // next.
        Item items[5] = {Item('a'), Item('b'), Item('c'), Item('d'), Item('e')};
        LinkList list;
        c.build(list, items);
        expect_ring(list);
        EXPECT_EQ(forward(list), c.order);
        std::string order = c.order;
        EXPECT_EQ(backward(list), std::string(order.rbegin(), order.rend()));
    }
}

TEST(LinkList, PopIsAStack) {
    Item x('x'), y('y'), z('z');
    LinkList list;
    list.add(&x);
    list.add(&y);
    list.add(&z);
    EXPECT_EQ(list.pop(), &z);
    EXPECT_EQ(list.pop(), &y);
    EXPECT_EQ(list.pop(), &x);
    EXPECT_EQ(list.pop(), nullptr);
}

TEST(LinkList, ResetLeavesTheLinksAlone) {
    Item x('x'), y('y');
    LinkList list;
    list.add(&x);
    list.add(&y);
    // Only the list forgets its links: x and y still point to each other as a ring of two.
    list.reset();
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(x.next, &y);
    EXPECT_EQ(y.next, &x);
}

// The iterator has to go on correctly after the link it just returned has left the list. Here a, b
// and c are removed as they are seen, while d stays last throughout and is kept, so the walk sees
// all four and the list ends as d alone.
TEST(LinkList, RemovingTheLinkJustReturnedDuringAWalk) {
    Item items[4] = {Item('a'), Item('b'), Item('c'), Item('d')};
    LinkList list;
    for (auto& i : items)
        list.add(&i);
    std::string seen;
    LinkIterator it(list);
    while (Link* l = it()) {
        seen += static_cast<Item*>(l)->name;
        if (l != list.last()) list.remove(l);
    }
    EXPECT_EQ(seen, "abcd");
    EXPECT_EQ(forward(list), "d");
}

}  // namespace
