// admtool migrate over an old installation whose tables pxlib writes
// (write_paradox): afterwards the users log in with their old passwords
// through the login dialog, the browser shows the old jobs with their
// variables, the next recorded job gets the next Id, and no password is
// left in the clear in the new directory. Run again against the database
// server when the run has one.
#include "fixture.h"

#include "migrate.h"

#include "../../platform/engine/tests/test_util.h"

#include <tarvello/login/login.h>
#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/runlog/browser.h>
#include <tarvello/runlog/runlog.h>
#include <tarvello/test_support/command_output.h>

#include <cstdio>

namespace admtool_test {
namespace {

// The scan at the end of MovesUsersPrintLogLabelDataAndSettings looks for each of these strings in
// the new directory. They repeat the Password values SetUp writes for ANNA, BERT and SUPERVISOR,
// so a password changed there must be changed here too, or the scan looks for text that never
// existed.
constexpr const char* kOldPasswords[] = {"GEHEIM", "BERTPW", "SUPERPW"};

// Pipes a line-based description (table path, key count, optional password, fields, tab-separated
// records) into the WRITE_PARADOX program. The ASSERT macros need a void function and leave only
// this function, so the caller runs on after a failure here.
void write_paradox(const std::string& description) {
    FILE* p = popen(WRITE_PARADOX, "w");
    ASSERT_NE(p, nullptr);
    std::fputs(description.c_str(), p);
    // pclose waits for the writer to end, so the table is finished on disk before anything reads
    // it; a nonzero exit status fails with the description printed.
    ASSERT_EQ(pclose(p), 0) << description;
}

// SetUp builds a complete old installation under old_ and leaves new_ uncreated. Each test calls
// migrate() itself, so it can first add files to old_. The same tests serve file tables and server
// tables, with server_ telling which kind to expect.
class Migrate : public AdmTest {
protected:
    void SetUp() override {
        // The base class goes first because root_ and the ini helper are used right after it.
        AdmTest::SetUp();
        old_ = root_ / "old";
        new_ = root_ / "new";
        fs::create_directories(old_);
        bool skip = false;
        const std::string server = enginetest::test_server(&skip);
        // GTEST_SKIP returns from SetUp, and the test body is then not run.
        if (skip) GTEST_SKIP() << "no database server for this run";
        server_ = !server.empty();
        if (server_) {
            // Naming new_ as a server directory makes the engine keep the migrated tables on the
            // server. This has to be set before migrate() creates them.
            ini("Database", "Server", server.c_str());
            ini("Database", "ServerDirectories", new_.c_str());
        }
        const std::string o = old_.string() + "/";
        const std::string protect = "password (k)Wxdicpqb\n";
        const std::string login_fields = "field User A20\nfield Password A20\nfield Level A5\n";
        write_paradox("table " + o + "PWORD.DB\nkey 1\n" + protect + login_fields +
                      "record ANNA\tGEHEIM\t100\nrecord BERT\tBERTPW\t20\n");
        write_paradox("table " + o + "KORVANE.DB\nkey 1\n" + protect + login_fields +
                      "record KORVANE\t10\t1\nrecord SUPERVISOR\tSUPERPW\t100\n");
        // The Ids 1, 2 and 7 leave a gap, so the next job number tells the highest Id plus one, 8,
        // from the record count plus one, 4.
        write_paradox("table " + o + "RUNLOG.DB\nkey 3\n" + protect +
                      "field Datum D\nfield Ura A8\nfield Id N\nfield User A20\nfield Label|name A80\n"
                      "field Quantity N\n"
                      "record 19970102\t08:15:00\t1\tANNA\tShelf 40x20\t24\n"
                      "record 19970102\t09:00:00\t2\tBERT\tBox label\t100\n"
                      "record 19980305\t10:30:05\t7\tANNA\tPrice tag\t5\n");
        // Job 7 has two variables and job 2 has none. The browser must pick the rows by Id: for
        // job 7 it shows LOT and COUNT, not PRICE of job 1.
        write_paradox("table " + o + "VARLOG.DB\nkey 2\n" + protect +
                      "field Id N\nfield Subid N\nfield Var_name A13\nfield Type S\nfield Curr_value A30\n"
                      "field Flag S\nfield Step S\nfield Quantity N\n"
                      "record 1\t0\tPRICE\t5\t2.49\t0\t0\t24\nrecord 7\t0\tLOT\t9\tA-17\t1\t1\t5\n"
                      "record 7\t1\tCOUNT\t0\t100\t2\t1\t5\n");
        // This table has no password line, a lower-case name and a non-ASCII value, unlike the
        // four above.
        write_paradox("table " + o + "labels.db\nkey 1\nfield Code A6\nfield Name A20\nrecord A1\tMüller\n");
        // SYSTEM and LOG hold old paths that the migration must replace with new_, while State
        // must come through unchanged.
        write_file(old_ / "KORVANE.INI",
                   "[LogFile]\r\nState=On\r\nVariable Trace Mode=1\r\n[PATH]\r\nSYSTEM=C:\\KORVANE\r\n"
                   "LOG=C:\\KORVANE\\LOG\r\n[System]\r\nTablePassword=(k)Wxdicpqb\r\n");
        // The short date format here is why the browser is expected to show 19970102 as
        // 02.01.1997.
        write_file(old_ / "WIN.INI", "[Intl]\r\nsShortDate=dd.MM.yyyy\r\n[windows]\r\ndevice=Files,PDF," +
                                         (root_ / "log.pdf").string() + "\r\n");
    }

