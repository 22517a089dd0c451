// libpng reports errors by longjmp. The functions that call into libpng under
// a setjmp hold only trivially destructible locals, so a jump never skips a
// destructor.
#include "imaging/PngRows.h"

#include <png.h>

#include <csetjmp>

#include "common/Error.h"
#include "common/PngIo.h"

namespace brisolt {

// Owns libpng's read and info structs and the in-memory source they read from. The destructor
// frees both, and passes the info struct only once it has been created.
struct TPngRows::TState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPngIo Io;
  ~TState() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

namespace {

using TState = TPngRows::TState;

// Reads the header; false on a libpng error (State->Io.Error says which).
bool ReadInfo(TState* State, png_uint_32* Width, png_uint_32* Height, int* Depth, int* ColourType,
              int* Interlace, bool* Transparent) {
  // A libpng error longjmps back here, so setjmp returns non-zero and the header read reports
  // false instead of unwinding. The jump buffer must be set in the frame that makes the libpng
  // call, which is why each call has its own small wrapper.
  if (setjmp(png_jmpbuf(State->Png))) return false;
  // Side chunks shape no pixel: none is kept, none is inflated.
  png_set_keep_unknown_chunks(State->Png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  // Four chunk names, each ending in its terminator, to match the count of 4 passed below. libpng
  // never keeps these, so their data is not inflated.
  static const png_byte kSideChunks[] = "zTXt\0iTXt\0tEXt\0iCCP\0";
  png_set_keep_unknown_chunks(State->Png, PNG_HANDLE_CHUNK_NEVER, kSideChunks, 4);
  // Caps what libpng may allocate for any one chunk at 8 MB, so a chunk that claims more becomes a
  // read error instead of an allocation.
  png_set_chunk_malloc_max(State->Png, 8u * 1024u * 1024u);
  png_read_info(State->Png, State->Info);
  *Width = png_get_image_width(State->Png, State->Info);
  *Height = png_get_image_height(State->Png, State->Info);
  *Depth = png_get_bit_depth(State->Png, State->Info);
  *ColourType = png_get_color_type(State->Png, State->Info);
  *Interlace = png_get_interlace_type(State->Png, State->Info);
  *Transparent = png_get_valid(State->Png, State->Info, PNG_INFO_tRNS) != 0;
  return true;
}

// Decodes one row into Row, which must hold Width × 3 bytes; false when libpng raises an error for
// that row.
bool ReadRow(TState* State, png_bytep Row) {
  if (setjmp(png_jmpbuf(State->Png))) return false;
  png_read_row(State->Png, Row, nullptr);
  return true;
}

bool ReadEnd(TState* State) {
  if (setjmp(png_jmpbuf(State->Png))) return false;
  png_read_end(State->Png, nullptr);
  return true;
}

}  // namespace

// Defined here, where TState is complete, so the unique_ptr member can destroy it.
TPngRows::~TPngRows() = default;

std::unique_ptr<TPngRows> OpenPngRows(const uint8_t* Data, size_t Size, std::string& WhyNot) {
  if (Size < 8 || png_sig_cmp(Data, 0, 8) != 0) {
    WhyNot = "the picture is no PNG";
    return nullptr;
  }
  // The constructor is private and reachable only through the friend declaration, so make_unique
  // cannot be used here.
  std::unique_ptr<TPngRows> rows(new TPngRows());
  rows->FState = std::make_unique<TState>();
  TState* state = rows->FState.get();
  state->Io.Data = Data;
  state->Io.Size = Size;
  state->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state->Io, OnPngError, OnPngWarning);
  // Failing to create libpng's structs throws. A picture of another form returns null with WhyNot
  // set.
  if (!state->Png) throw Exception("png_create_read_struct failed");
  state->Info = png_create_info_struct(state->Png);
  if (!state->Info) throw Exception("png_create_info_struct failed");
  png_set_read_fn(state->Png, &state->Io, OnPngRead);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  bool transparent = false;
  if (!ReadInfo(state, &width, &height, &depth, &colourType, &interlace, &transparent)) {
    WhyNot = std::string("the PNG header cannot be read (") + state->Io.Error + ")";
    return nullptr;
  }
  // In this form, with no transforms set, each row is exactly width × 3 bytes, the size FRow gets
  // below; a 640-pixel-wide picture gives 1920-byte rows.
  if (colourType != PNG_COLOR_TYPE_RGB || depth != 8) {
    WhyNot = "the PNG is not 8-bit RGB";
    return nullptr;
  }
  if (interlace != PNG_INTERLACE_NONE) {
    WhyNot = "the PNG is interlaced";
    return nullptr;
  }
  if (transparent) {
    WhyNot = "the PNG has a transparent colour";
    return nullptr;
  }
  rows->FWidth = width;
  rows->FHeight = height;
  rows->FRow.resize(static_cast<size_t>(width) * 3);
  return rows;
}

const uint8_t* TPngRows::NextRow() {
  // Ends after Height rows without calling libpng again, so the row count, not libpng, marks the
  // last row.
  if (FRowsRead >= FHeight || !ReadRow(FState.get(), FRow.data())) return nullptr;
  ++FRowsRead;
  return FRow.data();
}

std::string TPngRows::Error() const {
  if (FState->Io.Error[0]) return FState->Io.Error;
  // Empty text means no error while rows remain.
  return FRowsRead >= FHeight ? "every row has been read" : "";
}

// Rows not yet asked for are decoded into FRow and discarded, so that png_read_end can reach and
// read the end chunks.
bool TPngRows::Finish() {
  while (FRowsRead < FHeight)
    if (!NextRow()) return false;
  return ReadEnd(FState.get());
}

}  // namespace brisolt
