#include "conversion/ArtworkRepair.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

#include "common/AsciiText.h"
#include "archive/ZipArchive.h"
#include "catalogue/CataloguePath.h"
#include "common/Error.h"
#include "conversion/FileChecks.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"

namespace brisolt {

namespace {

std::string SizeText(const TPngImage& Image) {
  return std::to_string(Image.Width()) + "x" + std::to_string(Image.Height());
}

// The second image must cover every pixel of the first.
void RequireCovers(const TPngImage& A, const TPngImage& B, const char* Operation) {
  if (B.Width() < A.Width() || B.Height() < A.Height())
    throw Exception(std::string(Operation) + ": second image (" + SizeText(B) + ") is smaller than the first (" +
                    SizeText(A) + ")");
}

void RequireAlpha(const TPngImage& B, const char* Operation) {
  if (!B.HasAlpha()) throw Exception(std::string(Operation) + ": second image has no alpha channel");
}

// Turns a grey image into RGB with the same alpha; leaves RGB images alone.
void MakeRgb(TPngImage& Image) {
  if (!Image.IsGrey()) return;
  const int w = Image.Width(), h = Image.Height();
  TPngImage rgb(Image.HasAlpha() ? COLOR_RGBALPHA : COLOR_RGB, 8, w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* grey = Image.Scanline(y);
    uint8_t* row = rgb.Scanline(y);
    for (int x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[x];
    if (Image.HasAlpha()) {
      const uint8_t* alpha = Image.AlphaScanline(y);
      std::copy(alpha, alpha + w, rgb.AlphaScanline(y));
    }
  }
  Image = std::move(rgb);
}

// Calls Op(a, b, αB) for every colour byte a of A and stores its result; b is
// the matching byte of B (its grey byte for a grey B), αB is B's alpha (255
// without alpha). A grey A meeting a colour B becomes RGB first.
template <typename TOp>
void CombineColourBytes(TPngImage& A, const TPngImage& B, TOp Op) {
  if (A.IsGrey() && !B.IsGrey()) MakeRgb(A);
  const int w = A.Width(), h = A.Height();
  const int aBytes = A.ColorBytes();
  const bool bGrey = B.IsGrey();
  for (int y = 0; y < h; ++y) {
    uint8_t* a = A.Scanline(y);
    const uint8_t* b = B.Scanline(y);
    const uint8_t* bAlpha = B.AlphaScanline(y);
    for (int x = 0; x < w; ++x) {
      const int alpha = bAlpha ? bAlpha[x] : 255;
      for (int c = 0; c < aBytes; ++c) {
        const int bValue = bGrey ? b[x] : b[3 * x + c];
        uint8_t& aValue = a[x * aBytes + c];
        aValue = static_cast<uint8_t>(Op(aValue, bValue, alpha));
      }
    }
  }
}

}  // namespace

uint8_t ClampToByte(int Value) {
  if (Value > 255) return 255;
  if (Value < 0) return 0;
  return static_cast<uint8_t>(Value);
}

void PngMultiply(TPngImage& A, const TPngImage& B) {
  RequireCovers(A, B, "PngMultiply");
  CombineColourBytes(A, B, [](int a, int b, int) { return a * b / 255; });
}

void PngAddWeighted(TPngImage& A, const TPngImage& B) {
  RequireCovers(A, B, "PngAddWeighted");
  RequireAlpha(B, "PngAddWeighted");
  CombineColourBytes(A, B, [](int a, int b, int alpha) { return ClampToByte(a + b * alpha / 255); });
}

void PngBlendOver(TPngImage& A, const TPngImage& B) {
  RequireCovers(A, B, "PngBlendOver");
  RequireAlpha(B, "PngBlendOver");
  CombineColourBytes(A, B, [](int a, int b, int alpha) { return (b * alpha + a * (255 - alpha)) / 255; });
}

void PngClearRgb(TPngImage& Image) {
  for (int y = 0; y < Image.Height(); ++y) {
    uint8_t* row = Image.Scanline(y);
    std::fill(row, row + static_cast<size_t>(Image.Width()) * Image.ColorBytes(), uint8_t{0});
  }
}

void PngFlatten(TPngImage& Image, TBgra Colour) {
  MakeRgb(Image);
  const int channel[3] = {Colour.B, Colour.G, Colour.R};
  for (int y = 0; y < Image.Height(); ++y) {
    uint8_t* row = Image.Scanline(y);
    const uint8_t* alphaRow = Image.AlphaScanline(y);
    for (int x = 0; x < Image.Width(); ++x) {
      const int alpha = alphaRow ? alphaRow[x] : 255;
      for (int c = 0; c < 3; ++c) {
        uint8_t& a = row[3 * x + c];
        a = static_cast<uint8_t>((a * alpha + channel[c] * (255 - alpha)) / 255);
      }
    }
  }
  Image.RemoveAlpha();
}

std::unique_ptr<TPngImage> PngAddBorder(std::unique_ptr<TPngImage> Image, int Left, int Top, int Right, int Bottom) {
  if (!Image) throw Exception("PngAddBorder: no image");
  if (Left < 0 || Top < 0 || Right < 0 || Bottom < 0)
    throw Exception("PngAddBorder: border sizes must not be negative");
  const int w = Image->Width(), h = Image->Height();
  auto result = std::make_unique<TPngImage>(COLOR_RGB, 8, Left + w + Right, Top + h + Bottom);
  const bool grey = Image->IsGrey();
  for (int y = 0; y < h; ++y) {
    const uint8_t* source = Image->Scanline(y);
    uint8_t* target = result->Scanline(Top + y) + 3 * Left;
    if (grey) {
      for (int x = 0; x < w; ++x) target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = source[x];
    } else {
      std::copy(source, source + 3 * static_cast<size_t>(w), target);
    }
  }
  return result;  // the blank image is black everywhere else; Image is released here
}

namespace {

struct TRepairInput {
  const char* FileName;
  const char* Hash;
};

// One game's repair: its six inputs in checking order and the frame of "image3.png".
struct TRepairRecipe {
  std::string_view DriverName;
  TRepairInput Inputs[6];
  const char* Image3Frame;
  bool Image3Bordered;  // frame scaled over the picture widened by 36 black columns each side
};

constexpr TRepairRecipe kRecipes[] = {
    {"gnw_cgrab",
     {{"Background2.png", "9aa88542"},
      {"Subtract.png", "8cac39fe"},
      {"gnw_cgrab.svg", "d61478aa"},
      {"Overlay.png", "f7e71e7d"},
      {"Frame2.png", "ad6dbfef"},
      {"FrameNS.png", "aaab7a9f"}},
     "FrameNS.png",
     true},
    {"gnw_ssparky",
     {{"Background2.png", "ed7ec3a1"},
      {"Subtract.png", "a8c24de1"},
      {"gnw_ssparky.svg", "66e5d586"},
      {"Overlay.png", "21496eb7"},
      {"Frame2.png", "23f09893"},
      {"Frame.png", "eda7b1cc"}},
     "Frame.png",
     false},
};

constexpr int kImage3Border = 36;
constexpr TBgra kWhite{255, 255, 255, 255};

void CheckLayer(const TPngImage& Layer, const TPngImage& A, bool NeedsAlpha, const std::string& Path) {
  if (Layer.Width() < A.Width() || Layer.Height() < A.Height())
    throw Exception("Image is smaller than the picture it is applied to (" + SizeText(Layer) + " < " + SizeText(A) +
                    ")." + kMessageBreak + Path);
  if (NeedsAlpha && !Layer.HasAlpha())
    throw Exception(std::string("Image has no alpha channel.") + kMessageBreak + Path);
}

// The artwork folder of a repaired game: a plain folder, or a zip archive
// standing in for it, whose outputs then go to a separate folder. Its inputs
// are read once: the bytes whose hashes were checked are the bytes composed.
class TArtworkFolder {
 public:
  // A plain folder below InputFolder, named Driver: inputs and outputs in it
  // (Folder, with trailing separator).
  TArtworkFolder(std::string InputFolder, std::string Driver, std::string Folder)
      : FInputFolder(std::move(InputFolder)), FDriver(std::move(Driver)), FOutputFolder(std::move(Folder)) {}
  // An archive: inputs from Archive, outputs in OutputFolder (with trailing separator).
  TArtworkFolder(std::shared_ptr<const TZipArchive> Archive, std::string OutputFolder)
      : FArchive(std::move(Archive)), FOutputFolder(std::move(OutputFolder)) {}

