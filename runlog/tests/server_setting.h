// The server runs of the print log tests (server.*): the tables of the
// test's directory live on the run's private database server.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace runlog_test {

enum class TestServer { kNone, kUsed, kMissing };

// When TARVELLO_TEST_PG_DIRFILE names the set-up's file of the server's
// directory, writes the setting that puts dir's tables on that server into
// dir/win/KORVANE.INI (Used), or tells that the server could not be started
// (Missing: the test is to be skipped).
inline TestServer use_test_server(const std::filesystem::path& dir) {
    const char* file = std::getenv("TARVELLO_TEST_PG_DIRFILE");
    if (!file || !*file) return TestServer::kNone;
    std::string server, conninfo;
    std::ifstream(file) >> server;
    if (!server.empty() && server != "skip") std::getline(std::ifstream(server + "/conninfo"), conninfo);
    if (conninfo.empty()) return TestServer::kMissing;
    std::ofstream((dir / "win" / "KORVANE.INI"), std::ios::app)
        << "[Database]\nServer=" << conninfo << "\nServerDirectories=" << dir.string() << "\n";
    return TestServer::kUsed;
}

}  // namespace runlog_test
