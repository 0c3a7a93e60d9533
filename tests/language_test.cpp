// Language files: the reader's rules, the two shipped files, HTML encoding, and the
// language a real run speaks.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <map>
#include <set>

#include "support/error.h"
#include "support/html.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "test_util.h"

using namespace qm;

namespace {

class Language : public ::testing::Test {
 protected:
  // Loaded texts are global; unloading keeps later tests on the German defaults.
  void TearDown() override { LoadLanguageFile(QString()); }
  // Writes the bytes unchanged below the temporary root and returns the path, so each test
  // controls encoding and line ends itself.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = env_.path(name);
    test::WriteFile(path, bytes);
    return path;
  }
  // Puts the byte order mark that matches the chosen order in front of the text, which is how the
  // reader tells UTF-16 files from 8-bit ones.
  static QByteArray Utf16(const QString& text, bool bigEndian = false) {
    QStringEncoder enc(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE);
    return QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE") + QByteArray(enc.encode(text));
  }
  test::TempEnv env_;
};

// Every rule of the reader in one file: text before the first section, keys with
// blanks, empty values, "=" in values, end-of-file marks, mixed line ends, a
// repeated section and a last line without its end.
const QString kSample = QStringLiteral(
    "Before=ignored\r\n"
    "[Main]\r\n"
    "NoDocs=Кириллица <b>текст</b>\r\n"
    "Key = spaced\r\n"
    "Empty=\r\n"
    "Eq=a=b\r\n"
    "; comment=not special\r\n"
    "\x1A\r\n"
    "\r\n"
    "[Option]\n"
    "Title=Optionen\r"
    "[main]\r\n"
    "NoDocs=second section\r\n"
    "Other=from duplicate\r\n"
    "[Last]\r\n"
    "Final=no line end");

}  // namespace

TEST_F(Language, RememberedSectionNeverHidesAnotherSection) {
  // Look-ups jump between sections in both directions; each must find its own entry
  // whatever section the previous search stopped at.
  LoadLanguageFile(
      Write("a.lng", "[One]\nK=1\n[Two]\nK=2\n[Three]\nK=3\n[two]\nK=dropped\n\x1A\n"));
  // Section names match without regard to case, so ONE and three find One and Three. The later
  // [two] repeats Two and is dropped, so K of Two stays 2.
  const char* order[] = {"Three", "One", "Two", "Three", "Two", "One", "ONE", "three"};
  const char* expected[] = {"3", "1", "2", "3", "2", "1", "1", "3"};
  for (size_t i = 0; i < std::size(order); ++i)
    EXPECT_EQ(Translate(order[i], "K", "d"), QString::fromLatin1(expected[i])) << order[i];
  // A section that does not exist yields the default.
  EXPECT_EQ(Translate("Four", "K", "d"), QStringLiteral("d"));
  EXPECT_EQ(Translate("Two", "K", "d"), QStringLiteral("2"));  // after a miss
}

TEST_F(Language, LineEndsAndSectionLines) {
  // CR alone ends lines too; "[x]" with blanks is a section named with its blanks;
  // a lone "[" or "]" is an ordinary line.
  LoadLanguageFile(Write("cr.lng", "[Main]\rA=a\r[ Main ]\rA=spaced\r[\r]=x\r[Tail]\r\nB=b"));
  EXPECT_EQ(Translate("Main", "A", "d"), QStringLiteral("a"));
  EXPECT_EQ(Translate(" Main ", "A", "d"), QStringLiteral("spaced"));
  EXPECT_EQ(Translate(" Main ", "]", "d"), QStringLiteral("x"));
  EXPECT_EQ(Translate("Tail", "B", "d"), QStringLiteral("b"));
}

