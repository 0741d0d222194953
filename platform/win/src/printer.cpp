// The printer's device context: a PDF drawn with QPdfWriter, kept as a file
// or submitted to a CUPS queue.
//
// States of a context: idle (no job) -> StartDoc -> in document, between
// pages -> StartPage -> on a page -> EndPage -> between pages ... -> EndDoc
// or AbortDoc -> idle. "aborted" is set when the abort procedure answers 0
// or AbortDoc runs; from then on only EndDoc, AbortDoc and DeleteDC act.
#include <tarvello/platform/win/printer.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/qtapp.h>

#include "port_output.h"

#include <cups/cups.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace win {

namespace {

constexpr int kPdfResolution = 300;           // device units per inch of PDF files
constexpr double kPdfMarginMillimetres = 10;  // unprintable border of PDF pages
constexpr qreal kFontPoints = 10;
constexpr qint64 kPollMilliseconds = 100;  // abort procedure calls while a page is drawn

// Why the last job of this thread failed; "" after one that succeeded.
thread_local std::string g_last_job_error;

std::string trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

QString text_of(const char* text, int count) {
    if (!text) return {};
    const qsizetype n = count < 0 ? qsizetype(std::strlen(text)) : qsizetype(count);
    return QString::fromUtf8(text, n);
}

QPageSize default_page_size() {
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

}  // namespace

class PrinterDC {
public:
    virtual ~PrinterDC() = default;

    // The device drawn on; valid for the context's life.
    virtual QPagedPaintDevice* device() = 0;
    // Opens the output (output: a file instead of the device, may be
    // empty) and names the job; false when it cannot be opened.
    virtual bool open(const QString& doc_name, const QString& output) = 0;
    // After the painter ended: makes the job's output visible.
    virtual bool publish() = 0;
    // After the painter ended, or instead of a job: drops the output.
    virtual void discard() = 0;

    QFont font;
    QPainter painter;
    AbortProcFn abort_proc = nullptr;
    bool in_doc = false;
    bool in_page = false;
    bool aborted = false;
    int pages = 0;
    QPointF pen;
    QElapsedTimer since_poll;
    static inline int jobs = 0;

    QFontMetrics metrics() { return QFontMetrics(font, device()); }

    // Calls the abort procedure; false when it asks to stop (the job is
    // then aborted).
    bool poll() {
        since_poll.restart();
        if (!abort_proc || aborted) return !aborted;
        if (abort_proc(this, 0) == 0) abort();
        return !aborted;
    }
    void poll_now_and_then() {
        if (since_poll.isValid() && since_poll.elapsed() >= kPollMilliseconds) poll();
    }
    void abort() {
        if (!in_doc) return;
        aborted = true;
        in_page = false;
        if (painter.isActive()) painter.end();
        discard();
    }
    bool drawing() const { return in_doc && in_page && !aborted; }
};

namespace {

// Draws into a PDF: held in memory and delivered to the port when the job
// ends (port_output.h: a file replaced whole, or the bytes written into a
// device or FIFO), or drawn into a temporary file that is submitted to a
// CUPS queue when the job ends (the queue's filters turn it into what the
// printer takes).
class PdfDC : public PrinterDC {
public:
    // queue empty: a PDF at the port path.
    PdfDC(QString path, QString queue, const QPageLayout& layout, int resolution)
        : path_(std::move(path)), queue_(std::move(queue)), layout_(layout), resolution_(resolution) {
        make_writer();
    }

    QPagedPaintDevice* device() override { return writer_.get(); }