    // Runs the migration in this process and returns its exit code. Both strings are cleared
    // before they are filled, so a second call can reuse them.
    int migrate(std::string& out, std::string& err) {
        FILE* o = std::tmpfile();
        FILE* e = std::tmpfile();
        const int rc = admtool::run_migrate(old_.string(), new_.string(), o, e);
        for (auto [f, s] : {std::pair{o, &out}, std::pair{e, &err}}) {
            // The stream stands at its end after the writing, so without the rewind nothing would
            // be read. Closing a tmpfile also deletes it.
            std::rewind(f);
            char buf[4096];
            s->clear();
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                s->append(buf, n);
            std::fclose(f);
        }
        return rc;
    }

    static fs::path shots() {
        const fs::path dir = fs::path(TARVELLO_BINARY_DIR) / "admtool" / "screenshots";
        fs::create_directories(dir);
        return dir;
    }

    // Logs in through the login dialog, typing name and password.
    int login(const char* name, const char* password) {
        // The hook fills in the modal dialog that _DLLLogin opens below, and it is removed when
        // this function returns. Controls 103 and 104 take the name and the password.
        owl::ScopedModalHook hook([&](TDialog& d) {
            EXPECT_TRUE(owl::type_text(d, 103, name));
            EXPECT_TRUE(owl::type_text(d, 104, password));
            EXPECT_TRUE(owl::click(d, IDOK));
        });
        char who[32] = {};
        // The tests expect the Level stored for the user, such as 20 for BERT, or 0 when name and
        // password do not match.
        return _DLLLogin(nullptr, who, new_.c_str(), 0);
    }

