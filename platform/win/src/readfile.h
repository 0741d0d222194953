// Reading whole files with a size limit, plain or gzip-compressed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace win::detail {

inline constexpr std::size_t kMaxFileSize = 64u << 20;

// The bytes of a plain file; nullopt when it cannot be opened or read or
// is larger than limit.
std::optional<std::string> read_plain_file(const std::filesystem::path& path, std::size_t limit = kMaxFileSize);

// The contents of a file expanded when it is gzip-compressed (recognised by
// its magic bytes), as they stand otherwise; nullopt when it cannot be read,
// is damaged, or expands beyond limit.
std::optional<std::string> read_expanded_file(const std::filesystem::path& path, std::size_t limit = kMaxFileSize);

// ASCII lower case of a text.
std::string lower_ascii(std::string_view s);

}  // namespace win::detail
