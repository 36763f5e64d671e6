#pragma once
// What the fuzz targets share: the readers that take a file name are handed the input through a file
// in a folder private to the process.

#include <cstddef>
#include <cstdint>
#include <string>

// The folder, ending with "/"; made on first use and removed when the process ends normally.
const std::string& FuzzFolder();
// Writes the bytes to FuzzFolder() + name, replacing the file, and returns its path.
std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size);
