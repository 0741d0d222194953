// Dates and times.
//
// A date is eight characters "CCYYMMDD" (century, year, month, day); a blank
// date is eight blanks. Dates are compared as Julian day numbers: 1 January
// of year 1 is day 1721426, 1 January 2000 day 2451545. Leap years are
// those of the Gregorian calendar, extended backwards.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/str.h>

// Date arithmetic and formatting on the eight characters that date_text()
// gives.
class IDXKIT_EXPORT DateOperations {
public:
    // The eight characters worked on.
    virtual char* date_text() const = 0;

    // The Julian day number; 0 for a blank date; -1 for an impossible one
    // (also for any characters that are not a date).
    long julian_day() const;
    // Day of the week, 1 Sunday to 7 Saturday: (julian_day() + 1) % 7 + 1.
    int dow() const;
    // The name of dow() ("Sunday" ...), a view on a table that lives as
    // long as the library.
    StrText cdow() const;
    // The decimal value of characters 7-8, 5-6 and 1-4 (0 when blanks).
    int day() const;
    int month() const;
    int year() const;
    // The name of month() ("January" ...; eight blanks for month 0 and for
    // a month outside 1 to 12).
    StrText cmonth() const;
    // Writes the date laid out as picture (C century, Y year, M month, D
    // day digits; three or more M the month's name) into out, whose length
    // becomes that of picture. 0, or -1 when out cannot take that length.
    int format(Str& out, const char* picture) const;
    // The key form of a date in an MDX index: julian_day(), or 1.0e100 for
    // a blank date.
    double format_mdx() const;

    // Sets the date from a Julian day number; 0 or less, and a day outside
    // the years 0 to 9999, gives a blank date.
    void init(long julian);
    // Sets the date from text laid out as picture (see format); parts that
    // the picture lacks default to century 19, year 01, month 01, day 01;
    // a text of blanks gives a blank date. Text shorter than the picture
    // counts as blanks.
    DateOperations& init(const char* text, const char* picture);
    // Today's date from the local clock.
    DateOperations& init_today();

protected:
    DateOperations() = default;
    DateOperations(const DateOperations&) = default;
    DateOperations& operator=(const DateOperations&) = default;
    ~DateOperations() = default;
};

// A self-contained date that is also a fixed eight-character Str: assign
// of a longer text cuts it, of a shorter one pads with blanks; its
// conversion to long is the Julian day number.
class IDXKIT_EXPORT Date : public DateOperations, public Str {
public:
    // A blank date.
    Date();
    // As init(julian).
    explicit Date(long julian);
    // text as "CCYYMMDD", assigned as a Str (null: blank).
    explicit Date(const char* text);
    Date(const Date&) = default;
    Date& operator=(const Date&) = default;

    char* date_text() const override;

    explicit operator long() const override;
    unsigned len() const override;
    unsigned len_max() const override;
    char* ptr() const override;

    using DateOperations::init;

private:
    char text_[9];
};

// A time of day "HH:MM:SS", a fixed eight-character Str.
class IDXKIT_EXPORT Time : public Str {
public:
    // Copies up to the first eight characters of text (fewer: blanks
    // after them; null: eight blanks).
    explicit Time(const char* text);
    Time(const Time&) = default;
    Time& operator=(const Time&) = default;

    // Sets the current local time.
    Time& init_now();

    unsigned len() const override;
    unsigned len_max() const override;
    char* ptr() const override;

private:
    char text_[9];
};
