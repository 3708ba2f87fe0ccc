#pragma once
// Picture files written whole or not at all.
//
// The bytes go to a new temporary file in the same folder, which is synced to
// the disk and then renamed over the name. Whoever reads the name sees the old
// file or the new one, never a part of either; a failure (a full disk, no
// permission) removes the temporary file, leaves the old file as it was, and
// returns the system's reason. Two writers of the same name each rename a
// whole file of their own: the last one wins, and the file is whole.

#include <cstdint>
#include <span>
#include <string>

namespace calligo::pictures {

// Writes `name` (one path component) inside the open folder `folder`. A link,
// a folder or anything but a regular file at `name` is refused, never
// followed or written into. Empty on success, otherwise why it failed.
std::string WriteFileAtomicallyAt(int folder, const std::string& name, std::span<const uint8_t> bytes);

// Writes the file at `path`, a path a person gave: a link there is written
// through (its target gets the new file), a device or a pipe (/dev/stdout, a
// FIFO) is written directly, a folder is refused. Empty on success, otherwise
// the reason.
std::string WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace calligo::pictures
