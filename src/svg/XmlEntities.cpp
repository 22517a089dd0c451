// Prolog scanning and internal entity expansion over the raw document text.
#include "svg/XmlEntities.h"

#include <map>

#include "common/Error.h"

namespace brisolt {
namespace {

using std::string_view;
constexpr size_t npos = string_view::npos;

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

bool IsNameStart(char C) {
  const auto U = static_cast<unsigned char>(C);
  return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || U == '_' || U == ':' || U >= 0x80;
}

bool IsNameChar(char C) {
  const auto U = static_cast<unsigned char>(C);
  return IsNameStart(C) || (U >= '0' && U <= '9') || U == '-' || U == '.';
}

size_t SkipBlanks(string_view Text, size_t Pos) {
  while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
  return Pos;
}

// The end of the name starting at Pos (Pos itself when there is none).
size_t NameEnd(string_view Text, size_t Pos) {
  if (Pos >= Text.size() || !IsNameStart(Text[Pos])) return Pos;
  ++Pos;
  while (Pos < Text.size() && IsNameChar(Text[Pos])) ++Pos;
  return Pos;
}

// Just after the first Terminator at or after Pos, or npos.
size_t After(string_view Text, size_t Pos, string_view Terminator) {
  const size_t At = Text.find(Terminator, Pos);
  return At == npos ? npos : At + Terminator.size();
}

// Just after the quoted literal whose opening quote is at Pos, or npos.
size_t AfterLiteral(string_view Text, size_t Pos) {
  const size_t Close = Text.find(Text[Pos], Pos + 1);
  return Close == npos ? npos : Close + 1;
}

// Just after the ">" that closes the markup declaration at Pos, skipping
// quoted literals; npos when it is not closed.
size_t AfterDeclaration(string_view Text, size_t Pos) {
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C == '>') return Pos + 1;
    if (C == '"' || C == '\'') {
      Pos = AfterLiteral(Text, Pos);
      if (Pos == npos) return npos;
    } else {
      ++Pos;
    }
  }
  return npos;
}

bool StartsAt(string_view Text, size_t Pos, string_view Prefix) { return Text.substr(Pos, Prefix.size()) == Prefix; }

// The document type declaration at Pos ("<!DOCTYPE"): fills its bounds.
bool ScanDoctype(string_view Text, size_t Pos, TXmlProlog& Prolog) {
  Prolog.DoctypeBegin = Pos;
  Pos += 9;
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C == '>') {
      Prolog.DoctypeEnd = Pos + 1;
      return true;
    }
    if (C == '"' || C == '\'') {
      Pos = AfterLiteral(Text, Pos);
      if (Pos == npos) return false;
    } else if (C == '[' && Prolog.SubsetOpen == npos) {
      Prolog.SubsetOpen = Pos++;
      // The internal subset: declarations with quoted literals, comments and
      // processing instructions, up to the "]" outside all of them.
      for (;;) {
        if (Pos >= Text.size()) return false;
        const char D = Text[Pos];
        if (D == ']') break;
        if (StartsAt(Text, Pos, "<!--")) {
          Pos = After(Text, Pos + 4, "-->");
        } else if (StartsAt(Text, Pos, "<?")) {
          Pos = After(Text, Pos + 2, "?>");
        } else if (D == '"' || D == '\'') {
          Pos = AfterLiteral(Text, Pos);
        } else {
          ++Pos;
        }
        if (Pos == npos) return false;
      }
      Prolog.SubsetClose = Pos++;
    } else {
      ++Pos;
    }
  }
  return false;
}

// One entity of the internal subset.
struct TEntity {
  bool External = false;
  std::string Text;  // replacement text of an internal entity
  bool Expanding = false;
};

using TEntities = std::map<std::string, TEntity, std::less<>>;

