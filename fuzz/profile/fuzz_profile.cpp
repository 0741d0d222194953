// Feeds arbitrary bytes as a profile file: every read must stay inside its
// buffer and return what fits; a write must read back and keep the other
// sections.
#include <tarvello/platform/win/profile.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Empty until the first input sets it up; later inputs in the same process reuse the folder and
// overwrite its FUZZ.INI.
std::string dir;

// Lists the section names when section is null, otherwise the keys of that section. The reply is a
// run of zero-terminated names with one more zero at the end, so n can be at most the buffer size
// less 2. For "a", "bc" n is 5 and i steps 0, 2, 5.
std::vector<std::string> names(const char* section) {
    std::vector<char> buf(1 << 16);
    int n = win::GetPrivateProfileString(section, nullptr, "", buf.data(), int(buf.size()), "FUZZ.INI");
    if (n < 0 || n > int(buf.size()) - 2) std::abort();
    std::vector<std::string> out;
    for (int i = 0; i < n;) {
        std::string s(buf.data() + i);
        out.push_back(s);
        i += int(s.size()) + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (dir.empty()) {
        // /dev/shm where there is one: its syncs cost nothing
        std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/fuzz-profile-XXXXXX" : "/tmp/fuzz-profile-XXXXXX";
        // mkdtemp replaces the X's in place, so tmpl holds the real folder name only after this
        // call.
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        // The calls below pass the bare name FUZZ.INI; this variable ties it to the folder written
        // here.
        setenv("TARVELLO_WINDIR", dir.c_str(), 1);
    }
    std::string path = dir + "/FUZZ.INI";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::vector<std::string> sections = names(nullptr);
    std::size_t checked = 0;
    for (const std::string& s : sections) {
        if (++checked > 20) break;
        for (const std::string& k : names(s.c_str())) {
            for (int bufsize : {1, 2, 7, 300}) {
                // One byte beyond the size passed on holds 0x7f as a guard. With bufsize 7, n may
                // be 0 to 6, buf[n] must be the terminator and buf[7] must still be 0x7f; with
                // bufsize 1 only n = 0 passes.
                std::vector<char> buf(std::size_t(bufsize) + 1, '\x7f');
                int n = win::GetPrivateProfileString(s.c_str(), k.c_str(), "", buf.data(), bufsize, "FUZZ.INI");
                if (n < 0 || n > bufsize - 1 || buf[std::size_t(n)] != '\0' || buf[std::size_t(bufsize)] != '\x7f')
                    std::abort();
            }
            (void)win::GetPrivateProfileInt(s.c_str(), k.c_str(), 5, "FUZZ.INI");
        }
    }

    // One write: the value reads back, no section is lost.
    if (!sections.empty() && sections.front().find('\0') == std::string::npos) {
        const std::string& s = sections.front();
        // A refused write is accepted; the checks apply only after reported success.
        if (win::WritePrivateProfileString(s.c_str(), "FuzzKey", "fuzz value", "FUZZ.INI")) {
            char buf[64];
            win::GetPrivateProfileString(s.c_str(), "FuzzKey", "", buf, sizeof buf, "FUZZ.INI");
            if (std::strcmp(buf, "fuzz value") != 0) std::abort();
            std::vector<std::string> after = names(nullptr);
            // FuzzKey goes into a section that already exists, so the count must stay equal.
            if (after.size() != sections.size()) std::abort();
        }
    }
    return 0;
}
