// The print log browser on large logs, in one run:
//   - FillLogList on logs of 50 000 and 100 000 records with a user filter
//     that passes a quarter of them (12 500 and 25 000 lines, within the
//     list's 32 767), milliseconds per fill, and the ratio of the two
//     (twice the records should take at most 2.2 times as long);
//   - printing 10 000 records with two variables each to a PDF printer,
//     pages per second.
// The browser runs offscreen through the modal hook, as in the tests.
#include <benchmark/benchmark.h>

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/runlog/browser.h>
#include <tarvello/runlog/runlog.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <unistd.h>

#include "../common/run_table.h"

namespace fs = std::filesystem;

namespace {

std::string g_dir;

// build_log and with_browser both derive the names from the record count, so each log built in one
// run needs a count of its own.
std::string log_name(int records) {
    return g_dir + "/LOG" + std::to_string(records);
}
std::string var_name(int records) {
    return g_dir + "/VAR" + std::to_string(records);
}

engine::FieldHandle field(engine::TableHandle t, const char* name) {
    engine::FieldHandle f = 0;
    if (engine::field_handle(t, name, &f)) std::abort();
    return f;
}

// A log of `records` jobs by four users in turn, one a second; with
// variables, two per job.
void build_log(int records, bool variables) {
    const std::string log = log_name(records), vars = var_name(records);
    // Nothing here calls create_table: the library makes both tables, so they get its own layout.
    // The variables table is made even when it stays empty, because with_browser passes its name
    // for each log.
    if (_Add_log_file(log.c_str(), "", "", 0, 0) != 1) std::abort();
    _Open_Extended_log_file(vars.c_str());
    _Close_Extended_log_file();
    engine::submit_password(win::system_table_password().c_str());
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    if (engine::open_table(log.c_str(), &t, 0, 0) || engine::new_record(t, &r)) std::abort();
    const engine::FieldHandle datum = field(t, "Datum"), ura = field(t, "Ura"), user = field(t, "User"),
                              label = field(t, "Label name"), qty = field(t, "Quantity"), id = field(t, "Id");
    engine::DayNumber first = 0;
    engine::encode_date(1, 1, 2026, &first);
    for (int i = 1; i <= records; ++i) {
        // The seconds wrap at 86 400 while the date moves on: job 86 399 is at 23:59:59, job 86
        // 400 at 00:00:00 on the next day and job 100 000 at 03:46:40 on 2 January.
        const int second = i % 86400;
        char time[16], name[16], text[40];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
        // The names run from u0 to u3. The counts built are multiples of 4, so the filter on u1
        // set in main passes exactly a quarter, such as 12 500 of 50 000, and FillLogList checks
        // for that.
        std::snprintf(name, sizeof name, "u%d", i % 4);
        std::snprintf(text, sizeof text, "Shelf label %06d", i);
        engine::put_date(r, datum, first + i / 86400);
        engine::put_text(r, ura, time);
        engine::put_text(r, user, name);
        engine::put_text(r, label, text);
        engine::put_double(r, qty, i % 500 + 1);
        engine::put_double(r, id, i);
        if (engine::insert_record(t, r)) std::abort();
    }
    engine::free_record(r);
    engine::close_table(t);
    if (!variables) return;
    if (engine::open_table(vars.c_str(), &t, 0, 0) || engine::new_record(t, &r)) std::abort();
    const engine::FieldHandle vid = field(t, "Id"), sub = field(t, "Subid"), vname = field(t, "Var_name"),
                              type = field(t, "Type"), value = field(t, "Curr_value"), flag = field(t, "Flag"),
                              step = field(t, "Step"), count = field(t, "Quantity");
    // Each job gets two rows, tied to it by Id and told apart by Subid 0 and 1, so 10 000 jobs
    // give 20 000 rows. The quantity uses the same formula as the log.
    for (int i = 1; i <= records; ++i)
        for (int k = 0; k < 2; ++k) {
            engine::put_double(r, vid, i);
            engine::put_double(r, sub, k);
            engine::put_text(r, vname, k ? "BATCH" : "PRICE");
            engine::put_short(r, type, std::int16_t(k ? 9 : 5));
            engine::put_text(r, value, k ? "A-17" : "2.49");
            engine::put_short(r, flag, std::int16_t(k));
            engine::put_short(r, step, std::int16_t(k));
            engine::put_double(r, count, i % 500 + 1);
            if (engine::insert_record(t, r)) std::abort();
        }
    engine::free_record(r);
    engine::close_table(t);
}

// Runs the browser on the log of `records`; body runs while it is shown.
void with_browser(int records, std::function<void(TRunLogDialog&)> body) {
    // The hook must be in place before _Browse_log_file is called. It receives the browser first,
    // and then, while body is still running, the print dialog that a click on the print button
    // brings up; that one gets its variables option clicked and is confirmed. CloseWindow comes
    // after body, so that the browse call can return.
    owl::ScopedModalHook hook([&](TDialog& d) {
        if (auto* b = dynamic_cast<TRunLogDialog*>(&d)) {
            body(*b);
            b->CloseWindow(IDCANCEL);
        } else if (d.Resource().to_string() == "PRINTDLG") {
            owl::click(d, 109);  // print variables
            owl::click(d, IDOK);
        }
    });
    _Browse_log_file(log_name(records).c_str(), var_name(records).c_str(), nullptr);
}

void FillLogList(benchmark::State& state) {
    const int records = int(state.range(0));
    // Stays 0 if the hook is not given a browser, and the check below then reports an error
    // instead of an empty result.
    int lines = 0;
    with_browser(records, [&](TRunLogDialog& b) {
        // The timing loop runs inside the open dialog, so opening and closing the browser are not
        // measured.
        for (auto _ : state)
            b.FillLogList();
        lines = b.List->GetCount();
    });
    if (lines != records / 4) state.SkipWithError("the filter did not pass a quarter");
    state.counters["lines"] = lines;
    state.SetItemsProcessed(state.iterations() * records);
}

// Takes the page count from the output of pdfinfo and gives 0 when the tool is missing, can't read
// the file or prints no page line. PrintToPdf treats 0 as a failed print.
int pdf_pages(const std::string& pdf) {
    std::string cmd = "pdfinfo '" + pdf + "' 2>/dev/null", out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    const auto at = out.find("Pages:");
    // The label has six characters and atoi skips the blanks after it, so "Pages:    40" gives 40.
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
}

void PrintToPdf(benchmark::State& state) {
    const int records = int(state.range(0));
    const std::string pdf = g_dir + "/log.pdf";
    // The device entry names printer, driver and port, with the path of the PDF as the port. It is
    // written before the browser opens.
    win::WriteProfileString("windows", "device", ("Files,PDF," + pdf).c_str());
    with_browser(records, [&](TRunLogDialog& b) {
        // The profile written in main turns the user filter on; with it off, all 10 000 records
        // are printed, not just the 2 500 of u1.
        b.Filter.On = 0;
        for (auto _ : state)
            owl::click(b, IdLogPrint);
    });
    const int pages = pdf_pages(pdf);
    if (pages == 0) state.SkipWithError("no PDF");
    state.counters["pages"] = pages;
    // The pages are counted once, after the last print, and taken for each iteration. kIsRate
    // divides by the measured time: 40 pages in each of 3 iterations over 6 s in total give 20
    // pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// UseRealTime adds /real_time to the run name after the argument, and main looks the times up
// under that full name.
BENCHMARK(FillLogList)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PrintToPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_dir = test_support::make_temp_dir("tarvello-bench-browser").string();
    if (g_dir.empty()) return 1;
    // Both variables are set before the first profile, engine or dialog call, so that code reading
    // them finds these values.
    setenv("TARVELLO_WINDIR", g_dir.c_str(), 1);
    win::WriteProfileString("Intl", "sShortDate", "DD.MM.YY");
    // A quarter of every log passes: the jobs of user u1.
    for (auto [k, v] : {std::pair{"Filter", "On"}, {"FUser", "1"}, {"LowUser", "u1"}, {"HiUser", "u1"}})
        win::WritePrivateProfileString("LogFile", k, v, "KORVANE.INI");
    // Answers each message box with Yes, since nobody is there to close one offscreen.
    win::set_message_box_hook([](const win::MessageBoxCall&) { return IDYES; });
    if (engine::start("bench-browser", 2)) return 1;
    build_log(50000, false);
    build_log(100000, false);
    build_log(10000, true);

    // The two FillLogList runs share a function name, so the table is keyed by the full run name
    // to keep 50000 and 100000 apart.
    bench::RunTable reporter(bench::RunTable::Key::kRunName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times are in seconds: 0.40 and 0.84 print as 400 ms and 840 ms with a ratio of 2.10. If a
    // filter left out either run, no line is printed.
    const double half = reporter.time("FillLogList/50000/real_time"),
                 full = reporter.time("FillLogList/100000/real_time");
    if (half > 0 && full > 0)
        std::printf("\nFillLogList: %.0f ms for 50 000 records, %.0f ms for 100 000; ratio %.2f (goal: at most 2.2)\n",
                    half * 1e3, full * 1e3, full / half);
    engine::stop();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
