// Which backend stores a table. KORVANE.INI, section "Database":
//
//   Server=host=/run/postgresql dbname=tarvello    a libpq connection string
//   ServerDirectories=/srv/labels/log:/srv/labels/users
//
// Without "Server" (or with an empty one) every table is a file, as always.
// With it, the tables of the directories that "ServerDirectories" lists
// (separated by ':', each with its subdirectories) live on the server, the
// others in files; without "ServerDirectories" every table lives on the
// server. A name may also say where its table lives, whatever the setting:
// "sqlite:DIR/NAME" is the file, "server:DIR/NAME" the server's table (so a
// table can be copied from one to the other).
//
// Resolved names of a configured process carry that prefix, so every later
// call goes to the backend that resolved them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tarvello/platform/engine/backend.h>
#include <tarvello/platform/win/profile.h>

#include "pg_backend.h"
#include "sqlite_backend.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "Database";
constexpr const char* kFilePrefix = "sqlite:";
constexpr const char* kServerPrefix = "server:";

bool starts_with(const std::string& s, const char* p) {
    return s.compare(0, std::strlen(p), p) == 0;
}

std::string setting(const char* key) {
    std::vector<char> buf(8192);
    int n = win::GetPrivateProfileString(kSection, key, "", buf.data(), static_cast<int>(buf.size()), "KORVANE.INI");
    return std::string(buf.data(), static_cast<size_t>(std::max(n, 0)));
}

// A directory as absolute path with symbolic links resolved as far as it
// exists.
fs::path canonical_dir(const fs::path& dir) {
    std::error_code ec;
    fs::path abs = fs::absolute(dir.empty() ? fs::path(".") : dir, ec).lexically_normal();
    fs::path real = fs::weakly_canonical(abs, ec);
    fs::path p = ec ? abs : real;
    return p.has_filename() ? p : p.parent_path();
}

class RoutingBackend : public Backend {
public:
    RoutingBackend(const std::string& conninfo, const std::string& dirs)
        : file_(make_sqlite_backend()), server_(make_pg_backend(conninfo)) {
        size_t i = 0;
        while (i <= dirs.size()) {
            size_t j = dirs.find(':', i);
            if (j == std::string::npos) j = dirs.size();
            std::string d = dirs.substr(i, j - i);
            while (!d.empty() && d.back() == ' ')
                d.pop_back();
            while (!d.empty() && d.front() == ' ')
                d.erase(0, 1);
            if (!d.empty()) dirs_.push_back(canonical_dir(d));
            i = j + 1;
        }
    }

    std::string resolve(const std::string& path) override {
        auto [b, p] = route(path);
        return (b == server_.get() ? kServerPrefix : kFilePrefix) + b->resolve(p);
    }
    int exists(const std::string& path, bool& there) override {
        auto [b, p] = route(path);
        return b->exists(p, there);
    }
    int open(const std::string& path, std::unique_ptr<TableStore>& out) override {
        auto [b, p] = route(path);
        return b->open(p, out);
    }
    int create(const std::string& path, const std::vector<FieldDef>& fields, const std::vector<IndexDef>& mapped,
               std::unique_ptr<TableStore>& out) override {
        auto [b, p] = route(path);
        return b->create(p, fields, mapped, out);
    }
    int lock_table(const std::string& path, TableLock mode, int wait_ms, std::unique_ptr<LockHold>& out) override {
        auto [b, p] = route(path);
        return b->lock_table(p, mode, wait_ms, out);
    }
    int lock_name(const std::string& name, int wait_ms, std::unique_ptr<LockHold>& out) override {
        auto [b, p] = route(name);
        return b->lock_name(p, wait_ms, out);
    }
    std::string local_path(const std::string& path) override { return route(path).second; }
    std::string location(const std::string& path) override {
        auto [b, p] = route(path);
        return b->location(p);
    }

private:
    std::pair<Backend*, std::string> route(const std::string& name) {
        if (starts_with(name, kFilePrefix)) return {file_.get(), name.substr(std::strlen(kFilePrefix))};
        if (starts_with(name, kServerPrefix)) return {server_.get(), name.substr(std::strlen(kServerPrefix))};
        return {on_server(name) ? server_.get() : file_.get(), name};
    }

    bool on_server(const std::string& name) const {
        if (dirs_.empty()) return true;
        fs::path dir = canonical_dir(fs::path(name).parent_path());
        for (const fs::path& d : dirs_) {
            auto [a, b] = std::mismatch(d.begin(), d.end(), dir.begin(), dir.end());
            if (a == d.end()) return true;
        }
        return false;
    }

    std::unique_ptr<Backend> file_, server_;
    std::vector<fs::path> dirs_;
};

}  // namespace

std::unique_ptr<Backend> make_configured_backend() {
    std::string server = setting("Server");
    if (server.find_first_not_of(' ') == std::string::npos) return make_sqlite_backend();
    return std::make_unique<RoutingBackend>(server, setting("ServerDirectories"));
}

}  // namespace engine