TEST_F(Language, Utf16AndReaderRules) {
  for (const bool bigEndian : {false, true}) {
    // Both byte orders must give the same entries from the one sample.
    LoadLanguageFile(Write("x.lng", Utf16(kSample, bigEndian)));
    EXPECT_EQ(Translate("Main", "NoDocs", "d"), QStringLiteral("Кириллица <b>текст</b>"));
    EXPECT_EQ(Translate("MAIN", "NoDocs", "d"), QStringLiteral("Кириллица <b>текст</b>"));
    EXPECT_EQ(Translate("Main", "nodocs", "d"), QStringLiteral("d"));  // keys keep their case
    EXPECT_EQ(Translate("Main", "Other", "d"), QStringLiteral("d"));   // repeated section dropped
    // The line Key = spaced splits at the =, keeping the blanks on both sides: the key ends with a
    // blank and the value starts with one.
    EXPECT_EQ(Translate("Main", "Key ", "d"), QStringLiteral(" spaced"));
    EXPECT_EQ(Translate("Main", "Key", "d"), QStringLiteral("d"));
    EXPECT_EQ(Translate("Main", "Empty", "d"), QString());
    // Only the first = splits the line, so a=b stays whole.
    EXPECT_EQ(Translate("Main", "Eq", "d"), QStringLiteral("a=b"));
    // Inside a section, a line starting with ; is an ordinary entry.
    EXPECT_EQ(Translate("Main", "; comment", "d"), QStringLiteral("not special"));
    // Lines before the first section are dropped.
    EXPECT_EQ(Translate("Main", "Before", "d"), QStringLiteral("d"));
    // [Option] comes after the end-of-file mark line, between LF-only and CR-only line ends, and
    // is still read, so the mark does not stop the reader.
    EXPECT_EQ(Translate("Option", "Title", "d"), QStringLiteral("Optionen"));
    EXPECT_EQ(Translate("Last", "Final", "d"), QStringLiteral("no line end"));
    EXPECT_EQ(Translate("Missing", "Final", "d"), QStringLiteral("d"));
    // The remembered section must not get in the way of a search that wraps.
    EXPECT_EQ(Translate("Main", "Eq", "d"), QStringLiteral("a=b"));
  }
}

TEST_F(Language, EightBitFilesAreUtf8OrWindows1252) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"utf8.lng", "[Main]\r\nA=Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC\r\n"},
      {"ansi.lng", "[Main]\r\nA=Gr\xFC\xDF\x65 \x80\r\n"},
      // Saved "as UTF-8" by an editor, yet holding a Windows-1252 byte: the mark must
      // not end up in front of the first section's "[".
      {"mixed.lng", "\xEF\xBB\xBF[Main]\r\nA=Gr\xFC\xDF\x65 \x80\r\n"},
  };
  // Bytes that decode as UTF-8 are read as UTF-8, others as Windows-1252. The mixed file has a
  // UTF-8 mark but bytes that are not valid UTF-8, so it falls back, and the mark is dropped
  // instead of joining the section name.
  for (const auto& c : cases) {
    LoadLanguageFile(Write(c.name, c.bytes));
    EXPECT_EQ(Translate("Main", "A", "d"), QStringLiteral("Grüße €")) << c.name;
  }
}

TEST_F(Language, NameComesFromTheFileElseItIsTheFileName) {
  const QString cyrillic = QStringLiteral("Преобразование завершено: %d документ(ов).");
  const QString named =
      Write("named.lng", Utf16(QStringLiteral("[LangOptions]\r\nLanguageName=Русский"
                                              "\r\n[Main]\r\nConvertSuccess=") +
                               cyrillic + QStringLiteral("\r\n")));
  const QString plain = Write("plain.lng", "[Main]\r\nA=b\r\n");
  // The name comes from LanguageName in [LangOptions]; a file without it is named by its file
  // name, extension included.
  EXPECT_EQ(ReadLanguageName(named), QStringLiteral("Русский"));
  EXPECT_EQ(ReadLanguageName(plain), QStringLiteral("plain.lng"));
  LoadLanguageFile(named);
  EXPECT_EQ(Translate("Main", "ConvertSuccess", "d"), cyrillic);

  SetProgramFolder(env_.root());
  // With the program folder at the temporary root, only the two .lng files written here are
  // listed.
  EXPECT_EQ(ListLanguageFiles(), (QStringList{"named.lng", "plain.lng"}));
  SetProgramFolder(QString());
}

