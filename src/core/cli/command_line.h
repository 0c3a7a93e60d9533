#pragma once
#include <QString>
#include <QStringList>

namespace qm {

struct ConversionSettings;
struct RunRequest;
class GhostscriptInstallations;
class Converter;

// Expands response files ("@file": each line takes the argument's place).
QStringList ExpandArguments(const QStringList& args);

// Quote removal of option values: "" is empty, "a ""b""" is a "b".
QString RemoveQuotes(const QString& value);
// Truth values: a piece of "ON AN JA YES TRUE WAHR", after quote removal.
bool TruthValue(const QString& value);

// Files matching a mask ("*" and "?"), as mask folder + name, in name order.
QStringList MatchMask(const QString& mask);

// Parses the (expanded) arguments into settings and the run's inputs; settings are saved only when
// -permanent asks for it.
void ParseArguments(const QStringList& args, ConversionSettings& s, RunRequest& request,
                    const GhostscriptInstallations& pool);

// The unattended run: parse, start, write the result section. Returns the exit code.
int RunCommandLine(Converter& converter, const QStringList& args, const QString& commandLine);

// Section Error of the settings file.
void WriteResultSection(int code, const QString& text);

}  // namespace qm
