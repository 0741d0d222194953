// tarvello-demo-log: fills the print log of a demo system.
//
//   tarvello-demo-log DIR COUNT
//
// Records COUNT printed jobs in DIR/RUNLOG through the print log library
// (RUNLOGX), each with its label variables in DIR/VARLOG, as a label
// application records what it prints. The tables are created when missing.
// Exit status 0 done, 1 a job could not be recorded, 2 wrong usage.
#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/runlog/runlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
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
    engine::stop();
    if (status == 0) {
        std::printf("tarvello-demo-log: %d jobs recorded in %s\n", count, log.c_str());
    } else {
        for (const std::string& m : messages)
            std::fprintf(stderr, "tarvello-demo-log: %s\n", m.c_str());
    }
    return status;
}