TEST_F(Language, IsUnicodeFileReadsTheByteOrderMark) {
  // Only the two UTF-16 marks count as Unicode; a UTF-8 mark or no mark gives false.
  EXPECT_TRUE(IsUnicodeFile(Write("le.lng", QByteArray("\xFF\xFE[\0M\0", 6))));
  EXPECT_TRUE(IsUnicodeFile(Write("be.lng", QByteArray("\xFE\xFF\0[\0M", 6))));
  EXPECT_FALSE(IsUnicodeFile(Write("utf8.lng", "\xEF\xBB\xBF[Main]\r\n")));
  EXPECT_FALSE(IsUnicodeFile(Write("ansi.lng", "[Main]\r\n")));
  // Too short or missing: logged, and taken as Unicode.
  EXPECT_TRUE(IsUnicodeFile(Write("short.lng", "\xFF\xFE")));
  EXPECT_TRUE(IsUnicodeFile(env_.path("none.lng")));
  const QString log = env_.log();
  EXPECT_TRUE(log.contains("Error - Check Unicode of File \"" + env_.path("short.lng") + "\": "));
  EXPECT_TRUE(log.contains("Error - Check Unicode of File \"" + env_.path("none.lng") + "\": "));
}

TEST_F(Language, MissingFileLoadsNothingWithoutAnError) {
  // Loading a missing file after ok.lng drops ok.lng's texts, so look-ups fall back to their
  // defaults, and no exception is raised.
  LoadLanguageFile(Write("ok.lng", "[Main]\nA=loaded\n"));
  EXPECT_NO_THROW(LoadLanguageFile(env_.path("none.lng")));
  EXPECT_EQ(Translate("Main", "A", "default"), QStringLiteral("default"));
}

TEST_F(Language, UnreadableFileRaisesAndLeavesTheDefaults) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  LoadLanguageFile(Write("ok.lng", "[Main]\nA=loaded\n"));
  const QString locked = Write("locked.lng", "[Main]\nA=secret\n");
  // Only the owner's write permission is left, so opening the file for reading fails.
  QFile::setPermissions(locked, QFileDevice::WriteOwner);
  EXPECT_THROW(LoadLanguageFile(locked), UserError);
  // The failed load still drops ok.lng's texts.
  EXPECT_EQ(Translate("Main", "A", "default"), QStringLiteral("default"));
}

TEST_F(Language, ADirectoryNamedLikeALanguageFileRaises) {
  LoadLanguageFile(Write("ok.lng", "[Main]\nA=loaded\n"));
  QDir().mkpath(env_.path("folder.lng"));
  try {
    LoadLanguageFile(env_.path("folder.lng"));
    FAIL() << "no error";
  } catch (const UserError& e) {
    // No loaded file supplies this message, so it keeps its German default text.
    EXPECT_TRUE(e.text().startsWith("Die Sprachdatei " + env_.path("folder.lng")));
  }
  EXPECT_EQ(Translate("Main", "A", "default"), QStringLiteral("default"));
}

TEST(HtmlEncodeTest, Cases) {
  const struct {
    QString in, out;
  } cases[] = {
      {"", ""},
      {"<b>Größe</b>", "<b>Gr&ouml;&szlig;e</b>"},
      {"<a href=\"Ärger\">\"&\"</a>", "<a href=\"Ärger\">&quot;&amp;&quot;</a>"},
      {QString(QChar(0x20AC)) + "5", "&#8364;5"},
      {QString::fromUcs4(U"\U0001F600"), "&#55357;&#56832;"},
      {"a > b <i x=\"1\">", "a > b <i x=&quot;1&quot;>"},  // stray ">" makes the depth negative
      {QString(QChar(160)) + QChar(255) + QChar(0x80) + "'<>",
       "&nbsp;&yuml;" + QString(QChar(0x80)) + "'<>"},
      {QString(QChar(0xC6)) + QChar(0xD7) + QChar(0xF7) + QChar(0xBD),
       "&AElig;&times;&divide;&frac12;"},
  };
  // Tags pass unchanged with their contents, so the umlaut inside href stays. Outside tags, quotes
  // and & become entities, characters from 160 to 255 get named entities, and those above 255 get
  // their decimal code. A character beyond the Basic Multilingual Plane becomes two numbers, one
  // per UTF-16 unit. In the stray > case the depth drops to -1 and the following < only brings it
  // back to 0, so the quotes inside <i> count as outside a tag. The character 0x80, the apostrophe
  // and a lone < or > stay as they are.
  for (const auto& c : cases) EXPECT_EQ(HtmlEncode(c.in), c.out) << c.in.toStdString();
}

