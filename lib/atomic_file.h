#pragma once
// Picture files written whole or not at all.
//
// The bytes go to a new temporary file in the same folder, which is synced to
// the disk and then renamed over the name. Whoever reads the name sees the old
// file or the new one, never a part of either; a failure (a full disk, no
// permission) removes the temporary file, leaves the old file as it was, and
// returns the system's reason. Two writers of the same name each rename a
// whole file of their own: the last one wins, and the file is whole.
//
// The wait for the disk is the slow part (milliseconds a file). A caller with
// more to do starts a file (BeginFileAt: checked, written, on its way to the
// disk) and commits it later, on another thread if it likes: the guarantee is
// the same, since the name is replaced only after the bytes are synced.

#include <cstdint>
#include <span>
#include <string>

namespace calligo::pictures {

// A picture file written to its temporary file but not yet under its name.
// Commit waits for the bytes to reach the disk and renames the file over the
// name; a pending file dropped without a commit removes its temporary file,
// and the name keeps what it had.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  bool Empty() const { return fd_ < 0; }
  // Empty on success, otherwise why it failed (the temporary file is gone
  // then, the old file untouched). The pending file is empty afterwards.
  std::string Commit();

 private:
  friend PendingFile BeginFileAt(int, const std::string&, std::span<const uint8_t>, std::string&);
  void Abandon();

  int folder_ = -1;  // a descriptor of its own for the folder
  int fd_ = -1;
  std::string temporary_;
  std::string name_;
};

// Checks `name` as WriteFileAtomicallyAt does, writes `bytes` to a new
// temporary file in `folder` and starts them on their way to the disk. On
// failure the result is empty and `why` says why.
PendingFile BeginFileAt(int folder, const std::string& name, std::span<const uint8_t> bytes, std::string& why);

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
