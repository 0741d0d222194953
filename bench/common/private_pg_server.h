// The private PostgreSQL server of a benchmark run, started and stopped with
// scripts/pg-test-server in DIR-pg beside the run's directory DIR (durable
// commits, so that it is measured as a shop would run it), and the setting
// in KORVANE.INI that points the engine at it. With tls it also listens on
// 127.0.0.1 with TLS and a SCRAM password (tls_conninfo, its password file
// given as PGPASSFILE), as workstations reach a server over the network.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

class PrivatePgServer {
public:
    // Starts the server for the run in run_dir; false, with one line said,
    // when none can be started (the server benchmarks are then left out).
    bool start(const std::string& run_dir, bool tls = false) {
        dir_ = run_dir + "-pg";
        const std::string env = tls ? "PGTEST_DURABLE=1 PGTEST_TLS=1 " : "PGTEST_DURABLE=1 ";
        if (std::system((env + script() + " start '" + dir_ + "' >/dev/null").c_str()) != 0) {
            std::printf("no PostgreSQL server could be started: the server benchmarks are left out\n");
            stop();
            return false;
        }
        std::getline(std::ifstream(dir_ + "/conninfo"), conninfo_);
        if (tls) {
            tls_conninfo_ = conninfo_;
            std::string port;
            std::getline(std::ifstream(dir_ + "/port"), port);
            conninfo_ = "host=" + dir_ + " port=" + port + " dbname=tarvello user=tarvello";
            setenv("PGPASSFILE", (dir_ + "/pgpass").c_str(), 1);
        }
        return true;
    }
    // Stops a started server; nothing when none runs.
    void stop() {
        if (dir_.empty()) return;
        std::system((script() + " stop '" + dir_ + "' >/dev/null 2>&1").c_str());
        dir_.clear();
    }
    // The connection string over the Unix socket, and over TLS (empty when
    // started without).
    const std::string& conninfo() const { return conninfo_; }
    const std::string& tls_conninfo() const { return tls_conninfo_; }
    // Writes windir/KORVANE.INI so that the engine keeps the tables under
    // server_directories on this server (over TLS when tls).
    void write_setting(const std::string& windir, const std::string& server_directories, bool tls = false) const {
        std::ofstream(windir + "/KORVANE.INI") << "[Database]\nServer=" << (tls ? tls_conninfo_ : conninfo_)
                                               << "\nServerDirectories=" << server_directories << "\n";
    }

private:
    static std::string script() { return std::string(TARVELLO_SOURCE_DIR) + "/scripts/pg-test-server"; }
    std::string dir_;
    std::string conninfo_;
    std::string tls_conninfo_;
};

}  // namespace bench