// Appends the replacement text of an entity value literal: character
// references to ASCII characters become those characters (so that "&#60;"
// can bring markup and "&#38;" a reference, as XML has it); everything else
// stays as written and is resolved where the entity is used.
void AppendEntityValue(string_view Value, std::string& Out) {
  size_t Pos = 0;
  while (Pos < Value.size()) {
    if (StartsAt(Value, Pos, "&#")) {
      const size_t Semicolon = Value.find(';', Pos);
      if (Semicolon != npos) {
        const string_view Digits = Value.substr(Pos + 2, Semicolon - Pos - 2);
        unsigned long Code = 0;
        bool Valid = !Digits.empty();
        const bool Hex = Valid && Digits[0] == 'x';
        const string_view Number = Hex ? Digits.substr(1) : Digits;
        Valid = Valid && !Number.empty() && Number.size() <= 8;
        for (char C : Number) {
          int Digit = -1;
          if (C >= '0' && C <= '9')
            Digit = C - '0';
          else if (Hex && C >= 'a' && C <= 'f')
            Digit = C - 'a' + 10;
          else if (Hex && C >= 'A' && C <= 'F')
            Digit = C - 'A' + 10;
          if (Digit < 0)
            Valid = false;
          else
            Code = Code * (Hex ? 16 : 10) + static_cast<unsigned long>(Digit);
        }
        if (Valid && Code > 0 && Code < 0x80) {
          Out += static_cast<char>(Code);
          Pos = Semicolon + 1;
          continue;
        }
      }
    }
    Out += Value[Pos++];
  }
}

// Reads the declarations of the internal subset. The first declaration of a
// name counts. After a parameter entity reference, whose text is never read,
// later declarations are ignored, as a non-validating XML reader does.
TEntities ReadEntities(string_view Subset) {
  TEntities Entities;
  bool Declaring = true;
  size_t Pos = 0;
  while (Pos < Subset.size()) {
    if (StartsAt(Subset, Pos, "<!--")) {
      Pos = After(Subset, Pos + 4, "-->");
    } else if (StartsAt(Subset, Pos, "<?")) {
      Pos = After(Subset, Pos + 2, "?>");
    } else if (StartsAt(Subset, Pos, "<!ENTITY") && Pos + 8 < Subset.size() && IsBlank(Subset[Pos + 8])) {
      const size_t End = AfterDeclaration(Subset, Pos);
      const string_view Declaration = Subset.substr(Pos + 8, End == npos ? npos : End - Pos - 9);
      Pos = End;
      size_t At = SkipBlanks(Declaration, 0);
      if (At < Declaration.size() && Declaration[At] == '%') continue;  // a parameter entity
      const size_t NameStop = NameEnd(Declaration, At);
      if (NameStop == At || !Declaring) continue;
      const std::string Name(Declaration.substr(At, NameStop - At));
      At = SkipBlanks(Declaration, NameStop);
      if (At >= Declaration.size() || Entities.count(Name) != 0) continue;
      TEntity Entity;
      if (Declaration[At] == '"' || Declaration[At] == '\'') {
        const size_t Close = Declaration.find(Declaration[At], At + 1);
        if (Close == npos) continue;
        AppendEntityValue(Declaration.substr(At + 1, Close - At - 1), Entity.Text);
      } else {
        Entity.External = true;  // SYSTEM or PUBLIC: never read
      }
      Entities.emplace(Name, std::move(Entity));
    } else if (StartsAt(Subset, Pos, "<!")) {
      Pos = AfterDeclaration(Subset, Pos);
    } else {
      if (Subset[Pos] == '%' && NameEnd(Subset, Pos + 1) > Pos + 1) Declaring = false;
      ++Pos;
    }
    if (Pos == npos) break;
  }
  return Entities;
}

bool IsPredefined(string_view Name) {
  return Name == "lt" || Name == "gt" || Name == "amp" || Name == "apos" || Name == "quot";
}

// Writes the document body with the entities expanded.
class TExpander {
 public:
  TExpander(TEntities& Entities, std::string& Out) : FEntities(Entities), FOut(Out) {}

