#pragma once
// The font index: fontconfig's answers kept on disk, so that a request whose
// family and faces were resolved before starts without fontconfig.
//
// It holds what fontconfig said for a family name (the installed spelling, or
// that there is none) and which file and face a family draws each style with,
// together with the modification times of every font folder and every
// configuration file fontconfig read or would read if it existed, and each
// face file's time and size. It is kept per environment (the settings that
// steer fontconfig, and the substitution table in force) in
// `$XDG_CACHE_HOME/calligo`, else `~/.cache/calligo`.
//
// It is a cache, never an input to trust: an index that is missing,
// unreadable, malformed, truncated, of another version or environment, or
// whose folders or configuration changed, reads as empty, and a face entry
// whose file changed is not used. The folder is used only when this user owns
// it and nobody else may write to it: anyone who could plant an index there
// could choose the font files a request is drawn with. Even then, a face
// entry must name a file inside a font folder of the configuration, or an
// extra font file, or the whole index is ignored.
//
// It stays small: it remembers a bounded number of names that are not
// installed, and it is rewritten only when an answer changed. Writes go to a
// private temporary file that is then renamed over the index, so the many
// hosts that run at once read either the old index or the new one, never a
// mixture. A process that starts a new index file removes the index files of
// other settings that have not been written for a long time, and the oldest
// beyond a few. With CALLIGO_FONT_DIRS set there is no index: those folders
// are scanned anew for every request.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/file_stamp.h"
#include "platform/text/font_configuration.h"

namespace calligo::platform::detail {

struct IndexedFace {
  std::string file;
  int index = 0;
};

class FontIndex {
 public:
  // Reads the index of the current environment and `nameSettings` (what
  // else decides how names resolve: the substitution table in force), once
  // more after a reload.
  void Open(const std::string& nameSettings);
  bool Enabled() const { return enabled_; }

  // What fontconfig said for a case-folded request name: nullopt when the
  // index does not know; an empty spelling when no usable family has it.
  std::optional<std::string> Family(const std::u16string& folded) const;
  // The face a family (case folded) draws a style with, when known and its
  // file is as it was.
  std::optional<IndexedFace> Face(const std::u16string& foldedFamily, int32_t style) const;

  // Records fontconfig's answers and writes the index when they are news.
  // `configuration` is what every answer depends on (CurrentConfiguration()).
  void RememberFamily(const std::u16string& folded, const std::string& spelling,
                      const FontConfiguration& configuration);
  void RememberFace(const std::u16string& foldedFamily, int32_t style, const IndexedFace& face,
                    const FontConfiguration& configuration);

  // Where the index of the current environment lives; empty when disabled.
  const std::string& Path() const { return path_; }

 private:
  struct FaceEntry {
    IndexedFace face;
    FileStamp stamp;
  };
  using Stamps = std::vector<std::pair<std::string, FileStamp>>;
  bool Parse(const std::string& text);
  bool InFontPlace(const std::string& file) const;
  std::string Serialize() const;
  bool TakeStamps(const FontConfiguration& configuration);
  void Save();

  bool enabled_ = false;
  bool stamped_ = false;  // stamps describe the configuration fontconfig read in this process
  bool existed_ = false;  // the index file was there when opened
  std::string key_;   // the environment the index belongs to
  std::string folder_;
  std::string name_;  // of the index file in folder_
  std::string path_;
  Stamps places_;  // font folders and extra font files
  Stamps stamps_;  // configuration files and folders
  std::map<std::string, std::string> families_;  // UTF-8 folded name -> spelling
  std::map<std::pair<std::string, int32_t>, FaceEntry> faces_;
};

}  // namespace calligo::platform::detail
