// The default printer and its device context.
//
// The default printer is WIN.INI [windows] device = "name,driver,port".
// Driver "PDF" (any case) writes a PDF file at the port path; any other
// driver prints to the CUPS queue called name: the job is drawn as a PDF on
// the queue's paper, margins and resolution (read through Qt Print
// Support) and submitted to the queue through libcups when it ends
// (CUPS_SERVER and the other CUPS settings of the environment apply).
//
// A device context (HDC) draws in device units: pixels of the chosen
// resolution (300 dpi for PDF files, the queue's own resolution for CUPS),
// with the origin at the top left corner of the printable area; y grows
// downwards. Text is drawn in the printer's font, a fixed-pitch face of
// 10 points, with its cell's top at the given position (as TextOut does).
// Texts are UTF-8.
//
// A job is StartDoc, then pages (StartPage ... EndPage), then EndDoc; or
// AbortDoc at any time. What a job writes only reaches the port when EndDoc
// runs, and EndDoc succeeds only when every byte was written, flushed and
// synced: a PDF file appears whole at the port path (written beside it and
// renamed; a failed write leaves what the port held before), a port that
// is a character device or a FIFO gets the bytes written into it (never
// replaced), a CUPS job is submitted. A job that fails or is aborted
// changes no file and submits nothing; last_job_error() says why it failed.
//
// The abort procedure (SetAbortProc) is called with code 0 at the end of
// every page and, while a page is drawn, about every 100 ms, so that the
// program can handle its messages; when it answers 0 the job is aborted:
// EndPage answers SP_APPABORT, drawing does nothing and EndDoc fails.
//
// Call from the thread that runs Qt (the main thread); the Qt application
// object is made when the program has none (qtapp.h).
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <optional>
#include <string>
#include <string_view>

namespace win {

class PrinterDC;
using HDC = PrinterDC*;

// The abort procedure of a job: nonzero to go on printing, 0 to stop.
using AbortProcFn = int (*)(HDC dc, int code);

// The three parts of a "device" setting.
struct PrinterDevice {
    std::string name;
    std::string driver;
    std::string port;
};

// Splits "name,driver,port" at its first two commas, blanks around each
// part removed; nothing when a part is missing or empty.
PLATFORM_WIN_EXPORT std::optional<PrinterDevice> parse_printer_device(std::string_view setting);

// Results of the job calls.
inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;
inline constexpr int SP_USERABORT = -3;
inline constexpr int SP_OUTOFDISK = -4;

// GetDeviceCaps indexes.
inline constexpr int HORZRES = 8;      // width of the printable area, device units
inline constexpr int VERTRES = 10;     // height of the printable area, device units
inline constexpr int LOGPIXELSX = 88;  // device units per inch, across
inline constexpr int LOGPIXELSY = 90;  // device units per inch, down

struct TEXTMETRIC {
    int tmHeight = 0;  // height of a character cell (ascent + descent)
    int tmAscent = 0;
    int tmDescent = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
};

struct DOCINFO {
    const char* lpszDocName = nullptr;  // the job's title; nullptr: none
    const char* lpszOutput = nullptr;   // a file to print into instead of the device; nullptr: the device
};

// Makes a device context for device on driver at port (init_data is not
// used). nullptr when a part is missing, when a CUPS queue of that name does
// not exist, or when driver is PDF and port is empty.
PLATFORM_WIN_EXPORT HDC CreateDC(const char* driver, const char* device, const char* port, const void* init_data);
// Ends a running job as AbortDoc does and frees the context. False for
// nullptr.
PLATFORM_WIN_EXPORT bool DeleteDC(HDC dc);

PLATFORM_WIN_EXPORT int GetDeviceCaps(HDC dc, int index);  // 0 for an unknown index or nullptr
PLATFORM_WIN_EXPORT bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// Width and height of the first count bytes of text (count -1: all).
PLATFORM_WIN_EXPORT bool GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* size);

// Draw on the current page (false outside a page or after an abort).
PLATFORM_WIN_EXPORT bool TextOut(HDC dc, int x, int y, const char* text, int count);
PLATFORM_WIN_EXPORT bool MoveTo(HDC dc, int x, int y);
PLATFORM_WIN_EXPORT bool LineTo(HDC dc, int x, int y);  // a thin line from the current position

PLATFORM_WIN_EXPORT int SetAbortProc(HDC dc, AbortProcFn proc);  // 1, or SP_ERROR for nullptr dc
// A positive job number, or SP_ERROR (the output cannot be opened, a job is
// already running).
PLATFORM_WIN_EXPORT int StartDoc(HDC dc, const DOCINFO* info);
PLATFORM_WIN_EXPORT int StartPage(HDC dc);
PLATFORM_WIN_EXPORT int EndPage(HDC dc);
// Finishes the job: a positive value when the printer took it, SP_ERROR
// when it could not be written or submitted, SP_APPABORT after an abort.
PLATFORM_WIN_EXPORT int EndDoc(HDC dc);
PLATFORM_WIN_EXPORT int AbortDoc(HDC dc);

// Room for the whole "device" setting: a port may be any path.
inline constexpr int kDeviceSettingSize = 4096 + 512;

// The default printer: WIN.INI [windows] device, parsed, its port whole;
// nothing when the setting is missing, incomplete or longer than
// kDeviceSettingSize - 2 bytes.
PLATFORM_WIN_EXPORT std::optional<PrinterDevice> default_printer();

// Why the last job started on this thread failed, naming the port or queue
// ("/srv/out/log.pdf: No space left on device"); "" when it succeeded.
PLATFORM_WIN_EXPORT std::string last_job_error();

}  // namespace win