  TInputFile Input(const std::string& Name) const {
    if (!FArchive) return ResolveInputFile(FInputFolder, FDriver + "/" + Name);
    TInputFile file;
    file.Path = FArchive->Path();
    file.Archive = FArchive;
    const auto stored = FArchive->FindMember(Name);
    file.Member = stored ? *stored : Name;
    file.MemberFound = stored.has_value();
    return file;
  }

  std::string Path(const std::string& Name) const { return Input(Name).DisplayName(); }

  // Reads the input Name and checks it against Hash, keeping its bytes for
  // the pictures composed from it.
  void Read(const std::string& Name, const std::string& Hash, const THashMismatchEvent& OnHashMismatch) {
    const TInputFile file = Input(Name);
    FRead[Name] = {file.DisplayName(), ReadInputFile(file, Hash, "artwork repair input", OnHashMismatch)};
  }

  std::unique_ptr<TPngImage> Load(const std::string& Name) const {
    auto image = std::make_unique<TPngImage>();
    const TReadInput& input = Bytes(Name);
    try {
      image->LoadFromMemory(input.Bytes.data(), input.Bytes.size());
    } catch (const Exception& e) {
      throw Exception(e.what() + std::string(kMessageBreak) + input.Shown);
    }
    return image;
  }

  // Reads an input picture into a wand.
  void ReadInto(TMagickWand& Wand, const std::string& Name) const {
    const TReadInput& input = Bytes(Name);
    Wand.ReadImageBlob(input.Bytes.data(), input.Bytes.size(), input.Shown);
  }

