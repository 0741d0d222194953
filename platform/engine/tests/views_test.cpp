// Server tables as PostgreSQL's own tools see them: psql reads the view of
// each table (dates as dates, texts with umlauts, currency summed exactly,
// blanks as NULL, names quoted as needed), and a server whose catalog an
// engine of the first layout made is migrated at the first connection, in
// one transaction, or not at all.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include <tarvello/test_support/command_output.h>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

class ViewsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!server()) GTEST_SKIP() << "runs against the database server (the server.* tests)";
        std::string dir;
        std::ifstream(std::getenv("TARVELLO_TEST_PG_DIRFILE")) >> dir;
        std::getline(std::ifstream(dir + "/bindir"), bindir_);
    }

    // What psql prints for sql on the database of conninfo: unaligned,
    // fields separated by '|', one line per row.
    std::string psql(const std::string& sql, const std::string& conninfo = "") {
        const std::string file = path("query.sql");
        std::ofstream(file) << sql;
        return test_support::command_output(bindir_ + "/psql '" + (conninfo.empty() ? server_ : conninfo) +
                                            "' -XAtq -v ON_ERROR_STOP=1 -f '" + file + "' 2>&1");
    }

    // The print log as it is on every workstation, with two jobs and a
    // blank one.
    void fill_log(const std::string& name) {
        make(name, {"Datum:D", "Ura:A8", "Uporabnik:A20", "Kolicina:S", "Cena:$", "it's \"Id\":N"}, 2);
        TableHandle t = open(name);
        RecordHandle r = buffer(t);
        struct Job {
            int day;
            const char* time;
            const char* user;
            int qty;
            double price;
        } jobs[] = {{4, "08:15:00", "Jörg Müller", 3, 12.35}, {5, "09:00:00", "Zoë", 1, 0.1}};
        int id = 0;
        for (const Job& j : jobs) {
            DayNumber d = 0;
            ASSERT_EQ(encode_date(1, j.day, 2027, &d), 0);
            put_date(r, 1, d);
            put_text(r, 2, j.time);
            put_text(r, 3, j.user);
            put_short(r, 4, static_cast<std::int16_t>(j.qty));
            put_double(r, 5, j.price);
            put_double(r, 6, ++id);
            ASSERT_EQ(insert_record(t, r), 0);
        }
        blank_record(r);
        put_double(r, 5, 0.2);
        ASSERT_EQ(insert_record(t, r), 0);
        close_table(t);
    }

    std::string view_of(const std::string& name) {
        char where[512] = "";
        EXPECT_EQ(table_location(path(name).c_str(), sizeof where, where), 0);
        std::string w = where;
        size_t at = w.find("view ");
        return at == std::string::npos ? "" : w.substr(at + 5, w.find(" (", at) - at - 5);
    }

    std::string bindir_;
};

TEST_F(ViewsTest, PsqlReadsEachTableThroughItsView) {
    fill_log("VIEWLOG");
    const std::string view = view_of("VIEWLOG");
    ASSERT_EQ(view.rfind("tarvello_tables.\"VIEWLOG", 0), 0u) << view;
    EXPECT_EQ(psql("SELECT \"Datum\", \"Ura\", \"Uporabnik\", \"Kolicina\", \"Cena\", \"it's \"\"Id\"\"\" FROM " +
                   view + " ORDER BY \"Datum\" NULLS FIRST"),
              "||||0.2|\n"
              "2027-01-04|08:15:00|Jörg Müller|3|12.35|1\n"
              "2027-01-05|09:00:00|Zoë|1|0.1|2\n");
    // Without an ORDER BY of its own the view lists the records as the engine
    // walks them: by the key, blanks first.
    EXPECT_EQ(psql("SELECT coalesce(\"Datum\"::text, '-') || ' ' || \"Ura\" FROM " + view),
              "- \n2027-01-04 08:15:00\n2027-01-05 09:00:00\n");
    // Exact sums of currency, and dates that compute as dates.
    EXPECT_EQ(psql("SELECT sum(\"Cena\"), max(\"Datum\") - min(\"Datum\"), count(\"Datum\") FROM " + view),
              "12.65|1|2\n");
    EXPECT_EQ(psql("SELECT \"Uporabnik\" FROM " + view + " WHERE \"Uporabnik\" LIKE 'J%'"), "Jörg Müller\n");
    // Types and comments as the server reports them.
    EXPECT_EQ(psql("SELECT string_agg(format_type(atttypid, atttypmod) || coalesce(' ' || collname, ''), ',' "
                   "ORDER BY attnum) FROM pg_attribute a LEFT JOIN pg_collation c ON c.oid = a.attcollation "
                   "AND collname <> 'default' WHERE attrelid = '" +
                   view + "'::regclass AND attnum > 0"),
              "date,text C,text C,smallint,numeric,double precision\n");
    EXPECT_EQ(psql("SELECT obj_description('" + view + "'::regclass, 'pg_class') LIKE 'Engine table " +
                   path("VIEWLOG") + " (records in tarvello.t%)', col_description('" + view + "'::regclass, 1)"),
              "t|Field 1, date (D); blank is NULL\n");
    // A table of the same name elsewhere gets a view of its own; creating a
    // table again replaces its view.
    fs::create_directory(path("other"));
    make("other/VIEWLOG", {"Id:N"});
    const std::string second = view_of("other/VIEWLOG");
    EXPECT_NE(second, view);
    EXPECT_EQ(second.rfind("tarvello_tables.\"VIEWLOG~", 0), 0u) << second;
    make("VIEWLOG", {"Name:A10"});
    EXPECT_EQ(view_of("VIEWLOG"), view);
    EXPECT_EQ(
        psql("SELECT count(*) FROM " + view + "; SELECT string_agg(attname, ',') FROM pg_attribute WHERE attrelid = '" +
             view + "'::regclass AND attnum > 0"),
        "0\nName\n");
    // Text that is not UTF-8 is refused, not stored.
    TableHandle t = open("VIEWLOG");
    RecordHandle r = buffer(t);
    put_text(r, 1, "\xc4pfel");
    EXPECT_EQ(insert_record(t, r), kErrInvalidArgument);
    close_table(t);
}

