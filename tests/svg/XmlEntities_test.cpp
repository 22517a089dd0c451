// The prolog reader and the expansion of internal entities: where references
// expand, what stays literal, and the limits that stop hostile documents.
#include "svg/XmlEntities.h"

#include <gtest/gtest.h>

#include <string>

#include "common/Error.h"
#include "svg/SvgDocument.h"

namespace brisolt {
namespace {

// Puts the internal subset inside a document type declaration between the XML declaration and the
// body. Expanded output keeps the two newlines but replaces the bracketed subset with just the
// name.
std::string Doc(const std::string& Subset, const std::string& Body) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [" + Subset + "]>\n" + Body;
}

// ScanXmlProlog reports whether a root start tag follows the prolog and sets RootName. A '>' or
// ']' inside quoted literals, comments or processing instructions must not end the subset. An
// unterminated literal, a second document type, text before the root, and empty input all fail. A
// prefixed root name is kept whole.
TEST(ScanXmlProlog, SkipsTheInternalSubsetByParsingIt) {
  struct TCase {
    std::string Text;
    bool Found;
    std::string Root;
  };
  const TCase cases[] = {
      {"<svg/>", true, "svg"},
      {"\xEF\xBB\xBF <?xml version=\"1.0\"?><!-- c --><svg:svg/>", true, "svg:svg"},
      {"<!DOCTYPE svg [<!ENTITY a \"x>y\">]><svg/>", true, "svg"},
      {"<!DOCTYPE svg [<!ENTITY a 'a]b'><!-- ] > --><?pi ]>?>]><svg/>", true, "svg"},
      {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x>\"><svg/>", true, "svg"},
      {"<!DOCTYPE svg [<!ENTITY a \"unterminated>]><svg/>", false, ""},
      {"<!DOCTYPE svg><!DOCTYPE svg><svg/>", false, ""},
      {"<!-- unterminated", false, ""},
      {"text<svg/>", false, ""},
      {"", false, ""},
  };
  for (const TCase& c : cases) {
    TXmlProlog prolog;
    EXPECT_EQ(ScanXmlProlog(c.Text, prolog), c.Found) << c.Text;
    // RootName is checked only when a root was found.
    if (c.Found) {
      EXPECT_EQ(prolog.RootName, c.Root) << c.Text;
    }
  }
}

// Without a document type, the text is returned unchanged, bare '&' included. With one, the subset
// is removed but the name and external identifier stay. References that cannot be expanded, and a
// bare '&', are written escaped as "&amp;" so they stay literal. Character references in an entity
// value are resolved when it is declared, so in content they can form markup, while in attributes
// quotes and '<' are escaped. Declarations after a parameter reference are ignored, so b stays
// undeclared.
TEST(ExpandXmlEntities, ReferencesExpandWhereXmlExpandsThem) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Expanded;
  };
  const TCase cases[] = {
      {"NoDoctypeUnchanged", "<svg a=\"&x;\">&x; & b</svg>", "<svg a=\"&x;\">&x; & b</svg>"},
      {"Attribute", Doc("<!ENTITY ns \"http://www.w3.org/2000/svg\">", "<svg xmlns=\"&ns;\"/>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"ExternalIdKept", "<!DOCTYPE svg PUBLIC \"p\" \"s\" [ <!ENTITY a 'A'> ]><svg>&a;</svg>",
       "<!DOCTYPE svg PUBLIC \"p\" \"s\"><svg>A</svg>"},
      {"NestedAndDeclaredLater", Doc("<!ENTITY a \"[&b;&b;]\"><!ENTITY b 'bb'>", "<svg>&a;</svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg>[bbbb]</svg>"},
      {"FirstDeclarationWins", Doc("<!ENTITY a \"1\"><!ENTITY a \"2\">", "<svg>&a;</svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg>1</svg>"},
      {"MarkupInContent", Doc("<!ENTITY seg \"<title>0.1.2</title>\">", "<svg><path>&seg;</path></svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg><path><title>0.1.2</title></path></svg>"},
      {"CharacterReferenceBringsMarkup", Doc("<!ENTITY lt2 \"&#60;g/&#62;\">", "<svg>&lt2;</svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg><g/></svg>"},
      {"QuotesAndLessThanInAttributeAreData", Doc("<!ENTITY q '\"a\"&lt;&#60;'>", "<svg id=\"&q;\"/>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg id=\"&quot;a&quot;&lt;&lt;\"/>"},
      {"PredefinedAndCharacterReferencesStay", Doc("<!ENTITY a 'x'>", "<svg t=\"&amp;&#65;\">&lt;&#x42;&a;</svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg t=\"&amp;&#65;\">&lt;&#x42;x</svg>"},
      {"CommentsCdataAndPisUntouched",
       Doc("<!ENTITY a 'x'>", "<svg><!-- &a; --><![CDATA[&a;]]><?pi &a;?><t>&a;</t></svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg><!-- &a; --><![CDATA[&a;]]><?pi &a;?><t>x</t></svg>"},
      {"UndeclaredAndExternalStayLiteral",
       Doc("<!ENTITY ext SYSTEM \"file:///etc/passwd\"><!ENTITY % pe SYSTEM \"file:///etc/passwd\">",
           "<svg id=\"&ext;\">&ext;&none;&pe; & x</svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg id=\"&amp;ext;\">&amp;ext;&amp;none;&amp;pe; &amp; x</svg>"},
      {"DeclarationsAfterParameterReferenceIgnored",
       Doc("<!ENTITY a 'A'><!ENTITY % pe SYSTEM \"x.dtd\">%pe;<!ENTITY b 'B'>", "<svg>&a;&b;</svg>"),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg>A&amp;b;</svg>"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ExpandXmlEntities(c.Text), c.Expanded) << c.Name;
}

// The message of the failure, or "" when the text expands.
std::string Failure(const std::string& Text) {
  try {
    ExpandXmlEntities(Text);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Here l9 expands to 10^9 references to l0 of 3 bytes each. The count limit of 1048576 is reached
// long before the 64 MiB size limit, which would need about 22 million expansions of l0.
TEST(ExpandXmlEntities, HostileDocumentsStopAtABoundWithTheReason) {
  std::string laughs = "<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  // The same with a kilobyte of text at the bottom: the size limit stops it.
  std::string wide = laughs;
  // With a 1024-byte bottom value, 64 MiB is reached after 65536 expansions of l0, or about 72800
  // references counted in all, so the size limit stops it before the count limit.
  wide.replace(wide.find("\"lol\""), 5, "\"" + std::string(1024, 'w') + "\"");
  std::string quiet = "<!ENTITY q0 \"\">";  // grows work, not text
  // q30 doubles at each level, giving 2^30 references and no text; the count limit of 2^20 stops
  // it.
  for (int i = 1; i <= 30; ++i)
    quiet +=
        "<!ENTITY q" + std::to_string(i) + " \"&q" + std::to_string(i - 1) + ";&q" + std::to_string(i - 1) + ";\">";
  std::string chain = "<!ENTITY c0 \"end\">";
  // c40 is at depth 1 and c39 at depth 2, so depth 33 is reached at c8, the entity named in the
  // expected message.
  for (int i = 1; i <= 40; ++i) chain += "<!ENTITY c" + std::to_string(i) + " \"&c" + std::to_string(i - 1) + ";\">";

  struct TCase {
    const char* Name;
    std::string Text;
    std::string Message;
  };
  const TCase cases[] = {
      {"SelfReference", Doc("<!ENTITY a \"x&a;\">", "<svg>&a;</svg>"), "entity \"a\" refers to itself"},
      {"LoopThroughOthers", Doc("<!ENTITY a \"&b;\"><!ENTITY b \"&c;\"><!ENTITY c \"&a;\">", "<svg t='&a;'/>"),
       "entity \"a\" refers to itself"},
      {"BillionLaughs", Doc(laughs, "<svg>&l9;</svg>"), "the document uses more than 1048576 entity references"},
      {"WideLaughs", Doc(wide, "<svg>&l9;</svg>"), "entity expansion makes the document larger than 64 MiB"},
      {"WideLaughsInAttribute", Doc(wide, "<svg a=\"&l9;\"/>"),
       "entity expansion makes the document larger than 64 MiB"},
      {"EmptyButExponential", Doc(quiet, "<svg>&q30;</svg>"), "the document uses more than 1048576 entity references"},
      {"DeepChain", Doc(chain, "<svg>&c40;</svg>"), "entity \"c8\" is nested more than 32 levels deep"},
  };
  // Each message names the bound that stopped the expansion, which is what
  // keeps the work small: references counted, bytes counted, depth counted.
  for (const TCase& c : cases) EXPECT_EQ(Failure(c.Text), c.Message) << c.Name;
}

// Entity failures carry the same load header as parse failures, and no line prefix.
TEST(LoadSvg, EntityFailuresSayWhy) {
  try {
    ParseSvg(Doc("<!ENTITY a \"&a;\">", "<svg><title>&a;</title></svg>"));
    ADD_FAILURE() << "loaded a looping entity";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "XML load failed\r\n\r\nentity \"a\" refers to itself");
  }
}

// Entities expand in attribute values and in titles before the tree is built, so ListSegments sees
// the joined titles. The saved text has no whitespace outside the root, the document type has no
// subset, the first path is removed, and the kept path's fill is rewritten.
TEST(LoadSvg, InternalEntitiesReachTheTreeAndTheSavedText) {
  auto document =
      ParseSvg(Doc("<!ENTITY ns \"http://www.w3.org/2000/svg\"><!ENTITY st0 \"fill:#ffffff\">"
                   "<!ENTITY t \"0.1.\">",
                   "<svg xmlns=\"&ns;\"><path style=\"&st0;\"><title>&t;1</title></path>"
                   "<path style=\"&st0;\"><title>&t;2</title></path></svg>"));
  EXPECT_EQ(ListSegments(*document), (std::vector<std::string>{"0.1.1", "0.1.2"}));
  IsolateSegment(*document, "gnw_x", "0.1.2");
  EXPECT_EQ(SaveSvgToString(*document),
            "<?xml version=\"1.0\"?><!DOCTYPE svg><svg xmlns=\"http://www.w3.org/2000/svg\">"
            "<path style=\"fill:#000000\"><title>0.1.2</title></path></svg>");
}

}  // namespace
}  // namespace brisolt