// The locale's language, read the way gettext reads it: LANGUAGE first unless the
// locale is C, then LC_ALL, LC_MESSAGES, LANG; empty variables do not count.
TEST_F(Language, LocaleChoosesTheLanguageFile) {
  // Traced: den_XX is not de, so English. With LANGUAGE=fr there is no file for fr, and the search
  // falls through to LANG=de_DE. With fr:it:de the first entry that has a file is de. A C or POSIX
  // locale, or none at all, makes LANGUAGE ignored. Without english.lng, German is chosen even for
  // en_US and for an en in LANGUAGE.
  const struct {
    const char *language, *lcAll, *lcMessages, *lang;  // nullptr: unset
    bool english;                                      // english.lng is installed
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en_US.UTF-8", true, "english.lng"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", true, "deutsch.lng"},
      {nullptr, nullptr, nullptr, "de_AT@euro", true, "deutsch.lng"},
      {nullptr, nullptr, nullptr, "de", true, "deutsch.lng"},
      {nullptr, nullptr, nullptr, "den_XX", true, "english.lng"},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", true, "english.lng"},
      {nullptr, nullptr, nullptr, nullptr, true, "english.lng"},
      {nullptr, "de_CH.UTF-8", "en_GB", "en_US", true, "deutsch.lng"},
      {nullptr, "en_GB", "de_DE", nullptr, true, "english.lng"},
      {nullptr, nullptr, "de_DE", "en_US", true, "deutsch.lng"},
      {nullptr, "", "", "de_DE", true, "deutsch.lng"},
      {"de:en", nullptr, nullptr, "en_US.UTF-8", true, "deutsch.lng"},
      {"fr:it:de", nullptr, nullptr, "en_US.UTF-8", true, "deutsch.lng"},
      {"en_GB:de", nullptr, nullptr, "de_DE.UTF-8", true, "english.lng"},
      {"fr", nullptr, nullptr, "de_DE.UTF-8", true, "deutsch.lng"},
      {"de", nullptr, nullptr, "C.UTF-8", true, "english.lng"},
      {"de", nullptr, nullptr, "POSIX", true, "english.lng"},
      {"de", nullptr, nullptr, nullptr, true, "english.lng"},
      {"de", "C", nullptr, "en_US", true, "english.lng"},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", false, "deutsch.lng"},
      {"en:de", nullptr, nullptr, "fr_FR", false, "deutsch.lng"},
  };
  // deutsch.lng stays for every case; english.lng is written or removed per case.
  Write("prog/deutsch.lng", "[Main]\r\n");
  SetProgramFolder(env_.path("prog"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LANGUAGE=") + (c.language ? c.language : "-") + " LC_ALL=" +
                 (c.lcAll ? c.lcAll : "-") + " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "-") +
                 " LANG=" + (c.lang ? c.lang : "-") + (c.english ? "" : " without english.lng"));
    if (c.english)
      Write("prog/english.lng", "[Main]\r\n");
    else
      QFile::remove(env_.path("prog/english.lng"));
    const test::ScopedEnv language("LANGUAGE", c.language);
    const test::ScopedEnv lcAll("LC_ALL", c.lcAll);
    const test::ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
    const test::ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(LocaleLanguageFile(), QLatin1String(c.expected));
  }
  SetProgramFolder(QString());
}

// ---------------------------------------------------------------------------------
// The shipped language files.