  // Content: text, elements, comments, CDATA sections, processing instructions.
  void Content(string_view Text, int Depth) {
    size_t Pos = 0;
    while (Pos < Text.size()) {
      const char C = Text[Pos];
      if (C == '<') {
        Pos = Markup(Text, Pos, Depth);
      } else if (C == '&') {
        Pos = Reference(Text, Pos, Depth, /*InAttribute=*/false);
      } else {
        const size_t Next = Text.find_first_of("<&", Pos);
        Append(Text.substr(Pos, Next == npos ? npos : Next - Pos));
        Pos = Next == npos ? Text.size() : Next;
      }
    }
  }

 private:
  void Append(string_view Text) {
    if (Text.size() > kXmlMaxExpandedSize - FOut.size())
      throw Exception("entity expansion makes the document larger than " +
                      std::to_string(kXmlMaxExpandedSize / (1024 * 1024)) + " MiB");
    FOut.append(Text);
  }

  // Copies the markup at Pos (which holds "<") and returns the position after it.
  size_t Markup(string_view Text, size_t Pos, int Depth) {
    size_t End = npos;
    if (StartsAt(Text, Pos, "<!--")) {
      End = After(Text, Pos + 4, "-->");
    } else if (StartsAt(Text, Pos, "<![CDATA[")) {
      End = After(Text, Pos + 9, "]]>");
    } else if (StartsAt(Text, Pos, "<?")) {
      End = After(Text, Pos + 2, "?>");
    } else if (StartsAt(Text, Pos, "<!")) {
      End = AfterDeclaration(Text, Pos);
    } else {
      return Tag(Text, Pos, Depth);
    }
    if (End == npos) End = Text.size();
    Append(Text.substr(Pos, End - Pos));
    return End;
  }

  // A start or end tag: names copied, attribute values expanded.
  size_t Tag(string_view Text, size_t Pos, int Depth) {
    size_t Start = Pos;
    while (Pos < Text.size() && Text[Pos] != '>') {
      const char Quote = Text[Pos];
      if (Quote != '"' && Quote != '\'') {
        ++Pos;
        continue;
      }
      Append(Text.substr(Start, Pos + 1 - Start));
      const size_t Close = Text.find(Quote, Pos + 1);
      const size_t ValueEnd = Close == npos ? Text.size() : Close;
      Attribute(Text.substr(Pos + 1, ValueEnd - Pos - 1), Depth, /*Replacement=*/false);
      Start = ValueEnd;
      Pos = Close == npos ? Text.size() : Close + 1;
    }
    if (Pos < Text.size()) ++Pos;
    Append(Text.substr(Start, Pos - Start));
    return Pos;
  }

  // An attribute value, or the replacement text of an entity used in one:
  // replacement text is data there, so its quotes, "<" and lone "&" are
  // written as references.
  void Attribute(string_view Text, int Depth, bool Replacement) {
    size_t Pos = 0;
    while (Pos < Text.size()) {
      const char C = Text[Pos];
      if (C == '&') {
        Pos = Reference(Text, Pos, Depth, /*InAttribute=*/true);
        continue;
      }
      if (Replacement && (C == '"' || C == '\'' || C == '<')) {
        Append(C == '"' ? "&quot;" : C == '\'' ? "&apos;" : "&lt;");
        ++Pos;
        continue;
      }
      const size_t Next = Text.find_first_of(Replacement ? "&\"'<" : "&", Pos);
      Append(Text.substr(Pos, Next == npos ? npos : Next - Pos));
      Pos = Next == npos ? Text.size() : Next;
    }
  }

