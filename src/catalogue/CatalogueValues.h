// What the keys of the game catalogue allow, and the error for a value that
// lies outside it.
//
// The reader checks every value a game's definition uses against these rules
// when it loads the game, so that a mistyped number fails the game with a
// message naming the key instead of giving a wrong picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"

namespace brisolt {

// The headline of the error for a value that its key does not allow.
inline constexpr const char* kValueOutOfRange = "Catalogue value out of range.";

// A whole number from Min to Max; Allowed says so in words ("0, 1 or 2").
struct TIntegerRule {
  int32_t Min;
  int32_t Max;
  const char* Meaning;  // what the key holds ("drawing mode")
  const char* Allowed;
};

// The largest size, and the largest distance from the origin, of a rectangle
// in the artwork space.
inline constexpr int32_t kMaxArtworkPixels = 65535;
// The largest picture the crops work on: the view fitted into 640×480.
inline constexpr int32_t kStageWidth = 640;
inline constexpr int32_t kStageHeight = 480;
// Fuzz of gradient removal: a colour distance on the 16-bit scale.
inline constexpr int32_t kMaxFuzz = 65535;

inline constexpr TIntegerRule kDrawingModeRule{0, 2, "drawing mode", "0, 1 or 2"};
inline constexpr TIntegerRule kScreenCountRule{1, 2, "number of screens", "1 or 2"};
inline constexpr TIntegerRule kRotationRule{0, 1, "rotation", "0 or 1"};
inline constexpr TIntegerRule kPositionRule{-kMaxArtworkPixels, kMaxArtworkPixels, "rectangle position",
                                            "-65535 to 65535"};
inline constexpr TIntegerRule kSizeRule{0, kMaxArtworkPixels, "rectangle size", "0 to 65535"};
inline constexpr TIntegerRule kCropRule{-kStageWidth, kStageWidth, "crop", "-640 to 640"};

// The error for a value its key does not allow. Where names the section and
// the key with the value as written ("[gnw_x] 005=7"); Allowed says what the
// key takes.
Exception ValueOutOfRange(const std::string& Where, const std::string& Allowed);

// A colour text as the imaging library reads it: "#" with 3, 4, 6, 8, 9, 12 or
// 16 hexadecimal digits, a function such as "rgb(58, 60, 72)", or a name of
// letters and digits that starts with a letter ("black", "gray50").
bool IsColourText(std::string_view Text);

// The first item of a gradient-removal text that is not what its place in
// the group allows: the item ("item 2 \"#zz\"") and what is allowed.
struct TGradientProblem {
  std::string Item;  // empty when the text is good
  std::string Allowed;
};

// Checks that every group of three items is a colour, a colour and a fuzz
// (a whole number from 0 to 65535). One or two items left over at the end are
// ignored, as the gradient removal ignores them.
TGradientProblem GradientParamsProblem(std::string_view Params);

}  // namespace brisolt
