// tabletool copy paradox:PATH DST.
#include "paradox_copy.h"

#include "password_input.h"

#include <paradox_import.h>

#include <iostream>

namespace tabletool {

int copy_paradox(const std::string& source, const std::string& dst, const std::vector<std::string>& args) {
    paradox::ImportOptions options;
    bool from_stdin = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The name is taken with ++i, and repeated options add up. --skip-field as the last word
        // has no name and falls through to the usage message.
        if (args[i] == "--skip-field" && i + 1 < args.size()) {
            options.skip_fields.push_back(args[++i]);
        } else if (args[i] == "--password-stdin") {
            from_stdin = true;
        } else {
            std::cerr << "tabletool: copy from a Paradox table takes --skip-field NAME and --password-stdin, not '"
                      << args[i] << "' (see tabletool --help)\n";
            return 2;
        }
    }
    paradox::ImportReport report;
    std::string why;
    // Tried without a password first, so an unprotected table never causes a prompt. Only
    // kImportNeedsPassword leads to a second try.
    int rc = paradox::import_table(source, dst, options, report, why);
    if (rc == paradox::kImportNeedsPassword) {
        // --password-stdin reads standard input even when it is a terminal, without prompt or
        // hidden typing.
        options.have_password = from_stdin ? read_stdin_line(options.password)
                                           : read_password("Password of " + source + ": ", options.password);
        if (!options.have_password) {
            std::cerr << "tabletool: " << source << ": the table is protected; give its password (--password-stdin)\n";
            return 1;
        }
        rc = paradox::import_table(source, dst, options, report, why);
        // Wiped right after its last use, whether the import succeeded or not.
        wipe(options.password);
    }
    if (rc != 0) {
        // These two codes concern the destination, so the message names dst; for the others it
        // names the source.
        std::cerr << "tabletool: " << (rc == paradox::kImportExists || rc == paradox::kImportEngine ? dst : source)
                  << ": " << why << "\n";
        return 1;
    }
    for (const std::string& f : report.fields)
        std::cerr << "tabletool: field " << f << "\n";
    for (const std::string& f : report.skipped)
        std::cerr << "tabletool: left out " << f << "\n";
    std::cerr << "tabletool: " << report.records << " records copied from " << source << " to " << dst << "\n";
    return 0;
}

}  // namespace tabletool
