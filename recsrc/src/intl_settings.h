// Number, currency and date conventions of the "Intl" section of WIN.INI,
// with the conversions between values and text that the record source and
// the print log use for their fields. Each library that builds this module
// in holds one instance for its lifetime; its date picture can be replaced
// at run time and holds for every later conversion.
#pragma once

namespace recsrc {

struct IntlSettings {
    char DatePicture[30];  // upper case
    short iTime;
    char sTime[3];
    char s1159[5];
    char s2359[5];
    short iTLZero;
    char sThousand[5];
    char sDecimal[5];
    short iDigits;
    short iLzero;
    short iCurrency;
    short iNegCurr;
    char sCurrency[5];
    short iCurrDigits;
    short CenturyBase;  // added to two-digit years when a date is read

    // mode 0: built-in values; mode 1: WIN.INI "Intl" with its defaults;
    // any other mode leaves the record unfilled (zeroed).
    // Either mode sets CenturyBase to the current century (1900 in 1995).
    explicit IntlSettings(int mode);

    // Fixed-notation number with `decimals` places (-1: iDigits), grouped
    // with sThousand, decimal point sDecimal, "-" in front of negatives when
    // withSign. Returns -1 for negatives, 1 otherwise, 0 when the text is
    // empty (a value below 1 without leading zero and without decimals).
    // out needs room for 50 bytes; values whose text would pass 48
    // characters give an empty text and 0.
    int FormatNumber(char* out, double value, int decimals, int withSign) const;

    // Currency amount by iCurrency / iNegCurr; returns what FormatNumber
    // returned for the amount. out needs room for 64 bytes.
    int FormatCurrency(char* out, double value) const;

    // Reads a number written with any separators and symbols: digits kept,
    // sDecimal read as the decimal point, everything else dropped; negative
    // when the text holds "-" or, failing that, "(". Returns 0.
    int ParseNumber(const char* text, double* value) const;

    // Stores the first 29 characters of picture, upper-cased; returns 0.
    int SetDatePicture(const char* picture);
    // Copies the picture to out (room for 30 bytes); returns 0.
    int GetDatePicture(char* out) const;

    // The date by the picture (tokens D, DD, M, MM, YY, YYYY; any other token
    // gives no text). Two-digit years: 80-99 are 19xx, 0-79 are 20xx.
    // out needs room for 64 bytes. Returns 0.
    int FormatDate(char* out, int day, int month, int year) const;

    // Reads up to three numbers in the order of the picture's first D, M and
    // Y; day and month default to 1, the year to 0; a year below 100 gets
    // CenturyBase added. Returns -1, leaving the outputs untouched, when the
    // picture lacks D, M or Y; else 0.
    int ParseDate(const char* text, int* day, int* month, int* year) const;
};

}  // namespace recsrc
