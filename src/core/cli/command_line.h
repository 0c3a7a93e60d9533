#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qm {

struct ConversionSettings;
struct RunRequest;
class GhostscriptInstallations;
class Converter;

// How an option is written: its name, whether it takes a value ("-name=value"), and
// the words it chooses from (empty: any value).
struct OptionForm {
  QString name;
  bool takesValue;
  QStringList choices;
};
// The parser's options, in the order it tries them.
std::vector<OptionForm> CommandLineOptions();

// What --help prints: the usage in the active language, as plain text.
QString UsageText();

// Expands response files ("@file": each line takes the argument's place) up to "--".
QStringList ExpandArguments(const QStringList& args);

// Quote removal of option values: "" is empty, "a ""b""" is a "b".
QString RemoveQuotes(const QString& value);
// Truth values are whole words, after quote removal and in any case: ja, yes, an,
// on, wahr, true, 1 and nein, no, aus, off, falsch, false, 0. Anything else: none.
std::optional<bool> TruthValue(const QString& value);

// Files matching a mask ("*" and "?"), as mask folder + name, in name order.
QStringList MatchMask(const QString& mask);

// Parses the (expanded) arguments into settings and the run's inputs; settings are
// saved only when -permanent asks for it. "--" ends the options. Returns the refused
// options, each with why.
QStringList ParseArguments(const QStringList& args, ConversionSettings& s, RunRequest& request,
                           const GhostscriptInstallations& pool);

// The unattended run: parse, start, write the result section, report failures on
// standard error. Returns the exit code (non-zero also when the result could not be
// recorded).
int RunCommandLine(Converter& converter, const QStringList& args, const QString& commandLine);

// Section Error of the settings file; false when it could not be written.
bool WriteResultSection(int code, const QString& text);

}  // namespace qm
