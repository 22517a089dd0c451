// The debug log of converting one screen of a demo game without the image
// cache, the options adjusted first: for tests that read which path a build
// took.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "conversion/Conversion.h"

namespace brisolt::test {

inline std::vector<std::string> DemoDebugLog(const std::string& Driver, int Screen,
                                             const std::function<void(TOptions&)>& Adjust) {
  const std::string demo = BRISOLT_DEMO_DIR;
  TempDir out;
  TConversionRequest request;
  LoadGame(demo + "/games.ini", Driver, request.Game);
  request.Screen = Screen;
  request.Options.PathInput = demo + "/input/";
  request.Options.PathOutput = out.folder();
  request.Options.UseCache = false;
  request.Options.LogDebug = true;
  Adjust(request.Options);
  TPreviewCanvas canvas;
  TLineCollector log;
  ConvertGame(request, canvas, log);
  return log.Lines;
}

}  // namespace brisolt::test
