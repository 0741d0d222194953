// The server runs of the print log tests (server.*): the tables of the
// test's directory live on the run's private database server.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace runlog_test {

// When TARVELLO_TEST_PG_DIRFILE names the set-up's file of the server's
// directory, writes the setting that puts dir's tables on that server into
// dir/win/KORVANE.INI; true then.
inline bool UseTestServer(const std::filesystem::path& dir)
{
    const char* file = std::getenv("TARVELLO_TEST_PG_DIRFILE");
    if (!file || !*file) return false;
    std::string server, conninfo;
    std::ifstream(file) >> server;
    if (!server.empty() && server != "skip") std::getline(std::ifstream(server + "/conninfo"), conninfo);
    // A run without a server: the setting names none that answers, so every
    // test fails loudly rather than passing on files.
    if (conninfo.empty()) conninfo = "host=" + (dir / "no-server").string();
    std::ofstream((dir / "win" / "KORVANE.INI"), std::ios::app)
        << "[Database]\nServer=" << conninfo << "\nServerDirectories=" << dir.string() << "\n";
    return true;
}

}  // namespace runlog_test
