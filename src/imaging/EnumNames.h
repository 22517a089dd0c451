// Names of the imaging enumerations, as the wrapper's log lines and messages
// show them: the ImageMagick 7 enumerator name without its type suffix
// ("sRGB" for sRGBColorspace); exception severities keep their full name
// ("FileOpenWarning"). A value outside its table raises Exception with the
// table's message ("FilterType error", ...).
#pragma once

#include <cstddef>
#include <string>

#include "imaging/MagickTypes.h"

namespace brisolt {

std::string ImageTypeToStr(TImageType Value);                  // 0..11, else "ImageType error"
std::string ColorspaceTypeToStr(TColorspaceType Value);        // 0..37, else "ColorspaceType error"
std::string DitherMethodToStr(TDitherMethod Value);            // 0..3, else "DitherMethod error"
std::string FilterTypeToStr(TFilterType Value);                // 0..31, else "FilterType error"
std::string CompositeOperatorToStr(TCompositeOperator Value);  // 0..79, else "CompositeOperator error"
// 0 and the 66 codes of 22 categories at 300/400/700; else "ExceptionType error".
std::string ExceptionTypeToStr(TExceptionType Value);

// JPEG sampling factors as one text: each factor in shortest general notation
// (up to 15 significant digits, "." as decimal separator), separated by blanks.
std::string SamplingFactorsToStr(const double* Factors, size_t Count);

}  // namespace brisolt