namespace {

using Entries = std::map<QString, std::map<QString, QString>>;  // section -> key -> value

QString ShippedPath(const char* name) {
  return QStringLiteral(QM_SOURCE_DIR "/data/") + QLatin1String(name);
}

// A plain reading of the file, independent of the program's reader, that also
// rejects what the program would silently ignore: stray lines, repeated keys.
Entries ReadShipped(const char* name, QStringList& problems) {
  // A file starting with the little-endian UTF-16 mark is decoded as UTF-16LE after its two-byte
  // mark; anything else is read as UTF-8.
  const QByteArray bytes = test::ReadAll(ShippedPath(name));
  QString text;
  if (bytes.startsWith("\xFF\xFE"))
    text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
  else
    text = QString::fromUtf8(bytes);
  Entries entries;
  QString section;
  for (const QString& line : text.split(QStringLiteral("\r\n"))) {
    // Blank lines are skipped, and a line starting with ; counts as a comment only before the
    // first section; inside a section it is an entry or a stray line.
    if (line.isEmpty() || (section.isEmpty() && line.startsWith(u';'))) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      section = line.mid(1, line.size() - 2);
      if (entries.count(section))
        problems << name + QStringLiteral(": repeated section ") + section;
      // Indexing creates the section even when it has no keys, so a later repeat is still caught
      // and an empty section counts as present.
      entries[section];
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // eq is -1 without an = and 0 for an empty key; both make a stray line.
    if (section.isEmpty() || eq <= 0) {
      problems << name + QStringLiteral(": stray line ") + line;
      continue;
    }
    const QString key = line.left(eq);
    if (entries[section].count(key)) problems << name + QStringLiteral(": repeated key ") + key;
    entries[section][key] = line.mid(eq + 1);
  }
  // Splitting at CR LF leaves any lone LF inside a line, so the two counts must match; text
  // without any LF passes unchecked.
  if (text.contains(u'\n') && text.count(QStringLiteral("\r\n")) != text.count(u'\n'))
    problems << name + QStringLiteral(": line ends other than CR LF");
  return entries;
}

// What a translation must keep: the format directives and the HTML tags.
QStringList Placeholders(const QString& value) {
  QStringList found;
  // Matches printf-style directives such as %s, %d, %1:-5.2d and %%.
  static const QRegularExpression directive(QStringLiteral("%(\\d+:)?-?\\d*(\\.\\d+)?[sdux]|%%"));
  for (auto it = directive.globalMatch(value); it.hasNext();) found << it.next().captured();
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  // Tags are lower-cased and the list is sorted, so <B> matches <b> and the order may differ
  // between languages; Create <B>%s</B> yields %s, </b>, <b>.
  for (auto it = tag.globalMatch(value); it.hasNext();) found << it.next().captured().toLower();
  found.sort();
  return found;
}

struct CodeText {
  // germanDefault is empty when the call's default is not made only of plain literals.
  QString section, key, germanDefault, file;
};

// Every Translate call of the sources whose section and key are literals, with its
// default when that is a literal too.
std::vector<CodeText> TextsOfTheSources() {
  std::vector<CodeText> texts;
  // Section and key must be literals of word characters, bare or inside QStringLiteral. The
  // default is captured as one or more adjacent literals, bare or inside QStringLiteral or
  // QString::fromUtf8, and is left uncaptured for any other expression.
  static const QRegularExpression call(QStringLiteral(
      R"re(Translate\(\s*(?:QStringLiteral\()?"(\w+)"\)?\s*,\s*(?:QStringLiteral\()?"(\w+)"\)?\s*,\s*(?:QStringLiteral\(|QString::fromUtf8\()?\s*((?:"(?:[^"\\]|\\.)*"\s*)+)?)re"));
  static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  QDirIterator files(QStringLiteral(QM_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    const QString source = QString::fromUtf8(test::ReadAll(file));
    for (auto it = call.globalMatch(source); it.hasNext();) {
      const auto m = it.next();
      QString def;
      // A call whose default is not a literal still counts for the key check, but not for the
      // default check.
      bool literal = m.capturedLength(3) > 0;
      for (auto p = piece.globalMatch(m.captured(3)); p.hasNext();) {
        QString part = p.next().captured(1);
        if (part.contains(QRegularExpression(QStringLiteral(R"(\\[^"\\n])")))) literal = false;
        part.replace(QStringLiteral("\\n"), QStringLiteral("\n"))
            .replace(QStringLiteral("\\\""), QStringLiteral("\""))
            .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        def += part;
      }
      // The file is named relative to the source root in problem messages.
      texts.push_back({m.captured(1), m.captured(2), literal ? def : QString(),
                       QDir(QM_SOURCE_DIR).relativeFilePath(file)});
    }
  }
  return texts;
}

}  // namespace

TEST(ShippedLanguageFiles, CoverTheSameKeysWithTheSamePlaceholders) {
  QStringList problems;
  // Problems from both readings and from the comparison are gathered and reported together.
  const Entries german = ReadShipped("deutsch.lng", problems);
  const Entries english = ReadShipped("english.lng", problems);
  for (const char* section :
       {"Main", "Option", "Dialogs", "Tools", "InfoDialog", "PswDlg", "LangOptions"}) {
    EXPECT_TRUE(german.count(section)) << section;
    EXPECT_TRUE(english.count(section)) << section;
  }
  for (const auto& [section, keys] : german) {
    for (const auto& [key, value] : keys) {
      const auto s = english.find(section);
      if (s == english.end() || !s->second.count(key)) {
        problems << QStringLiteral("english.lng lacks ") + section + "/" + key;
        continue;
      }
      const QString& translated = s->second.at(key);
      // Both texts must hold the same placeholders, in any order, and a text is empty in both
      // files or in neither.
      if (Placeholders(value) != Placeholders(translated))
        problems << section + "/" + key + ": " + Placeholders(value).join(' ') + " <> " +
                        Placeholders(translated).join(' ');
      if (translated.isEmpty() != value.isEmpty()) problems << section + "/" + key + " is empty";
    }
  }
  // The reverse pass catches keys that only the English file has.
  for (const auto& [section, keys] : english)
    for (const auto& [key, value] : keys)
      if (!german.count(section) || !german.at(section).count(key))
        problems << QStringLiteral("deutsch.lng lacks ") + section + "/" + key;
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  EXPECT_EQ(german.at("LangOptions").at("LanguageName"), QStringLiteral("Deutsch"));
  EXPECT_EQ(english.at("LangOptions").at("LanguageName"), QStringLiteral("English"));
}

TEST(ShippedLanguageFiles, HoldEveryTextOfTheSourcesWithTheGermanDefault) {
  QStringList problems;
  const Entries german = ReadShipped("deutsch.lng", problems);
  const auto texts = TextsOfTheSources();
  // Requiring more than 30 calls guards against a pattern that silently finds none.
  EXPECT_GT(texts.size(), 30u);
  auto noAccessKey = [](QString t) { return t.remove(u'&'); };
  for (const CodeText& t : texts) {
    const auto s = german.find(t.section);
    if (s == german.end() || !s->second.count(t.key)) {
      problems << t.file + ": " + t.section + "/" + t.key + " is in no language file";
      continue;
    }
    // One key may be shown with and without its access key by different windows.
    if (!t.germanDefault.isEmpty() &&
        noAccessKey(t.germanDefault) != noAccessKey(s->second.at(t.key)))
      problems << t.file + ": " + t.section + "/" + t.key + " default differs from deutsch.lng";
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST(ShippedLanguageFiles, OneIsUtf16AndBothLoadThroughTheProgramsReader) {
  test::TempEnv env;
  EXPECT_TRUE(IsUnicodeFile(ShippedPath("english.lng")));
  EXPECT_FALSE(IsUnicodeFile(ShippedPath("deutsch.lng")));
  EXPECT_EQ(ReadLanguageName(ShippedPath("english.lng")), QStringLiteral("English"));
  LoadLanguageFile(ShippedPath("english.lng"));
  EXPECT_EQ(Translate("Dialogs", "ButtonNoToAll", "x"), QStringLiteral("N&o to All"));
  EXPECT_EQ(Translate("Main", "ButtonStartCap", "x"), QStringLiteral("Create <B>%s</B>"));
  LoadLanguageFile(ShippedPath("deutsch.lng"));
  EXPECT_EQ(Translate("Option", "BitmapColor1", "x"), QStringLiteral("1 bit (Schwarz / Weiß)"));
  // Two <br> in JPGHint show that markup inside values survives loading.
  EXPECT_EQ(Translate("Option", "JPGHint", "x").count(QStringLiteral("<br>")), 2);
  LoadLanguageFile(QString());
}

// ---------------------------------------------------------------------------------
// The language of a real run.

namespace {

struct RunInLanguage {
  test::ProcResult result;
  QString log;
};

RunInLanguage ConvertWithLanguage(test::TempEnv& env, const QString& lgFile,
                                  const QStringList& extra = {}) {
  // The settings name the language file; the run gets one real PostScript document and one path
  // that does not exist.
  test::WriteFile(env.settingsFile(), ("[Allgemein]\r\nLgFile=" + lgFile + "\r\n").toUtf8());
  test::WriteFile(env.path("work/doc.ps"), test::SamplePostScript("doc"));
  // Questions must not reach a display of the developer's session.
  qunsetenv("DISPLAY");
  // Both variables stay unset for the rest of the test process.
  qunsetenv("WAYLAND_DISPLAY");
  RunInLanguage r;
  r.result = test::RunQuillmark(
      QStringList{env.path("work/doc.ps"), env.path("work/missing.ps")} + extra, env.path("work"));
  r.log = env.log();
  return r;
}

}  // namespace

TEST(RunLanguage, EnglishFileMakesTheLoggedMessagesEnglish) {
  test::TempEnv env;
  const auto r = ConvertWithLanguage(env, "english.lng");
  // The missing file is the run's failure, reported in the caller's result text too.
  EXPECT_EQ(r.result.exitCode, 13) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains("MessageDlg: 1 document(s) converted successfully."))
      << r.log.toStdString();
  EXPECT_TRUE(r.log.contains("The file " + env.path("work/missing.ps") + " was not found."));
  EXPECT_FALSE(r.log.contains("erfolgreich"));
}

TEST(RunLanguage, MissingOrGermanFileGivesTheGermanTexts) {
  // A missing file and a name leading outside the program folder both leave the German defaults in
  // place.
  for (const char* lgFile : {"deutsch.lng", "klingon.lng", "../../etc/passwd"}) {
    test::TempEnv env;
    const auto r = ConvertWithLanguage(env, lgFile);
    EXPECT_EQ(r.result.exitCode, 13) << lgFile;
    EXPECT_TRUE(r.log.contains("MessageDlg: Es wurde(n) 1 Dokument(e) erfolgreich konvertiert."))
        << lgFile << "\n"
        << r.log.toStdString();
    EXPECT_TRUE(
        r.log.contains("Die Datei " + env.path("work/missing.ps") + " wurde nicht gefunden."));
  }
}

TEST(RunLanguage, UsageFollowsTheLanguageFile) {
  test::TempEnv env;
  test::WriteFile(env.settingsFile(), "[Allgemein]\r\nLgFile=english.lng\r\n");
  const auto english = test::RunQuillmark({"--help"});
  EXPECT_TRUE(english.out.startsWith("Usage: quillmark [options] files...\n\n"))
      << english.out.toStdString();
  // The English usage text carries no HTML line breaks once printed.
  EXPECT_FALSE(english.out.contains("<br>"));
  test::WriteFile(env.settingsFile(), "[Allgemein]\r\nLgFile=deutsch.lng\r\n");
  const auto german = test::RunQuillmark({"--help"});
  EXPECT_TRUE(german.out.startsWith("Aufruf: quillmark [Optionen] Dateien...\n\n"));
  EXPECT_TRUE(german.out.contains("\n  -format=pdf|jpeg|jpg|bmp|pcx|tiff|tif\n"));
}

// Until a language is saved the locale decides, as the user's other programs do; a
// saved choice beats it.
TEST(RunLanguage, UsageFollowsTheLocaleUntilALanguageIsSaved) {
  // An empty saved LgFile counts as none, so the locale still decides.
  const struct {
    const char* saved;  // LgFile, nullptr: no settings file
    const char* lang;
    const char* start;
  } cases[] = {
      {nullptr, "en_US.UTF-8", "Usage: quillmark"},
      {nullptr, "de_DE.UTF-8", "Aufruf: quillmark"},
      {nullptr, "fr_FR.UTF-8", "Usage: quillmark"},
      {"", "de_AT.UTF-8", "Aufruf: quillmark"},
      {"deutsch.lng", "en_US.UTF-8", "Aufruf: quillmark"},
      {"english.lng", "de_DE.UTF-8", "Usage: quillmark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.saved ? c.saved : "(none)") + " " + c.lang);
    test::TempEnv env;
    // An empty LC_MESSAGES counts as unset, so LANG decides here.
    const test::ScopedEnv messages("LC_MESSAGES", QByteArray());
    const test::ScopedEnv lang("LANG", c.lang);
    if (c.saved)
      test::WriteFile(env.settingsFile(), QByteArray("[Allgemein]\r\nLgFile=") + c.saved + "\r\n");
    const auto r = test::RunQuillmark({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QLatin1String(c.start))) << r.out.left(80).toStdString();
    // Asking for help chooses nothing.
    EXPECT_EQ(IniFile(env.settingsFile()).ReadString("Allgemein", "LgFile", ""),
              QString::fromLatin1(c.saved ? c.saved : ""));
  }
}
