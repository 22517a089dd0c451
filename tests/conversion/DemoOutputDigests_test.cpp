// The bytes of every demo output are pinned: the game file and thumbnail of
// every screen of every demo game, under a set of option variants, with the
// image cache being filled and then read, have exactly the digests filed in
// demo-output-digests.txt under the current render revision
// (conversion/RenderRevision.h). A change that changes any of them must raise
// the revision and file the new digests in the same commit:
//
//   BRISOLT_WRITE_DIGESTS=1 build/tests/conversion/test_demo_outputs
//
// appends the section of a newly raised revision (and refuses to rewrite the
// section of a revision already filed).
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "conversion/RenderRevision.h"

namespace brisolt {
namespace {

using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kDigestFile = std::string(BRISOLT_SOURCE_DIR) + "/tests/conversion/demo-output-digests.txt";

struct TVariant {
  const char* Name;
  void (*Apply)(TOptions&);
};

// Every option that reaches the bytes, each on its own, and the geometry
// options together.
const TVariant kVariants[] = {
    {"default", [](TOptions&) {}},
    {"unit", [](TOptions& o) { o.WithUnit = true; }},
    {"colours-256", [](TOptions& o) { o.PictureColours = TPictureColours::Colours256; }},
    {"fullscreen-no-borders",
     [](TOptions& o) {
       o.Stretch = true;
       o.NoBorders = true;
     }},
    {"despeckle", [](TOptions& o) { o.Despeckle = true; }},
    {"remove-gradient", [](TOptions& o) { o.RemoveGradient = true; }},
    {"segments-2-bit", [](TOptions& o) { o.SegmentBits = 2; }},
    {"segments-1-bit", [](TOptions& o) { o.SegmentBits = 1; }},
    {"jpeg-50", [](TOptions& o) { o.JpegQuality = 50; }},
    {"lanczos-filter",
     [](TOptions& o) {
       o.UseResizeFilter = true;
       o.Filter = 22;
     }},
};

std::string Digest(const std::vector<uint8_t>& Bytes) {
  const XXH128_hash_t hash = XXH3_128bits(Bytes.data(), Bytes.size());
  char hex[33];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return std::to_string(Bytes.size()) + ":" + hex;
}

// "<variant> <driver>-<screen>.bin|.jpg" → digest, for every demo output;
// Failures collects outputs whose warm-cache bytes differ from the cold ones.
std::map<std::string, std::string> CurrentDigests(std::vector<std::string>& Failures) {
  const std::string catalogue = kDemo + "/games.ini";
  std::map<std::string, std::string> digests;
  for (const TVariant& variant : kVariants) {
    TempDir cache;
    for (const TGameListEntry& entry : LoadGameList(catalogue)) {
      TMameGame game;
      LoadGame(catalogue, entry.DriverName, game);
      for (int screen = 0; screen < game.ScreenCount; ++screen) {
        const std::string name = std::string(variant.Name) + " " + entry.DriverName + "-" + std::to_string(screen);
        std::string bin, jpg;
        for (const char* pass : {"cold", "warm"}) {
          TempDir out;
          TConversionRequest request;
          request.Game = game;
          request.Screen = screen;
          request.Options.PathInput = kDemo + "/input/";
          request.Options.PathOutput = out.folder();
          request.Options.PathCache = cache.folder();
          variant.Apply(request.Options);
          TPreviewCanvas canvas;
          TLineCollector log;
          try {
            ConvertGame(request, canvas, log);
          } catch (const std::exception& e) {
            Failures.push_back(name + " (" + pass + "): " + e.what());
            continue;
          }
          const std::string b = Digest(test::ReadFile(out.file(entry.DriverName + ".bin")));
          const std::string j = Digest(test::ReadFile(out.file(entry.DriverName + ".jpg")));
          if (bin.empty()) {
            bin = b;
            jpg = j;
          } else if (b != bin || j != jpg) {
            Failures.push_back(name + ": the warm cache gives other bytes than the cold one");
          }
        }
        digests[name + ".bin"] = bin;
        digests[name + ".jpg"] = jpg;
      }
    }
  }
  return digests;
}

struct TFiledDigests {
  std::vector<int> Revisions;                                  // in file order
  std::map<int, std::map<std::string, std::string>> Sections;  // revision → name → digest
  std::string Text;
};

TFiledDigests ReadFiledDigests() {
  TFiledDigests filed;
  std::ifstream in(kDigestFile);
  std::stringstream whole;
  whole << in.rdbuf();
  filed.Text = whole.str();
  std::istringstream lines(filed.Text);
  std::string line;
  int revision = -1;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("revision ", 0) == 0) {
      revision = std::stoi(line.substr(9));
      filed.Revisions.push_back(revision);
      continue;
    }
    const size_t last = line.rfind(' ');
    if (revision >= 0 && last != std::string::npos) filed.Sections[revision][line.substr(0, last)] = line.substr(last + 1);
  }
  return filed;
}

TEST(DemoOutputs, BytesAreTheDigestsFiledUnderTheRenderRevision) {
  std::vector<std::string> failures;
  const std::map<std::string, std::string> current = CurrentDigests(failures);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  TFiledDigests filed = ReadFiledDigests();

  if (std::getenv("BRISOLT_WRITE_DIGESTS")) {
    ASSERT_TRUE(failures.empty());
    ASSERT_TRUE(filed.Sections.count(kRenderRevision) == 0)
        << "revision " << kRenderRevision << " is filed already: raise kRenderRevision to file new digests";
    std::ofstream out(kDigestFile, std::ios::app);
    out << "\nrevision " << kRenderRevision << "\n";
    for (const auto& [name, digest] : current) out << name << " " << digest << "\n";
    return;
  }

  ASSERT_FALSE(filed.Revisions.empty()) << "no digests filed in " << kDigestFile;
  ASSERT_EQ(filed.Revisions.back(), kRenderRevision)
      << "the newest filed revision must be the render revision (conversion/RenderRevision.h)";
  const auto& expected = filed.Sections[kRenderRevision];
  std::vector<std::string> changed;
  for (const auto& [name, digest] : current) {
    const auto it = expected.find(name);
    if (it == expected.end()) {
      changed.push_back(name + ": not filed");
    } else if (it->second != digest) {
      changed.push_back(name + ": " + digest + ", filed " + it->second);
    }
  }
  for (const auto& [name, digest] : expected)
    if (!current.count(name)) changed.push_back(name + ": filed, but no longer made");
  std::string list;
  for (const std::string& c : changed) list += "\n  " + c;
  EXPECT_TRUE(changed.empty()) << changed.size() << " demo outputs differ from revision " << kRenderRevision
                               << "; if the change is meant, raise kRenderRevision and file the new digests "
                                  "(see the head of this test):"
                               << list;
  // A new revision files new bytes: each differs from every earlier one.
  for (int revision : filed.Revisions) {
    if (revision != kRenderRevision) {
      EXPECT_NE(filed.Sections[revision], expected) << "revision " << revision;
    }
  }
}

}  // namespace
}  // namespace brisolt