// Workstations that create tables of one name at the same instant each get
// a table and a view of their own.
TEST_F(ViewsTest, TablesOfOneNameCreatedAtOnceGetAViewEach) {
    constexpr int kMakers = 8;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int n = 0; n < kMakers; ++n) {
        fs::create_directory(path("d" + std::to_string(n)));
        const std::string name = path("d" + std::to_string(n) + "/SAMENAME");
        pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);
            const char* names[] = {"Id"};
            const char* types[] = {"N"};
            _exit(engine::start("maker", 2) == 0 && create_table(name.c_str(), 1, names, types) == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> views;
    for (int n = 0; n < kMakers; ++n)
        views.insert(view_of("d" + std::to_string(n) + "/SAMENAME"));
    EXPECT_EQ(views.size(), static_cast<size_t>(kMakers));
    EXPECT_EQ(views.count("tarvello_tables.\"SAMENAME\""), 1u);
}

// The catalog and one table as the first layout stored them: texts as
// bytea, dates as day numbers, currency as double precision, no views.
constexpr const char* kFirstLayout = R"(
CREATE SCHEMA tarvello;
CREATE TABLE tarvello.tables(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, path bytea NOT NULL UNIQUE,
  dir bytea NOT NULL, keycount integer NOT NULL, password text NOT NULL);
CREATE INDEX tables_dir ON tarvello.tables(dir);
CREATE TABLE tarvello.fields(tid bigint NOT NULL REFERENCES tarvello.tables ON DELETE CASCADE, no integer NOT NULL,
  name bytea NOT NULL, type text NOT NULL, PRIMARY KEY(tid, no));
CREATE TABLE tarvello.indexes(tid bigint NOT NULL REFERENCES tarvello.tables ON DELETE CASCADE, id integer NOT NULL,
  name bytea NOT NULL, fields text NOT NULL, built boolean NOT NULL, PRIMARY KEY(tid, id));
INSERT INTO tarvello.tables(path, dir, keycount, password) VALUES (convert_to(:'table', 'UTF8'),
  convert_to(:'dir', 'UTF8'), 1, '');
INSERT INTO tarvello.fields VALUES (1, 1, convert_to('Datum', 'UTF8'), 'D'), (1, 2, convert_to('Uporabnik', 'UTF8'),
  'A20'), (1, 3, convert_to('Kolicina', 'UTF8'), 'S'), (1, 4, convert_to('Cena', 'UTF8'), :'price');
CREATE TABLE tarvello.t1(rid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, c1 bigint NOT NULL,
  c2 bytea NOT NULL, c3 bigint NOT NULL, c4 double precision NOT NULL);
CREATE UNIQUE INDEX t1_pk ON tarvello.t1(c1);
INSERT INTO tarvello.t1(c1, c2, c3, c4) VALUES (739985, convert_to('Jörg Müller', 'UTF8'), 3, 12.35),
  (-2147483648, convert_to('', 'UTF8'), -32768, 0.1), (739986, convert_to('Zoë', 'UTF8'), 1, 0.2);
)";

