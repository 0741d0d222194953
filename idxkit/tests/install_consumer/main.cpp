// The umbrella header on its own, in a C++20 caller.
#include <tarvello/idxkit/idxkit.h>

int main() {
    DBString s;
    if (s.assign("20000101") != 0) return 1;
    Date d("20000101");
    if (d.julian_day() != 2451545 || !(d == s)) return 2;
    LinkList list;
    Link a;
    list.add(&a);
    return list.pop() == &a ? 0 : 3;
}
