/*
 * Checks the tables that turn the library's enum values and exception codes into names. The tests
 * cover the names at the first and last entries of each table, the message each table throws for
 * values outside it, and how many exception codes in a wide range get a name. A further test
 * covers how sampling factors are joined into text. Values are made by casting plain ints through
 * E, so codes the enums do not name can be passed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "common/Error.h"
#include "imaging/EnumNames.h"

namespace brisolt {
namespace {

// Casts any int, including ones outside the enumerators, which is how the out-of-range cases reach
// the tables.
template <class TEnum>
TEnum E(int Value) {
  return static_cast<TEnum>(Value);
}

TEST(EnumNames, NamesAtTheEdgesOfEachTable) {
  EXPECT_EQ(ImageTypeToStr(E<TImageType>(0)), "Undefined");
  EXPECT_EQ(ImageTypeToStr(TImageType::TrueColorAlphaType), "TrueColorAlpha");
  EXPECT_EQ(ImageTypeToStr(E<TImageType>(11)), "PaletteBilevelAlpha");
  EXPECT_EQ(ColorspaceTypeToStr(TColorspaceType::sRGBColorspace), "sRGB");
  EXPECT_EQ(ColorspaceTypeToStr(E<TColorspaceType>(23)), "sRGB");
  EXPECT_EQ(ColorspaceTypeToStr(E<TColorspaceType>(3)), "GRAY");
  EXPECT_EQ(ColorspaceTypeToStr(E<TColorspaceType>(21)), "RGB");
  EXPECT_EQ(ColorspaceTypeToStr(E<TColorspaceType>(37)), "ProPhoto");
  EXPECT_EQ(DitherMethodToStr(E<TDitherMethod>(1)), "No");
  EXPECT_EQ(DitherMethodToStr(E<TDitherMethod>(3)), "FloydSteinberg");
  EXPECT_EQ(FilterTypeToStr(E<TFilterType>(0)), "Undefined");
  EXPECT_EQ(FilterTypeToStr(E<TFilterType>(5)), "Hann");
  EXPECT_EQ(FilterTypeToStr(E<TFilterType>(31)), "CubicSpline");
  EXPECT_EQ(CompositeOperatorToStr(E<TCompositeOperator>(13)), "Copy");
  EXPECT_EQ(CompositeOperatorToStr(E<TCompositeOperator>(52)), "No");
  EXPECT_EQ(CompositeOperatorToStr(E<TCompositeOperator>(67)), "SrcOver");
  EXPECT_EQ(CompositeOperatorToStr(E<TCompositeOperator>(79)), "RMSE");
}

// Each call must throw an Exception whose text is its table's own message; returning any name
// counts as a failure. 12 and -1 fall on both sides of the image type table, and 301 and 353 sit
// next to named codes (300, 352), so gaps inside the exception range are refused too.
TEST(EnumNames, ValuesOutsideATableRaiseItsMessage) {
  struct Case {
    std::function<std::string()> Call;
    const char* Message;
  };
  const Case cases[] = {
      {[] { return ImageTypeToStr(E<TImageType>(12)); }, "ImageType error"},
      {[] { return ImageTypeToStr(E<TImageType>(-1)); }, "ImageType error"},
      {[] { return ColorspaceTypeToStr(E<TColorspaceType>(38)); }, "ColorspaceType error"},
      {[] { return DitherMethodToStr(E<TDitherMethod>(4)); }, "DitherMethod error"},
      {[] { return FilterTypeToStr(E<TFilterType>(32)); }, "FilterType error"},
      {[] { return CompositeOperatorToStr(E<TCompositeOperator>(80)); }, "CompositeOperator error"},
      {[] { return ExceptionTypeToStr(301); }, "ExceptionType error"},
      {[] { return ExceptionTypeToStr(800); }, "ExceptionType error"},
      {[] { return ExceptionTypeToStr(353); }, "ExceptionType error"},
  };
  for (const Case& c : cases) {
    try {
      const std::string name = c.Call();
      ADD_FAILURE() << "expected " << c.Message << ", got name " << name;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(EnumNames, ExceptionSeverities) {
  const std::pair<int, const char*> cases[] = {
      {0, "UndefinedException"}, {300, "ResourceLimitWarning"},
      {330, "FileOpenWarning"},  {352, "FilterWarning"},
      {399, "PolicyWarning"},    {435, "BlobError"},
      {499, "PolicyError"},      {720, "MissingDelegateFatalError"},
      {799, "PolicyFatalError"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(ExceptionTypeToStr(code), name) << code;
  // Every code from -10 to 999 is tried; a named code adds one, any other throws and the catch
  // swallows it.
  int named = 0;
  for (int code = -10; code < 1000; ++code) {
    try {
      ExceptionTypeToStr(code);
      ++named;
    } catch (const Exception&) {
    }
  }
  EXPECT_EQ(named, 67);  // 0 and 22 categories in three severities
}

TEST(EnumNames, SamplingFactors) {
  const double two[] = {2, 1};
  EXPECT_EQ(SamplingFactorsToStr(two, 2), "2 1");
  const double jpeg[] = {2, 2, 1, 1, 1, 1};
  EXPECT_EQ(SamplingFactorsToStr(jpeg, 6), "2 2 1 1 1 1");
  const double fractions[] = {1.5, 0.1, 123456789012345.0};
  EXPECT_EQ(SamplingFactorsToStr(fractions, 3), "1.5 0.1 123456789012345");
  EXPECT_EQ(SamplingFactorsToStr(nullptr, 0), "");
}

}  // namespace
}  // namespace brisolt
