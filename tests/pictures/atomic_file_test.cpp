// Picture files are written whole or not at all: a name is replaced by a
// complete file, links, folders and devices at a name given by a file are
// never written through, and a failure (a full disk) leaves the old file and
// no temporary file behind, with the system's reason.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "support/private_tmpfs.h"

namespace calligo::pictures {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Names of temporary files left in `folder`.
std::string Leftovers(const fs::path& folder) {
  std::string found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".calligo-")) found += entry.path().filename().string() + " ";
  }
  return found;
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("calligo-atomic-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "outside");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(AtomicFile, NamesInAFolderAreReplacedWholeOrRefused) {
  Write(dir_ / "old.png", "old picture");
  chmod((dir_ / "old.png").c_str(), 0640);
  Write(dir_ / "outside" / "precious", "precious");
  fs::create_symlink(dir_ / "outside" / "precious", dir_ / "link.png");
  fs::create_directory(dir_ / "folder.png");
  mkfifo((dir_ / "fifo.png").c_str(), 0600);

  const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const struct {
    const char* name;
    const char* refusal;  // empty: written
  } cases[] = {
      {"new.png", ""},
      {"old.png", ""},
      {"link.png", "symbolic link"},
      {"folder.png", "folder"},
      {"fifo.png", "not a regular file"},
      {"a/b.png", "not a file name"},
      {"..", "not a file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = WriteFileAtomicallyAt(folder, c.name, Bytes("new picture"));
    if (*c.refusal == '\0') {
      EXPECT_EQ(why, "");
      EXPECT_EQ(Read(dir_ / c.name), "new picture");
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
  close(folder);
  struct stat s {};
  ASSERT_EQ(stat((dir_ / "old.png").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
  EXPECT_EQ(Read(dir_ / "outside" / "precious"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
  EXPECT_EQ(Leftovers(dir_), "");
}

TEST_F(AtomicFile, PathsAPersonGives) {
  Write(dir_ / "outside" / "target.png", "old");
  fs::create_symlink(dir_ / "outside" / "target.png", dir_ / "mine.png");
  // The person's own link: its target gets the new file, the link stays.
  EXPECT_EQ(WriteFileAtomically((dir_ / "mine.png").string(), Bytes("new")), "");
  EXPECT_EQ(Read(dir_ / "outside" / "target.png"), "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "mine.png"));
  // A device is written directly.
  EXPECT_EQ(WriteFileAtomically("/dev/null", Bytes("new")), "");
  // Failures name the system's reason.
  EXPECT_NE(WriteFileAtomically((dir_ / "missing" / "x.png").string(), Bytes("new")).find("No such file"),
            std::string::npos);
  EXPECT_NE(WriteFileAtomically(dir_.string(), Bytes("new")).find("folder"), std::string::npos);
  EXPECT_EQ(Leftovers(dir_), "");
}

// A file started and committed later: the name keeps its old file until
// the commit, and one dropped uncommitted leaves nothing behind.
TEST_F(AtomicFile, AStartedFileReplacesTheNameOnlyWhenCommitted) {
  Write(dir_ / "kept.png", "old");
  Write(dir_ / "replaced.png", "old");
  const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::string why;
  PendingFile kept = BeginFileAt(folder, "kept.png", Bytes("dropped"), why);
  ASSERT_FALSE(kept.Empty()) << why;
  PendingFile replaced = BeginFileAt(folder, "replaced.png", Bytes("new"), why);
  ASSERT_FALSE(replaced.Empty()) << why;
  // The folder may be closed before the commit.
  close(folder);
  EXPECT_EQ(Read(dir_ / "replaced.png"), "old");
  EXPECT_EQ(replaced.Commit(), "");
  EXPECT_TRUE(replaced.Empty());
  EXPECT_EQ(Read(dir_ / "replaced.png"), "new");
  kept = PendingFile();
  EXPECT_EQ(Read(dir_ / "kept.png"), "old");
  EXPECT_EQ(Leftovers(dir_), "");

  // A refused name starts nothing.
  const int again = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const PendingFile refused = BeginFileAt(again, "..", Bytes("x"), why);
  close(again);
  EXPECT_TRUE(refused.Empty());
  EXPECT_NE(why.find("not a file name"), std::string::npos) << why;
}

TEST_F(AtomicFile, AFullDiskLeavesTheOldFileWhole) {
  const testing::TmpfsRun run = testing::InPrivateTmpfs(64 * 1024, [](const std::string& folder) -> std::string {
    const std::string old(16 * 1024, 'o');
    Write(folder + "/picture.png", old);
    // Fill what is left.
    {
      std::ofstream filler(folder + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
    }
    const std::string why = WriteFileAtomically(folder + "/picture.png", Bytes(std::string(32 * 1024, 'n')));
    if (why.find("No space left on device") == std::string::npos) return "expected a full disk, got \"" + why + "\"";
    if (Read(folder + "/picture.png") != old) return "the old file was changed";
    if (const std::string left = Leftovers(folder); !left.empty()) return "temporary files left: " + left;
    return "";
  });
  if (run.skipped) GTEST_SKIP() << run.failure;
  EXPECT_EQ(run.failure, "");
}

}  // namespace
}  // namespace calligo::pictures
