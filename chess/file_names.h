// File names made from player names, and files replaced whole so that an interrupted write never
// loses the file that was there before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest player-made part of a file name: room for an extension and the temporary suffix within
// the 255 bytes a folder entry allows.
inline constexpr size_t kMaxFileNameLength = 240;
// Longest path the game builds.
inline constexpr size_t kMaxPathLength = 1023;

// True when the name can be a file name of its own in a folder: not empty, not too long, no path
// separator, drive colon, control character or character Windows refuses, and no leading dot
// (which would also allow "." and "..").
bool IsSafeFileName(std::string_view name);
// The name with every character that IsSafeFileName refuses turned into "_", cut to the longest
// length; for names that arrive from a saved game or a peer.
std::string SafeFileName(std::string_view name);
// folder + name + extension; empty when the name is not safe or the path would be too long.
std::string FolderFilePath(std::string_view folder, std::string_view name, std::string_view extension);

// Writes the bytes to a temporary file beside `path` and renames it over `path`. False, with `path`
// untouched, when any step fails.
bool ReplaceFile(const std::string& path, const void* data, size_t size);