    fs::path old_, new_;
    bool server_ = false;
};

TEST_F(Migrate, MovesUsersPrintLogLabelDataAndSettings) {
    std::string out, err;
    ASSERT_EQ(migrate(out, err), 0) << out << err;
    // The count of two is the records of PWORD.DB; SUPERVISOR comes from KORVANE.DB and is
    // reported apart.
    EXPECT_NE(out.find("moved users: 2 users and the supervisor"), std::string::npos) << out;
    EXPECT_NE(out.find("moved table RUNLOG: 3 records"), std::string::npos) << out;
    EXPECT_NE(out.find("moved table VARLOG: 3 records"), std::string::npos) << out;
    EXPECT_NE(out.find("moved table labels: 1 records"), std::string::npos) << out;
    EXPECT_EQ(ini_value("PATH", "SYSTEM"), new_.string());
    EXPECT_EQ(ini_value("PATH", "LOG"), new_.string());
    EXPECT_EQ(ini_value("LogFile", "State"), "On");
    EXPECT_EQ(ini_value("System", "TablePassword"), "<missing>");  // never moved

    // The table lookup, logins and browser below run between this start and engine::stop().
    ASSERT_EQ(engine::start("migrate test", 2), 0);
    char where[512] = {};
    ASSERT_EQ(engine::table_location((new_ / "RUNLOG").c_str(), sizeof where, where), 0);
    // rfind with position 0 matches only at the start of the string, so this is a prefix test.
    EXPECT_EQ(std::string(where).rfind(server_ ? "server table" : "file", 0), 0u) << where;
    // Typed in lower case although the old table holds capitals: the login must accept both.
    EXPECT_EQ(login("anna", "geheim"), 100);
    EXPECT_EQ(login("BERT", "BERTPW"), 20);
    EXPECT_EQ(login("SUPERVISOR", "SUPERPW"), 100);
    // BERT's password under ANNA's name must fail, which shows that the password is checked
    // against the named user.
    EXPECT_EQ(login("ANNA", "BERTPW"), 0);
    EXPECT_EQ(_GetLoginFlag(new_.c_str()), 1);
    // The expected 10 is the second field of the KORVANE record, not its level, 1.
    EXPECT_EQ(_DLLDefaultLogin(nullptr, new_.c_str()), 10);

    // The browser lists the old jobs, dates in the moved date format, and
    // the variables of the newest one.
    std::vector<std::string> jobs, vars;
    {
        // One hook serves both dialogs. Clicking IdLogVars opens VARDLG while the browser's own
        // call is still running, so the hook is entered again, fills vars and cancels; only then
        // does the outer call go on to cancel the browser.
        owl::ScopedModalHook hook([&](TDialog& d) {
            const std::string id = d.Resource().to_string();
            if (id == "VARDLG") {
                vars = owl::lines(d, 101);
                owl::save_screenshot(d, shots() / "migrated-log-variables.png");
                owl::click(d, IDCANCEL);
                return;
            }
            jobs = owl::lines(d, IdLogList);
            owl::save_screenshot(d, shots() / "migrated-log-browser.png");
            owl::click_line(d, IdLogList, 2);
            owl::click(d, IdLogVars);
            owl::click(d, IDCANCEL);
        });
        _Browse_log_file((new_ / "RUNLOG").c_str(), (new_ / "VARLOG").c_str(), nullptr);
    }
    ASSERT_EQ(jobs.size(), 3u);
    // The list drops the seconds: 08:15:00 becomes 08:15, and 10:30:05 below becomes 10:30.
    EXPECT_EQ(jobs[0], "02.01.1997\t08:15\tANNA\tShelf 40x20\t24");
    EXPECT_EQ(jobs[2], "05.03.1998\t10:30\tANNA\tPrice tag\t5");
    EXPECT_EQ(vars, (std::vector<std::string>{"LOT\tGenerated\tA-17\tInc\t1\t5", "COUNT\tQuantity\t100\tDec\t1\t5"}));
    engine::stop();

    // The next job continues after the highest Id.
    const std::string labeldemo = std::string(TARVELLO_BINARY_DIR) + "/tools/labeldemo/labeldemo";
    // labeldemo runs as a separate process after the engine is stopped here. With 2>&1 an error
    // message would land in the compared text and fail the test.
    EXPECT_EQ(test_support::command_output(labeldemo + " print --log '" + new_.string() +
                                           "' --user ANNA --label Next --qty 1 2>&1"),
              "8\n");

    // No password of the old tables is left in the clear in any file.
    for (const auto& e : fs::recursive_directory_iterator(new_)) {
        const std::string bytes = read_file(e.path());
        for (const char* pw : kOldPasswords)
            EXPECT_EQ(bytes.find(pw), std::string::npos) << pw << " in " << e.path();
    }
}

TEST_F(Migrate, RefusesASystemAndNamesWhatItLeaves) {
    // A binary blob field (a memo's type byte changed) cannot be carried.
    write_paradox("table " + (old_ / "PHOTOS.DB").string() + "\nkey 1\nfield Code S\nfield Photo M12\nrecord 1\tab\n");
    std::string bytes = read_file(old_ / "PHOTOS.DB");
    // This one byte turns the memo field into the type reported below as B. The offset fits this
    // table's fields; adding one before Photo would move it.
    bytes[0x7a] = '\x0D';
    write_file(old_ / "PHOTOS.DB", bytes);
    // Files of the tables go with them; other files are named as left.
    write_file(old_ / "RUNLOG.PX", "index");
    write_file(old_ / "CUST.DBF", "dBASE data");
    std::string out, err;
    ASSERT_EQ(migrate(out, err), 0) << out << err;
    EXPECT_NE(out.find("left table PHOTOS: cannot carry field Photo (B, binary blob)"), std::string::npos) << out;
    EXPECT_NE(out.find("left file CUST.DBF: not a Paradox table"), std::string::npos) << out;
    EXPECT_EQ(out.find("RUNLOG.PX"), std::string::npos) << out;
    // The two are PHOTOS and CUST.DBF. RUNLOG.PX belongs to a moved table and is neither named nor
    // counted.
    EXPECT_NE(out.find("2 left"), std::string::npos) << out;

    // The listing holds names, sizes and times, so comparing it after the second run shows that
    // the refusal left the directory's entries as they were.
    const std::string before = test_support::command_output("ls -l '" + new_.string() + "'");
    EXPECT_EQ(migrate(out, err), 1);
    EXPECT_NE(err.find("already holds a system"), std::string::npos) << err;
    EXPECT_EQ(test_support::command_output("ls -l '" + new_.string() + "'"), before);
}

}  // namespace
}  // namespace admtool_test