    bool open(const QString& doc_name, const QString& output) override {
        if (queue_.isEmpty() || !output.isEmpty()) {
            target_ = output.isEmpty() ? path_ : output;
            g_last_job_error = port_problem(target_.toStdString());
            if (!g_last_job_error.empty()) return false;
            file_ = std::make_unique<QBuffer>();
            to_queue_ = false;
        } else {
            file_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("tarvello-job-XXXXXX.pdf")));
            to_queue_ = true;
        }
        if (!file_->open(QIODevice::WriteOnly)) {
            g_last_job_error = (to_queue_ ? std::string("temporary file") : target_.toStdString()) + ": " +
                               file_->errorString().toStdString();
            file_.reset();
            return false;
        }
        title_ = doc_name;
        make_writer();
        writer_->setTitle(doc_name);
        writer_->setCreator(QStringLiteral("Tarvello"));
        return true;
    }
    bool publish() override {
        if (!file_) return false;
        bool ok = false;
        if (!to_queue_) {
            const QByteArray& pdf = static_cast<QBuffer*>(file_.get())->data();
            g_last_job_error = deliver_to_port(target_.toStdString(), std::string_view(pdf.constData(), pdf.size()));
            ok = g_last_job_error.empty();
        } else if (auto* temp = static_cast<QTemporaryFile*>(file_.get());
                   temp->error() == QFileDevice::NoError && temp->flush()) {
            const QByteArray queue = queue_.toUtf8(), file = temp->fileName().toLocal8Bit();
            const QByteArray title = title_.isEmpty() ? QByteArrayLiteral("Tarvello") : title_.toUtf8();
            ok = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), file.constData(), title.constData(), 0, nullptr) >
                 0;
            if (!ok) g_last_job_error = queue_.toStdString() + ": " + cupsLastErrorString();
        } else {
            g_last_job_error = temp->fileName().toStdString() + ": " + temp->errorString().toStdString();
        }
        file_.reset();  // a temporary file goes with its object
        return ok;
    }
    void discard() override {
        file_.reset();  // nothing reached the port or the queue
    }

private:
    // The writer draws into the open output once a job starts; before that
    // it only answers metrics.
    void make_writer() {
        writer_ = file_ ? std::make_unique<QPdfWriter>(file_.get()) : std::make_unique<QPdfWriter>(QString());
        writer_->setResolution(resolution_);
        writer_->setPageLayout(layout_);
    }

    QString path_, queue_, title_, target_;
    QPageLayout layout_;
    int resolution_;
    bool to_queue_ = false;
    std::unique_ptr<QIODevice> file_;
    std::unique_ptr<QPdfWriter> writer_;
};

}  // namespace

std::optional<PrinterDevice> parse_printer_device(std::string_view setting) {
    const auto c1 = setting.find(',');
    if (c1 == std::string_view::npos) return std::nullopt;
    const auto c2 = setting.find(',', c1 + 1);
    if (c2 == std::string_view::npos) return std::nullopt;
    PrinterDevice d{trimmed(setting.substr(0, c1)), trimmed(setting.substr(c1 + 1, c2 - c1 - 1)),
                    trimmed(setting.substr(c2 + 1))};
    if (d.name.empty() || d.driver.empty() || d.port.empty()) return std::nullopt;
    return d;
}

std::optional<PrinterDevice> default_printer() {
    std::vector<char> buf(kDeviceSettingSize);
    const int n = GetProfileString("windows", "device", "", buf.data(), int(buf.size()));
    if (n >= int(buf.size()) - 1) return std::nullopt;  // a setting this long is cut: its port would be wrong
    return parse_printer_device(buf.data());
}

std::string last_job_error() {
    return g_last_job_error;
}

HDC CreateDC(const char* driver, const char* device, const char* port, const void* /*init_data*/) {
    if (!driver || !device || !port || !*driver || !*device || !*port) return nullptr;
    if (!ensure_application()) return nullptr;
    std::unique_ptr<PrinterDC> dc;
    if (equals_ignoring_case(driver, "PDF")) {
        const QPageLayout layout(
            default_page_size(), QPageLayout::Portrait,
            QMarginsF(kPdfMarginMillimetres, kPdfMarginMillimetres, kPdfMarginMillimetres, kPdfMarginMillimetres),
            QPageLayout::Millimeter);
        dc = std::make_unique<PdfDC>(QString::fromUtf8(port), QString(), layout, kPdfResolution);
    } else {
        // The queue's own paper, margins and resolution, as Qt reads them from CUPS.
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(device));
        if (info.isNull()) return nullptr;
        QPrinter printer(info, QPrinter::HighResolution);
        dc = std::make_unique<PdfDC>(QString(), info.printerName(), printer.pageLayout(), printer.resolution());
    }
    dc->font = QFont(QStringLiteral("Monospace"));
    dc->font.setStyleHint(QFont::TypeWriter);
    dc->font.setFixedPitch(true);
    dc->font.setPointSizeF(kFontPoints);
    return dc.release();
}