  // Loads a second image for an operation on A, refusing one that does not
  // cover A or lacks the alpha the operation needs, with the file's path.
  std::unique_ptr<TPngImage> LoadLayer(const std::string& Name, const TPngImage& A, bool NeedsAlpha) const {
    auto layer = Load(Name);
    CheckLayer(*layer, A, NeedsAlpha, Path(Name));
    return layer;
  }

  // Whether the output Name exists.
  bool Exists(const std::string& Name) const {
    std::error_code ec;
    return std::filesystem::exists(ResolveInputPath(FOutputFolder, Name), ec);
  }

  // Writes Image as Name, RGB or RGB with alpha. TPngImage saves through a
  // temporary file renamed into place, so an interrupted save leaves no
  // partial picture under the name later runs trust.
  void Save(TPngImage& Image, const std::string& Name) const {
    MakeRgb(Image);
    Image.SaveToFile(FOutputFolder + Name);
  }

 private:
  struct TReadInput {
    std::string Shown;  // the file's name in messages
    std::vector<uint8_t> Bytes;
  };

  const TReadInput& Bytes(const std::string& Name) const {
    const auto it = FRead.find(Name);
    if (it == FRead.end()) throw Exception("Artwork repair input was not read." + std::string(kMessageBreak) + Name);
    return it->second;
  }

