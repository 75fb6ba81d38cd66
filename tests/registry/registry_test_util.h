// Helpers shared by the registry tests: private registry files and raw file access.
#pragma once

#include "registry/store.h"

#include <string>
#include <vector>

namespace regtest {

/// A registry path in a new empty folder of its own.
std::string freshRegistryPath();
std::string folderOf(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
/// Names in `folder` that start with `prefix`, sorted.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix);
std::vector<std::string> splitLines(const std::string& text);
/// True when `bytes` is well-formed UTF-8 (checked through Qt's codec, independently of the store).
bool isValidUtf8(const std::string& bytes);

} // namespace regtest