bool DeleteDC(HDC dc) {
    if (!dc) return false;
    if (dc->in_doc) AbortDoc(dc);
    delete dc;
    return true;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!dc) return 0;
    QPagedPaintDevice* d = dc->device();
    switch (index) {
        case HORZRES:
            return d->width();
        case VERTRES:
            return d->height();
        case LOGPIXELSX:
            return d->logicalDpiX();
        case LOGPIXELSY:
            return d->logicalDpiY();
        default:
            return 0;
    }
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    if (!dc || !tm) return false;
    const QFontMetrics fm = dc->metrics();
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmExternalLeading = fm.leading();
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    return true;
}

bool GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* size) {
    if (!dc || !size) return false;
    const QFontMetrics fm = dc->metrics();
    size->cx = fm.horizontalAdvance(text_of(text, count));
    size->cy = fm.height();
    return true;
}

bool TextOut(HDC dc, int x, int y, const char* text, int count) {
    if (!dc || !dc->drawing()) return false;
    dc->poll_now_and_then();
    if (!dc->drawing()) return false;
    const QFontMetrics fm = dc->metrics();
    dc->painter.drawText(QPointF(x, y + fm.ascent()), text_of(text, count));
    return true;
}

bool MoveTo(HDC dc, int x, int y) {
    if (!dc) return false;
    dc->pen = QPointF(x, y);
    return true;
}

bool LineTo(HDC dc, int x, int y) {
    if (!dc || !dc->drawing()) return false;
    const QPointF to(x, y);
    dc->painter.drawLine(dc->pen, to);
    dc->pen = to;
    return true;
}

int SetAbortProc(HDC dc, AbortProcFn proc) {
    if (!dc) return SP_ERROR;
    dc->abort_proc = proc;
    return 1;
}

int StartDoc(HDC dc, const DOCINFO* info) {
    g_last_job_error.clear();
    if (!dc || dc->in_doc) return SP_ERROR;
    const QString doc_name = info && info->lpszDocName ? QString::fromUtf8(info->lpszDocName) : QString();
    const QString output = info && info->lpszOutput ? QString::fromUtf8(info->lpszOutput) : QString();
    if (!dc->open(doc_name, output)) return SP_ERROR;
    if (!dc->painter.begin(dc->device())) {
        g_last_job_error = "the PDF could not be started";
        dc->discard();
        return SP_ERROR;
    }
    dc->painter.setFont(dc->font);
    QPen pen(Qt::black);
    pen.setWidth(std::max(1, dc->device()->logicalDpiX() / 150));
    dc->painter.setPen(pen);
    dc->in_doc = true;
    dc->aborted = false;
    dc->pages = 0;
    dc->since_poll.start();
    return ++PrinterDC::jobs;
}

int StartPage(HDC dc) {
    if (!dc || !dc->in_doc) return SP_ERROR;
    if (dc->aborted) return SP_APPABORT;
    if (dc->in_page) return SP_ERROR;
    // The first page exists from the start of the job; later ones are added.
    if (dc->pages > 0 && !dc->device()->newPage()) {
        dc->abort();
        return SP_ERROR;
    }
    dc->in_page = true;
    ++dc->pages;
    return 1;
}

int EndPage(HDC dc) {
    if (!dc || !dc->in_doc) return SP_ERROR;
    if (dc->aborted) return SP_APPABORT;
    if (!dc->in_page) return SP_ERROR;
    dc->in_page = false;
    return dc->poll() ? 1 : SP_APPABORT;
}

int EndDoc(HDC dc) {
    if (!dc || !dc->in_doc) return SP_ERROR;
    if (dc->aborted) {
        dc->in_doc = false;
        dc->aborted = false;
        return SP_APPABORT;
    }
    if (dc->pages == 0) {  // a job without a page prints nothing
        dc->abort();
        dc->in_doc = false;
        dc->aborted = false;
        return SP_ERROR;
    }
    dc->in_page = false;
    dc->in_doc = false;
    const bool ended = dc->painter.end();
    if (!ended) {
        g_last_job_error = "the PDF could not be finished";
        dc->discard();
        return SP_ERROR;
    }
    return dc->publish() ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc) {
    if (!dc || !dc->in_doc) return SP_ERROR;
    dc->abort();
    dc->in_doc = false;
    dc->aborted = false;
    return 1;
}

}  // namespace win
