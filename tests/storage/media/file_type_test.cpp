#include "storage/media/file_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomars {
namespace {

struct PathCase {
  std::string path;
  std::string key;
  std::string type;
};

TEST(FileType, KeyAndTypeForPath) {
  const std::string raw = "application/octet-stream";
  const std::vector<PathCase> cases = {
      {"photo.JPG", "jpg", "image/jpeg"},
      {"/home/me/Scene.GlB", "glb", "model/gltf-binary"},
      {"model.obj", "obj", "application/x-tgif"},
      {"main.py", "py", "text/x-python"},
      {"n-gage.N-GAGE", "n-gage", "application/vnd.nokia.n-gage.symbian.install"},
      // No dot: the whole path is the key, and it is not lower-cased.
      {"png", "png", "image/png"},
      {"PNG", "PNG", raw},
      {"", "", raw},
      {".png", "png", "image/png"},
      // A trailing dot: the whole path, dot and letter case included.
      {"notes.", "notes.", raw},
      {"Photo.PNG.", "Photo.PNG.", raw},
      {".", ".", raw},
      // The last dot anywhere counts, even in a directory name.
      {"assets.v2/README", "v2/readme", raw},
      {"shots.d/x.png/raw", "png/raw", raw},
      {"backup.tar.gz", "gz", raw},
      {"sky.hdr", "hdr", raw},
      {"sky.exr", "exr", raw},
      // Only ASCII letters are lower-cased; É (C3 89) is kept as it is.
      {"a.\xC3\x89", "\xC3\x89", raw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(extensionKey(c.path), c.key);
    const MediaDescriptor type = typeForPath(c.path);
    EXPECT_EQ(type.toText(), c.type);
    EXPECT_TRUE(type.parameters().empty());
  }
}

}  // namespace
}  // namespace lomars
