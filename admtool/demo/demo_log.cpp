// tarvello-demo-log: fills the print log of a demo system.
//
//   tarvello-demo-log DIR COUNT
//
// Records COUNT printed jobs in DIR/RUNLOG through the print log library
// (RUNLOGX), each with its label variables in DIR/VARLOG, as a label
// application records what it prints. The tables are created when missing.
// The library stamps each job with the moment it is recorded; the jobs are
// then moved back over the last 90 days, at working hours (07:00 to 17:59),
// in the order of their Ids, so that the date and time filters have
// something to show.
// Exit status 0 done, 1 a job could not be recorded, 2 wrong usage.
#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/runlog/runlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Label {
    const char* name;
    const char* price;
};

constexpr Label kLabels[] = {
    {"Shelf label 40x30", "2.49"},   {"Shipping label 100x150", "0.00"}, {"Price tag 25x10", "0.99"},
    {"Freezer label 50x25", "3.20"}, {"Jar label round 60", "1.75"},     {"Cable marker 25x10", "0.15"},
    {"Name badge 70x36", "0.00"},    {"Pallet label A5", "0.00"},
};
constexpr const char* kUsers[] = {"OPERATOR", "PACKING", "SUPERVISOR", "ANNA"};

void copy(char* to, std::size_t size, const std::string& text) {
    std::snprintf(to, size, "%s", text.c_str());
}

constexpr int kDemoDays = 90;
constexpr int kFirstHour = 7, kWorkingSeconds = 11 * 3600;  // 07:00:00 to 17:59:59

// The moment of each of count jobs, in the order of their Ids: days back
// from today (kDemoDays - 1 down to 0) and the second of that day.
std::vector<std::pair<int, int>> demo_moments(int count, std::mt19937& random) {
    std::set<std::pair<int, int>> moments;  // (day index from the oldest, second)
    while (int(moments.size()) < count) {
        const int day = int(moments.size()) * kDemoDays / count;
        moments.insert({day, kFirstHour * 3600 + int(random() % kWorkingSeconds)});
    }
    std::vector<std::pair<int, int>> out;
    for (const auto& [day, second] : moments)
        out.push_back({kDemoDays - 1 - day, second});
    return out;
}

engine::FieldHandle field(engine::TableHandle t, const char* name) {
    engine::FieldHandle f = 0;
    return engine::field_handle(t, name, &f) == 0 ? f : 0;
}