TEST_F(ViewsTest, AServerOfTheFirstLayoutIsMigratedOnceOrNotAtAll) {
    // Each case in a database of its own on the test run's server.
    auto database = [&](const std::string& name, const std::string& price_type) {
        EXPECT_EQ(
            psql("SET client_min_messages = warning; DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name),
            "");
        const std::string conninfo = server_ + " dbname=" + name;
        const std::string script = path("first.sql");
        std::ofstream(script) << kFirstLayout;
        EXPECT_EQ(test_support::command_output(bindir_ + "/psql '" + conninfo +
                                               "' -XAtq -v ON_ERROR_STOP=1 -v table='" + fs::canonical(dir_).string() +
                                               "/VIEWLOG' -v dir='" + fs::canonical(dir_).string() + "' -v price='" +
                                               price_type + "' -f '" + script + "' 2>&1"),
                  "");
        return conninfo;
    };
    const std::string db = "migrate_" + std::to_string(getpid());
    // A catalog that cannot be migrated (a field type of no engine) stays
    // as it was, and the engine answers a code instead of a half-done job.
    std::string conninfo = database(db, "X9");
    engine::stop();
    std::ofstream(windir_ + "/KORVANE.INI") << "[Database]\nServer=" << conninfo << "\n";
    ASSERT_EQ(engine::start("tests", 2), 0);
    TableHandle t = 0;
    EXPECT_EQ(open_table(path("VIEWLOG").c_str(), &t, 0, 1), kErrTableCorrupted);
    EXPECT_EQ(psql("SELECT format_type(atttypid, NULL) FROM pg_attribute WHERE attrelid = 'tarvello.t1'::regclass "
                   "AND attname = 'c2'; SELECT to_regclass('tarvello.meta') IS NULL",
                   conninfo),
              "bytea\nt\n");

    engine::stop();
    conninfo = database(db, "$");
    ASSERT_EQ(engine::start("tests", 2), 0);
    t = open("VIEWLOG");
    ASSERT_NE(t, 0);
    RecordHandle r = buffer(t);
    ASSERT_EQ(first_record(t), 0);
    ASSERT_EQ(read_record(t, r), 0);
    DayNumber day = 0;
    EXPECT_EQ(get_date(r, 1, &day), 0);
    EXPECT_EQ(day, kBlankDate);
    ASSERT_EQ(next_record(t), 0);
    ASSERT_EQ(read_record(t, r), 0);
    EXPECT_EQ(get_date(r, 1, &day), 0);
    EXPECT_EQ(day, 739985);
    EXPECT_EQ(text(r, 2), "Jörg Müller");
    std::int16_t qty = 0;
    EXPECT_EQ(get_short(r, 3, &qty), 0);
    EXPECT_EQ(qty, 3);
    EXPECT_EQ(number(r, 4), 12.35);
    // It takes changes in the new layout.
    put_date(r, 1, 739990);
    put_text(r, 2, "Ana");
    ASSERT_EQ(insert_record(t, r), 0);
    close_table(t);
    EXPECT_EQ(psql("SELECT v FROM tarvello.meta; SELECT \"Datum\", \"Uporabnik\", \"Kolicina\", \"Cena\" FROM "
                   "tarvello_tables.\"VIEWLOG\" ORDER BY \"Datum\" NULLS FIRST; SELECT sum(\"Cena\") FROM "
                   "tarvello_tables.\"VIEWLOG\"",
                   conninfo),
              "2\n|||0.1\n2027-01-04|Jörg Müller|3|12.35\n2027-01-05|Zoë|1|0.2\n2027-01-09|Ana|3|12.35\n25.00\n");
    EXPECT_NE(view_of("VIEWLOG").find("VIEWLOG"), std::string::npos);
    char where[512] = "";
    ASSERT_EQ(table_location(path("VIEWLOG").c_str(), sizeof where, where), 0);
    EXPECT_NE(std::string(where).find("schema version 2)"), std::string::npos) << where;

    // pg_dump and pg_restore carry it all, views with their comments too.
    const std::string copy = db + "_copy";
    EXPECT_EQ(psql("SET client_min_messages = warning; DROP DATABASE IF EXISTS " + copy + "; CREATE DATABASE " + copy),
              "");
    EXPECT_EQ(test_support::command_output(bindir_ + "/pg_dump -Fc '" + conninfo + "' | " + bindir_ +
                                           "/pg_restore -d '" + server_ + " dbname=" + copy + "' 2>&1 && echo OK"),
              "OK\n");
    EXPECT_EQ(psql("SELECT sum(\"Cena\"), col_description('tarvello_tables.\"VIEWLOG\"'::regclass, 2) FROM "
                   "tarvello_tables.\"VIEWLOG\"",
                   server_ + " dbname=" + copy),
              "25.00|Field 2, text (A20)\n");
    psql("DROP DATABASE " + copy);

    // A catalog of a newer layout than this engine's is left alone.
    engine::stop();
    psql("UPDATE tarvello.meta SET v = '3'", conninfo);
    ASSERT_EQ(engine::start("tests", 2), 0);
    EXPECT_EQ(open_table(path("VIEWLOG").c_str(), &t, 0, 1), kErrVersion);
    engine::stop();
    psql("DROP DATABASE " + db + " WITH (FORCE)");
    ASSERT_EQ(engine::start("tests", 2), 0);
}

}  // namespace
}  // namespace enginetest