  // The reference at Pos (which holds "&"); returns the position after it.
  size_t Reference(string_view Text, size_t Pos, int Depth, bool InAttribute) {
    if (StartsAt(Text, Pos, "&#")) {
      const size_t Semicolon = Text.find(';', Pos);
      if (Semicolon != npos && Semicolon - Pos <= 12) {
        Append(Text.substr(Pos, Semicolon + 1 - Pos));
        return Semicolon + 1;
      }
    }
    const size_t NameStop = NameEnd(Text, Pos + 1);
    if (NameStop == Pos + 1 || NameStop >= Text.size() || Text[NameStop] != ';') {
      Append("&amp;");  // a lone "&" is a character
      return Pos + 1;
    }
    const string_view Name = Text.substr(Pos + 1, NameStop - Pos - 1);
    const size_t After = NameStop + 1;
    if (IsPredefined(Name)) {
      Append(Text.substr(Pos, After - Pos));
      return After;
    }
    const auto Found = FEntities.find(Name);
    if (Found == FEntities.end() || Found->second.External) {
      // Never read, never declared: the reference is shown as written.
      Append("&amp;");
      Append(Text.substr(Pos + 1, After - Pos - 1));
      return After;
    }
    TEntity& Entity = Found->second;
    const std::string Quoted = "\"" + std::string(Name) + "\"";
    if (Entity.Expanding) throw Exception("entity " + Quoted + " refers to itself");
    if (Depth >= kXmlMaxEntityDepth)
      throw Exception("entity " + Quoted + " is nested more than " + std::to_string(kXmlMaxEntityDepth) +
                      " levels deep");
    if (++FReferences > kXmlMaxEntityReferences)
      throw Exception("the document uses more than " + std::to_string(kXmlMaxEntityReferences) + " entity references");
    Entity.Expanding = true;
    if (InAttribute) {
      Attribute(Entity.Text, Depth + 1, /*Replacement=*/true);
    } else {
      Content(Entity.Text, Depth + 1);
    }
    Entity.Expanding = false;
    return After;
  }

  TEntities& FEntities;
  std::string& FOut;
  size_t FReferences = 0;
};

}  // namespace

bool ScanXmlProlog(string_view Text, TXmlProlog& Prolog) {
  Prolog = TXmlProlog{};
  size_t Pos = StartsAt(Text, 0, "\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    Pos = SkipBlanks(Text, Pos);
    if (Pos >= Text.size() || Text[Pos] != '<') return false;
    if (StartsAt(Text, Pos, "<!--")) {
      Pos = After(Text, Pos + 4, "-->");
    } else if (StartsAt(Text, Pos, "<?")) {
      Pos = After(Text, Pos + 2, "?>");
    } else if (StartsAt(Text, Pos, "<!DOCTYPE")) {
      if (Prolog.DoctypeBegin != npos || !ScanDoctype(Text, Pos, Prolog)) return false;
      Pos = Prolog.DoctypeEnd;
    } else if (StartsAt(Text, Pos, "<!")) {
      return false;
    } else {
      const size_t NameStop = NameEnd(Text, Pos + 1);
      if (NameStop == Pos + 1) return false;
      Prolog.RootBegin = Pos;
      Prolog.RootName = Text.substr(Pos + 1, NameStop - Pos - 1);
      return true;
    }
    if (Pos == npos) return false;
  }
}

std::string ExpandXmlEntities(string_view Text) {
  TXmlProlog Prolog;
  if (!ScanXmlProlog(Text, Prolog) || Prolog.DoctypeBegin == npos) return std::string(Text);

  TEntities Entities;
  std::string Out;
  Out.reserve(Text.size());
  if (Prolog.SubsetOpen == npos) {
    Out.append(Text.substr(0, Prolog.DoctypeEnd));
  } else {
    Entities = ReadEntities(Text.substr(Prolog.SubsetOpen + 1, Prolog.SubsetClose - Prolog.SubsetOpen - 1));
    // The declaration without its subset: the entities live on in the text.
    string_view Head = Text.substr(0, Prolog.SubsetOpen);
    while (!Head.empty() && IsBlank(Head.back())) Head.remove_suffix(1);
    Out.append(Head);
    Out += '>';
  }
  TExpander(Entities, Out).Content(Text.substr(Prolog.DoctypeEnd), 0);
  return Out;
}

}  // namespace brisolt
