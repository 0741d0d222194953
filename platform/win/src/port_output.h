// Putting a finished document at a printer port.
#pragma once

#include <string>
#include <string_view>

namespace win {

// Delivers document to port, the path of a printer port:
// - a regular file, or a name where nothing exists yet, gets the document
//   whole or not at all: it is written beside the port, synced and renamed
//   over it (the file replace_file makes), so a failed write leaves what
//   the port held before;
// - a character device or a FIFO (a label printer's /dev/usb/lp0, a pipe
//   that a spooler reads) gets the bytes written into it and is never
//   replaced; a FIFO that no program reads fails at once instead of
//   waiting.
// Returns "" when every byte was written, flushed and synced, else what
// failed, naming the port ("/srv/out/log.pdf: No space left on device").
std::string deliver_to_port(const std::string& port, std::string_view document);

// Why a document could not be delivered to port at all (a directory that
// does not exist or cannot be written, a port that is a directory, a device
// without write permission), in the form of deliver_to_port; "" when it
// looks usable. Checked when a job starts, so that a job that cannot be
// delivered is not drawn first.
std::string port_problem(const std::string& port);

}  // namespace win
