#pragma once
// The office tests' shared ground: documents made once per build folder by soffice
// from small flat OpenDocument sources, and a test base that runs the quillmark
// executable on copies of them and checks that no office of the program is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <functional>

#include "stages/office/office_module.h"
#include "stages/office/office_session.h"
#include "test_util.h"

namespace qm::test {

inline const QString kOfficeModule = QStringLiteral(QM_TEST_BINARY_DIR "/src/libqmoffice.so");

// A flat OpenDocument file; `styles` stands before the body as it is.
inline QByteArray FlatDocument(const char* mime, const QByteArray& styles,
                               const QByteArray& body) {
  return QByteArray(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
             "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
             "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
             "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
             "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
             "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
             "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
             "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.") +
         mime + "\">" + styles + "<office:body>" + body + "</office:body></office:document>\n";
}

// Documents shared by the tests of one executable. CTest runs every test in a
// process of its own, so they are made once into the build folder and reused; a
// lock keeps two processes from making them at the same time.
struct OfficeFixtures {
  QString dir;
  QString error;  // why the documents could not be made

  QString path(const QString& name) const { return dir + "/" + name; }

  // Converts `sources` with soffice into `format` (extension:filter).
  bool Convert(const QString& format, const QStringList& sources) {
    const ProcResult r =
        Exec("soffice",
             QStringList{"--headless", "-env:UserInstallation=file://" + dir + "/profile",
                         "--convert-to", format, "--outdir", dir} +
                 sources,
             {.workDir = dir});
    if (r.exitCode != 0) error = "soffice --convert-to " + format + " failed: " + r.err;
    return r.exitCode == 0;
  }

  // Makes the documents `made` with `write` (which writes the sources and converts
  // them) unless the folder already holds them under this `stamp`.
  void Make(const QByteArray& stamp, const QStringList& made, const std::function<bool()>& write) {
    QDir().mkpath(dir);
    const int lock =
        ::open(QFile::encodeName(path("lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::flock(lock, LOCK_EX);
    if (ReadAll(path("stamp")) != stamp) {
      QFile::remove(path("stamp"));
      for (const QString& name : made) QFile::remove(path(name));
      if (write()) WriteFile(path("stamp"), stamp);
    }
    for (const QString& name : made)
      if (error.isEmpty() && !QFileInfo::exists(path(name)))
        error = "soffice did not write " + name;
    ::close(lock);
  }
};

// Runs of the quillmark executable on copies of the documents in a working folder.
class OfficeRunTest : public ::testing::Test {
 protected:
  // For each suite's SetUpTestSuite: `make` makes the suite's documents into `fixtures`.
  static void MakeFixtures(const QString& dir, const std::function<void(OfficeFixtures&)>& make) {
    // The test process itself reaches the office through the built module.
    qputenv("QM_OFFICE_MODULE", kOfficeModule.toUtf8());
    fixtures = new OfficeFixtures{dir, {}};
    if (QStandardPaths::findExecutable("soffice").isEmpty())
      fixtures->error = "LibreOffice (soffice) is not installed";
    else if (LoadOfficeModule() == nullptr)
      fixtures->error = "the office module was not built (libreoffice-dev missing)";
    else
      make(*fixtures);
  }
  static void TearDownTestSuite() {
    delete fixtures;
    fixtures = nullptr;
  }

  void SetUp() override {
    if (!fixtures->error.isEmpty()) GTEST_SKIP() << fixtures->error.toStdString();
    QDir().mkpath(work);
  }

  void TearDown() override {
    if (!fixtures->error.isEmpty()) return;
    EXPECT_TRUE(OfficeProcesses(OfficePipeName()).isEmpty())
        << "an office of the program is still running";
    for (qint64 pid : OfficeProcesses(OfficePipeName())) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  // Copies a document into the working folder under `name`.
  QString Input(const QString& fixture, const QString& name = {}) {
    const QString target = work + "/" + (name.isEmpty() ? fixture : name);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(fixtures->path(fixture), target)) << fixture.toStdString();
    return target;
  }

  ProcResult Run(QStringList args) {
    args.prepend("-outdir=" + work + "/out");
    args.prepend("-format=pdf");
    return RunQuillmark(args, work);
  }

  QString Out(const QString& name) { return work + "/out/" + name; }

  static inline OfficeFixtures* fixtures = nullptr;
  TempEnv env;
  QString work = env.path("work");
};

}  // namespace qm::test
