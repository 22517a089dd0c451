// Loading and saving SVG documents: failures, limits, faithful round trips and
// no fetching of anything a document type declaration names.
#include "svg/SvgDocument.h"

#include "TestSupport.h"
#include "common/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace brisolt {
namespace {

using test::TempDir;
using test::WriteFile;

// Copies the file's bytes unchanged, so the comparisons below are byte for byte, with no
// line-ending or encoding conversion.
std::string ReadText(const std::string& Path) {
  const auto Bytes = test::ReadFile(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

// Builds Depth opening tags followed by Depth closing tags. For example, Depth 2 gives
// "<g><g></g></g>". Each opening tag is 3 bytes, so offset 3 * Depth is the innermost point, where
// the tests insert content.
std::string Nested(int Depth) {
  std::string Text;
  for (int I = 0; I < Depth; ++I) Text += "<g>";
  for (int I = 0; I < Depth; ++I) Text += "</g>";
  return Text;
}

// An XML file of exactly Size bytes: a root element padded with a comment.
std::string PaddedDocument(std::size_t Size) {
  // Head and Tail are 9 bytes each, so Size must be at least 18; for example, Size 20 gives
  // "<svg><!--xx--></svg>". The TooLarge case and AtTheLimits rely on the result being exactly
  // Size bytes.
  const std::string Head = "<svg><!--", Tail = "--></svg>";
  return Head + std::string(Size - Head.size() - Tail.size(), 'x') + Tail;
}

// The failure names the file and says why.
void ExpectLoadFails(const std::string& Path, const std::string& Reason) {
  // The message must match exactly: the header, a CRLF blank line, the path, another CRLF blank
  // line, then the reason. If LoadSvg returns, ADD_FAILURE records a failure that does not stop
  // the test.
  try {
    LoadSvg(Path);
    ADD_FAILURE() << "loaded " << Path;
  } catch (const Exception& Error) {
    EXPECT_EQ(std::string(Error.what()), "XML load failed\r\n\r\n" + Path + "\r\n\r\n" + Reason);
  }
}

// MakeFile receives the case's own temporary folder, so cases never share files. Reason is only
// the last part of the expected message.
struct TLoadFailure {
  const char* Name;
  std::function<std::string(const TempDir&)> MakeFile;  // returns the path to load
  std::string Reason;
};

// gtest finds this through the argument's namespace and prints the case's name instead of dumping
// its fields, some of which hold binary bytes.
void PrintTo(const TLoadFailure& Case, std::ostream* Out) { *Out << Case.Name; }

class LoadSvgFails : public testing::TestWithParam<TLoadFailure> {};

// A fresh TempDir exists for each case and lives until the expectation has been checked.
TEST_P(LoadSvgFails, WithXmlLoadFailed) {
  TempDir Dir;
  ExpectLoadFails(GetParam().MakeFile(Dir), GetParam().Reason);
}

// Text is captured by value, so the lambda stays usable after the case list is built. Every case
// writes a.svg in its own folder.
std::function<std::string(const TempDir&)> FileWith(std::string Text) {
  return [Text](const TempDir& Dir) {
    WriteFile(Dir.file("a.svg"), Text);
    return Dir.file("a.svg");
  };
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadSvgFails,
    testing::Values(
        TLoadFailure{"Missing", [](const TempDir& Dir) { return Dir.file("none.svg"); }, "No such file or directory"},
        TLoadFailure{"Folder", [](const TempDir& Dir) { return Dir.folder(); }, "not a file"},
        TLoadFailure{"Empty", FileWith(""), "line 1: No document element found"},
        TLoadFailure{"PlainText", FileWith("segments 0.1.1 0.1.2\n"), "line 2: No document element found"},
        TLoadFailure{"Binary", FileWith(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
                     "line 3: No document element found"},
        TLoadFailure{"Unclosed", FileWith("<svg>\n<g>\n<path/>\n</svg>"), "line 4: Start-end tags mismatch"},
        TLoadFailure{"Truncated", FileWith("<svg>\n<path d=\"M 0 0"), "line 2: Error parsing element attribute"},
        TLoadFailure{"TwoRoots", FileWith("<svg/><svg/>"), "more than one root element"},
        TLoadFailure{"TooLarge", FileWith(PaddedDocument(kSvgMaxFileSize + 1)),
                     "larger than " + std::to_string(kSvgMaxFileSize) + " bytes"},
        TLoadFailure{"TooDeep", FileWith(Nested(kSvgMaxDepth + 1)),
                     "nested deeper than " + std::to_string(kSvgMaxDepth) + " levels"},
        TLoadFailure{"TextTooDeep", FileWith(Nested(kSvgMaxDepth - 1).insert(3 * (kSvgMaxDepth - 1), "<p>x</p>")),
                     "nested deeper than " + std::to_string(kSvgMaxDepth) + " levels"},
        TLoadFailure{"FarTooDeep", FileWith(Nested(1000000)),
                     "nested deeper than " + std::to_string(kSvgMaxDepth) + " levels"},
        // A fault after an entity that spans lines: the line is the file's.
        TLoadFailure{"FaultAfterEntities", FileWith("<!DOCTYPE svg [\n<!ENTITY a \"x\">\n]>\n<svg>&a;\n<g></svg>"),
                     "line 5: Start-end tags mismatch"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A file of exactly kSvgMaxFileSize bytes loads; the TooLarge case shows that one byte more fails.
TEST(LoadSvg, AtTheLimits) {
  TempDir Dir;
  WriteFile(Dir.file("large.svg"), PaddedDocument(kSvgMaxFileSize));
  EXPECT_NO_THROW(LoadSvg(Dir.file("large.svg")));

  // The deepest document accepted is still isolated and saved whole: the
  // title's text is at the deepest level.
  const int Groups = kSvgMaxDepth - 2;
  // Groups is kSvgMaxDepth - 2, so the title sits at depth kSvgMaxDepth - 1 and its text at
  // kSvgMaxDepth. A text node therefore counts as a level, which TextTooDeep also shows by failing
  // one level deeper.
  std::string Deep = Nested(Groups);
  Deep.insert(3 * Groups, "<title>1</title>");
  WriteFile(Dir.file("deep.svg"), Deep);
  auto Document = LoadSvg(Dir.file("deep.svg"));
  EXPECT_EQ(ListSegments(*Document), std::vector<std::string>{"1"});
  // No title reads "2", so the group holding title "1" is removed as a whole.
  IsolateSegment(*Document, "gnw_x", "2");  // the innermost group goes
  std::string Expected = Nested(Groups - 1);
  // Its parent is now empty and is written self-closed. For example, with Groups 3, the expected
  // text is Nested(2) "<g><g></g></g>" with the 7 bytes at offset 3 replaced, giving
  // "<g><g/></g>".
  Expected.replace(3 * (Groups - 2), 7, "<g/>");
  EXPECT_EQ(SaveSvgToString(*Document), Expected);

  std::string OneDeeper = Nested(Groups + 1);
  OneDeeper.insert(3 * (Groups + 1), "<title>1</title>");
  // The same document one group deeper puts the title's text at kSvgMaxDepth + 1 and is rejected
  // when parsed from a string too.
  EXPECT_THROW(ParseSvg(OneDeeper), Exception);
}

// The optional second argument takes the place of the path in the message.
TEST(ParseSvg, NamesWhatItParsesWhenTold) {
  try {
    ParseSvg("<svg>\n<g>\n</svg>", "art.zip: screen.svg");
    ADD_FAILURE() << "parsed";
  } catch (const Exception& Error) {
    EXPECT_EQ(std::string(Error.what()),
              "XML load failed\r\n\r\nart.zip: screen.svg\r\n\r\nline 3: Start-end tags mismatch");
  }
  try {
    // Without a name, the message has only the header, one blank line and the reason.
    ParseSvg("<svg/><svg/>");
    ADD_FAILURE() << "parsed";
  } catch (const Exception& Error) {
    EXPECT_EQ(std::string(Error.what()), "XML load failed\r\n\r\nmore than one root element");
  }
}

TEST(ParseSvg, SameRulesAsTheFile) {
  EXPECT_THROW(ParseSvg("not xml"), Exception);
  EXPECT_THROW(ParseSvg(Nested(kSvgMaxDepth + 1)), Exception);
  EXPECT_EQ(ListSegments(*ParseSvg("<svg><title>t</title></svg>")), std::vector<std::string>{"t"});
}

// An artwork file as an editor writes it: declaration, document type,
// comments, processing instruction, prefixed names, escaped characters,
// white space between elements. (White space between the nodes outside the
// root element means nothing in XML and is not kept; the escapes are those
// the document writes, so the text comes back byte for byte.)
const std::string kArtwork =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"
    "<!-- Created with Inkscape -->"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
    "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">"
    "<?xml-stylesheet href=\"a.css\" type=\"text/css\"?>"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "width=\"480\" height=\"320\" viewBox=\"0 0 480 320\">\n"
    "  <metadata id=\"m\">a &amp; b &lt;c&gt; \"d\" \xc3\xa9</metadata>\n"
    "  <g id=\"layer1\" inkscape:label=\"Layer 1\" inkscape:groupmode=\"layer\">\n"
    "    <path id=\"p1\" style=\"fill:#ffffff;fill-opacity:0.5\" d=\"M 0,0 H 10\">"
    "<title>0.1.1</title></path>\n"
    "    <!-- second segment -->\n"
    "    <path id=\"p2\" d=\"M 1,1 H 11\" title=\"&lt;&amp;>\"><title>0.1.2</title></path>\n"
    "    <ellipse id=\"e3\" cx=\"5\" cy=\"5\" rx=\"2\" ry=\"3\"><title>0.1.3</title></ellipse>\n"
    "  </g>\n"
    "</svg>";

// Only the p1 and e3 elements are erased from the expected text; the indentation, newlines and
// comment around them stay, so isolation must leave all surrounding nodes in place.
TEST(SaveSvg, IsolatedDocumentKeepsEverythingElse) {
  TempDir Dir;
  WriteFile(Dir.file("screen.svg"), kArtwork);
  auto Document = LoadSvg(Dir.file("screen.svg"));
  IsolateSegment(*Document, "gnw_x", "0.1.2");
  SaveSvg(*Document, Dir.file("out.svg"));

  std::string Expected = kArtwork;
  const std::size_t P1 = Expected.find("<path id=\"p1\"");
  // 7 is the length of "</path>", so the erase runs from the element's start through its closing
  // tag; 10 below is the length of "</ellipse>".
  Expected.erase(P1, Expected.find("</path>", P1) + 7 - P1);
  const std::size_t E3 = Expected.find("<ellipse");
  Expected.erase(E3, Expected.find("</ellipse>") + 10 - E3);
  EXPECT_EQ(ReadText(Dir.file("out.svg")), Expected);
  // Saving to a file and saving to a string must give identical text.
  EXPECT_EQ(SaveSvgToString(*Document), Expected);

  // Read back, it is the same document again.
  auto Again = LoadSvg(Dir.file("out.svg"));
  EXPECT_EQ(SaveSvgToString(*Again), Expected);
  EXPECT_EQ(ListSegments(*Again), std::vector<std::string>{"0.1.2"});
  // The escaped attribute and metadata text come back unescaped in the tree after a save and
  // reload.
  const pugi::xml_node Path = Again->Xml().child("svg").child("g").child("path");
  EXPECT_STREQ(Path.attribute("title").value(), "<&>");
  EXPECT_STREQ(Again->Xml().child("svg").child("metadata").child_value(), "a & b <c> \"d\" \xc3\xa9");
}

// With no change, the saved text equals kArtwork exactly, including declaration, document type,
// comments and processing instruction.
TEST(SaveSvg, UntouchedDocumentSavesAsRead) {
  auto Document = ParseSvg(kArtwork);
  EXPECT_EQ(SaveSvgToString(*Document), kArtwork);
}

// The old 10000-byte content must not survive past the new 6 bytes. A count of one entry
// afterwards means no temporary or backup file is left beside the target.
TEST(SaveSvg, ReplacesAnExistingFileWhole) {
  TempDir Dir;
  const std::string Target = Dir.file("temp.svg");
  WriteFile(Target, std::string(10000, 'z'));
  SaveSvg(*ParseSvg("<svg/>"), Target);
  EXPECT_EQ(ReadText(Target), "<svg/>");
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.path()), {}), 1);
}

// The target's parent folder does not exist. The message has the save header and the path but no
// reason, and the folder stays empty: nothing is created, not even the missing folder.
TEST(SaveSvg, FailureNamesTheFileAndLeavesNothing) {
  TempDir Dir;
  const std::string Target = Dir.file("missing/temp.svg");
  try {
    SaveSvg(*ParseSvg("<svg/>"), Target);
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const Exception& Error) {
    EXPECT_EQ(std::string(Error.what()), "XML save failed\r\n\r\n" + Target);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.path()), {}), 0);
}

// Internal entities are expanded; nothing named by a document type
// declaration is ever read: references to external entities stay literal.
TEST(LoadSvg, ExpandsInternalEntitiesButNeverFetchesExternalOnes) {
  // Both the general and the parameter external entity point at a real file, so any read of it
  // would show up in the tree or the saved text.
  TempDir Dir;
  WriteFile(Dir.file("secret.txt"), "SECRET-CONTENT");
  const std::string Text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE svg [\n"
      "  <!ENTITY ext SYSTEM \"file://" +
      Dir.file("secret.txt") +
      "\">\n"
      "  <!ENTITY % dtd SYSTEM \"file://" +
      Dir.file("secret.txt") +
      "\">\n"
      "  <!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
      "]>\n"
      "<svg><path id=\"&ext;\"><title>&ext;</title></path><path><title>&b;</title></path></svg>";
  WriteFile(Dir.file("entities.svg"), Text);
  auto Document = LoadSvg(Dir.file("entities.svg"));
  // Entity b is ten references to a, whose value is 10 bytes, giving 100 bytes of 'a'.
  const std::string Hundred(100, 'a');
  // The undeclared-as-internal reference stays as literal text in both the title and the id
  // attribute.
  EXPECT_EQ(ListSegments(*Document), (std::vector<std::string>{"&ext;", Hundred}));
  EXPECT_STREQ(Document->Xml().child("svg").child("path").attribute("id").value(), "&ext;");

  SaveSvg(*Document, Dir.file("out.svg"));
  const std::string Saved = ReadText(Dir.file("out.svg"));
  EXPECT_EQ(Saved.find("SECRET-CONTENT"), std::string::npos);
  // The internal subset is dropped on save, because its entities have already been expanded into
  // the tree.
  EXPECT_EQ(Saved.find("<!ENTITY"), std::string::npos);
  EXPECT_NE(Saved.find("<title>" + Hundred + "</title>"), std::string::npos);
  // What is written back can no longer be read as a reference by anyone.
  EXPECT_NE(Saved.find("<title>&amp;ext;</title>"), std::string::npos);
  // Reloading gives the same titles, because the escaped text reads back as the literal "&ext;".
  EXPECT_EQ(ListSegments(*LoadSvg(Dir.file("out.svg"))), (std::vector<std::string>{"&ext;", Hundred}));
  // The titles as read isolate their elements.
  IsolateSegment(*Document, "gnw_x", Hundred);
  // The expanded 100-byte title matches a segment name given in expanded form.
  EXPECT_EQ(ListSegments(*Document), std::vector<std::string>{Hundred});
}

// The document declares ISO-8859-1; the single non-ASCII byte is held as its two-byte UTF-8 form.
// The declaration is rewritten to UTF-8, so reloading decodes the same text.
TEST(LoadSvg, OtherEncodingsAreHeldAndSavedAsUtf8) {
  TempDir Dir;
  WriteFile(Dir.file("latin1.svg"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg><title>caf\xe9</title></svg>");
  auto Document = LoadSvg(Dir.file("latin1.svg"));
  EXPECT_EQ(ListSegments(*Document), std::vector<std::string>{"caf\xc3\xa9"});
  SaveSvg(*Document, Dir.file("out.svg"));
  EXPECT_EQ(ReadText(Dir.file("out.svg")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg><title>caf\xc3\xa9</title></svg>");
  EXPECT_EQ(ListSegments(*LoadSvg(Dir.file("out.svg"))), std::vector<std::string>{"caf\xc3\xa9"});
}

}  // namespace
}  // namespace brisolt