// Gives the jobs of the log their demo moments: every record is read, the
// table emptied and the records written again with the new date and time.
int spread_over_days(const std::string& log, const std::string& password, int count, std::mt19937& random) {
    if (engine::submit_password(password.c_str()) != 0) return 1;
    struct Row {
        double id, quantity;
        std::string user, label;
    };
    std::vector<Row> rows;
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    if (engine::open_table(log.c_str(), &t, 0, 0) != 0 || engine::new_record(t, &r) != 0) return 1;
    const engine::FieldHandle id = field(t, "Id"), user = field(t, "User"), label = field(t, "Label name"),
                              quantity = field(t, "Quantity"), date = field(t, "Datum"), time = field(t, "Ura");
    for (int rc = engine::first_record(t); rc == 0; rc = engine::next_record(t)) {
        Row row{};
        char text[128] = "";
        engine::read_record(t, r);
        engine::get_double(r, id, &row.id);
        engine::get_double(r, quantity, &row.quantity);
        engine::get_text(r, user, sizeof text, text);
        row.user = text;
        engine::get_text(r, label, sizeof text, text);
        row.label = text;
        rows.push_back(row);
    }
    engine::free_record(r);
    engine::close_table(t);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    const std::vector<std::pair<int, int>> moments = demo_moments(int(rows.size()), random);
    if (int(rows.size()) != count || engine::empty_table(log.c_str()) != 0) return 1;
    if (engine::open_table(log.c_str(), &t, 0, 0) != 0 || engine::new_record(t, &r) != 0) return 1;
    const std::time_t now = std::time(nullptr);
    int status = 0;
    for (size_t i = 0; i < rows.size() && status == 0; ++i) {
        const std::time_t then = now - std::time_t(moments[i].first) * 86400;
        std::tm day{};
        localtime_r(&then, &day);
        engine::DayNumber d = 0;
        engine::encode_date(day.tm_mon + 1, day.tm_mday, day.tm_year + 1900, &d);
        char hhmmss[16];
        std::snprintf(hhmmss, sizeof hhmmss, "%02d:%02d:%02d", moments[i].second / 3600, moments[i].second / 60 % 60,
                      moments[i].second % 60);
        engine::blank_record(r);
        status |= engine::put_date(r, date, d) | engine::put_text(r, time, hhmmss) |
                  engine::put_double(r, id, rows[i].id) | engine::put_text(r, user, rows[i].user.c_str()) |
                  engine::put_text(r, label, rows[i].label.c_str()) | engine::put_double(r, quantity, rows[i].quantity);
        if (status == 0) status = engine::insert_record(t, r);
    }
    engine::free_record(r);
    engine::close_table(t);
    engine::withdraw_password(password.c_str());
    return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !*argv[1] || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: tarvello-demo-log DIR COUNT\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    const std::string log = dir + "/RUNLOG", variables = dir + "/VARLOG";
    // Nobody answers questions here: a missing table is created. The
    // messages of the record layer (the first open of a missing table fails)
    // are told only when something could not be recorded.
    std::vector<std::string> messages;
    win::set_message_box_hook([&messages](const win::MessageBoxCall& call) {
        if ((call.flags & win::MB_TYPEMASK) == win::MB_YESNO) return win::IDYES;
        messages.push_back(call.caption + ": " + call.text);
        return call.default_answer;
    });
    engine::start("Tarvello demo", 2);
    std::mt19937 random(20261222);
    int status = 0;
    _Open_Extended_log_file(variables.c_str());
    for (int job = 0; job < count; ++job) {
        const Label& label = kLabels[random() % std::size(kLabels)];
        const char* user = kUsers[random() % std::size(kUsers)];
        long quantity = 1 + static_cast<long>(random() % 500);
        long id = _Add_log_file(log.c_str(), user, label.name, quantity, 1);
        if (id == -1) {
            std::fprintf(stderr, "tarvello-demo-log: job %d could not be recorded\n", job + 1);
            status = 1;
            break;
        }
        // The variables of the label: a generated serial number counted up, an
        // EAN code from the label data and a price typed at the prompt.
        LogVariable v[3] = {};
        for (LogVariable& each : v)
            each.Id = static_cast<int32_t>(id);
        copy(v[0].Name, sizeof v[0].Name, "SERIAL");
        v[0].Type = 9;  // generated
        copy(v[0].Value, sizeof v[0].Value, std::to_string(1000 + 37 * job));
        v[0].Flag = 1;
        v[0].Step = 1;
        v[0].Count = static_cast<int32_t>(quantity);
        copy(v[1].Name, sizeof v[1].Name, "EAN");
        v[1].Type = 3;  // database
        copy(v[1].Value, sizeof v[1].Value, "400638133393" + std::to_string(job % 10));
        v[1].Count = static_cast<int32_t>(quantity);
        copy(v[2].Name, sizeof v[2].Name, "PRICE");
        v[2].Type = 1;  // prompt
        copy(v[2].Value, sizeof v[2].Value, label.price);
        v[2].Count = static_cast<int32_t>(quantity);
        for (long subid = 0; subid < 3; ++subid)
            if (_Add_Extended_log_file(&v[subid], subid) != 0) status = 1;
    }
    _Close_Extended_log_file();
    if (status == 0 && spread_over_days(log, win::system_table_password(), count, random) != 0) {
        std::fprintf(stderr, "tarvello-demo-log: the jobs could not be moved over the last %d days\n", kDemoDays);
        status = 1;
    }
    engine::stop();
    if (status == 0) {
        std::printf("tarvello-demo-log: %d jobs recorded in %s\n", count, log.c_str());
    } else {
        for (const std::string& m : messages)
            std::fprintf(stderr, "tarvello-demo-log: %s\n", m.c_str());
    }
    return status;
}