  std::string FInputFolder;  // for a plain folder: the input folder and the driver's folder below it
  std::string FDriver;
  std::shared_ptr<const TZipArchive> FArchive;
  std::string FOutputFolder;  // with trailing separator
  std::map<std::string, TReadInput> FRead;
};

}  // namespace

bool IsRepairedPictureName(const std::string& FileName) {
  const std::string lower = LowerAscii(FileName);
  return lower == "image1.png" || lower == "image2.png" || lower == "image3.png";
}

bool HasArtworkRepair(const std::string& DriverName) {
  for (const auto& recipe : kRecipes)
    if (recipe.DriverName == DriverName) return true;
  return false;
}

TRepairedPictures RepairArtwork(const std::string& DriverName, const std::string& InputFolder, const TLogEvent& OnLog,
                                const std::string& DerivedFolder, const THashMismatchEvent& OnHashMismatch) {
  const TRepairRecipe* recipe = nullptr;
  for (const auto& candidate : kRecipes)
    if (candidate.DriverName == DriverName) recipe = &candidate;
  if (!recipe) return {};

  // The artwork folder, or the archive that stands in for it when no such folder exists.
  const std::string folderPath = ResolveInputPath(InputFolder, DriverName);
  std::error_code ec;
  std::shared_ptr<const TZipArchive> archive;
  if (!std::filesystem::is_directory(folderPath, ec)) {
    archive = ResolveInputFile(InputFolder, DriverName + "/" + recipe->Inputs[0].FileName).Archive;
  }
  TRepairedPictures result;
  if (archive) result = {archive->Path(), DerivedFolder.empty() ? "" : IncludeTrailingPathDelimiter(DerivedFolder), ""};
  TArtworkFolder folder = archive ? TArtworkFolder(archive, result.Folder)
                                  : TArtworkFolder(InputFolder, DriverName, IncludeTrailingPathDelimiter(folderPath));
  // Only the artwork the repair was written for is repaired; any other converts as it is.
  const std::string repair = "artwork repair for " + DriverName + " not applied: ";
  std::string mismatch;
  const THashMismatchEvent onMismatch =
      OnHashMismatch ? OnHashMismatch : THashMismatchEvent([&mismatch](const std::string& Message) { mismatch = Message; });
  for (const auto& input : recipe->Inputs) {
    const TInputFile file = folder.Input(input.FileName);
    std::error_code existsError;
    if (file.InArchive() ? !file.MemberFound : !std::filesystem::is_regular_file(file.Path, existsError))
      return {{}, {}, repair + input.FileName + " is not in the artwork (" + file.DisplayName() + ")"};
    // Each input is read once: the bytes checked are the bytes composed.
    folder.Read(input.FileName, input.Hash, onMismatch);
    if (!mismatch.empty()) return {{}, {}, repair + OneLineMessage(mismatch)};
  }
  if (archive) {
    if (DerivedFolder.empty())
      throw Exception(std::string("No folder for the repaired pictures of an archive.") + kMessageBreak +
                      archive->Path());
    std::filesystem::create_directories(result.Folder, ec);
    if (ec) throw Exception("Folder cannot be created." + std::string(kMessageBreak) + result.Folder);
  }

  if (!folder.Exists("image1.png")) {
    auto a = folder.Load("Background2.png");
    PngMultiply(*a, *folder.LoadLayer("Subtract.png", *a, false));
    PngAddWeighted(*a, *folder.LoadLayer("Overlay.png", *a, true));
    PngBlendOver(*a, *folder.LoadLayer("Frame2.png", *a, true));
    PngFlatten(*a, kWhite);
    folder.Save(*a, "image1.png");
  }

  if (!folder.Exists("image2.png")) {
    auto a = folder.Load("Background2.png");
    PngClearRgb(*a);
    PngAddWeighted(*a, *folder.LoadLayer("Overlay.png", *a, true));
    folder.Save(*a, "image2.png");
  }

  if (!folder.Exists("image3.png")) {
    auto a = folder.Load("Background2.png");
    PngMultiply(*a, *folder.LoadLayer("Subtract.png", *a, false));
    PngAddWeighted(*a, *folder.LoadLayer("Overlay.png", *a, true));
    if (recipe->Image3Bordered) {
      a = PngAddBorder(std::move(a), kImage3Border, 0, kImage3Border, 0);
      if (!LoadImageMagick()) throw Exception("ImageMagick initialization failed");
      TMagickWand wand;
      wand.OnLog = OnLog;
      folder.ReadInto(wand, recipe->Image3Frame);
      wand.ScaleImage(a->Width(), a->Height());
      const auto frame = wand.CreatePngImage();
      CheckLayer(*frame, *a, true, folder.Path(recipe->Image3Frame));
      PngBlendOver(*a, *frame);
    } else {
      PngBlendOver(*a, *folder.LoadLayer(recipe->Image3Frame, *a, true));
    }
    PngFlatten(*a, kWhite);
    folder.Save(*a, "image3.png");
  }
  return result;
}

}  // namespace brisolt
