// Printer discovery over a real cupsd (the queues QM-PS and QM-PCL of
// scripts/start-cups.sh), the printer object, and the page a queue prints on.
#include "system/printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "system/printer_page.h"
#include "test_util.h"

using namespace qm;
using namespace qm::test;

namespace {

TEST(Printers, ListIsSortedLoggedAndAppended) {
  REQUIRE_CUPS();
  TempEnv env;
  QStringList list = {QStringLiteral("already here")};
  ListPrinters(list);
  ASSERT_GE(list.size(), 3);
  EXPECT_EQ(list.first(), QStringLiteral("already here"));
  const QStringList printers = list.mid(1);
  EXPECT_TRUE(printers.contains(QStringLiteral("QM-PS")));
  EXPECT_TRUE(printers.contains(QStringLiteral("QM-PCL")));
  for (qsizetype i = 1; i < printers.size(); ++i)
    EXPECT_LE(printers[i - 1].compare(printers[i], Qt::CaseInsensitive), 0);
  // The same list, in the same order, every time.
  EXPECT_EQ(ListPrinters(), printers);
  const QString log = env.log();
  EXPECT_EQ(log.count(QStringLiteral(" - Start GetPrinterlist\r\n")), 2);
  EXPECT_EQ(log.count(QStringLiteral(" - Ende GetPrinterlist\r\n")), 2);
}

TEST(Printers, LookupsIgnoreCaseAndAgreeWithTheList) {
  REQUIRE_CUPS();
  const QStringList printers = ListPrinters();
  for (int i = 0; i < printers.size(); ++i) {
    EXPECT_EQ(GetPrinterIndex(printers[i].toUpper()), i) << printers[i].toStdString();
    EXPECT_EQ(GetPrinterIndex(printers[i].toLower()), i) << printers[i].toStdString();
    EXPECT_TRUE(PrinterExists(printers[i])) << printers[i].toStdString();
  }
  const int ps = static_cast<int>(printers.indexOf(QStringLiteral("QM-PS")));
  EXPECT_EQ(GetPrinterIndex(QStringLiteral("QM-ps")), ps);
  EXPECT_TRUE(PrinterExists(QStringLiteral("qm-pcl")));
  // Neither a prefix nor an unknown or empty name is found.
  for (const QString& name : {QStringLiteral("QM-P"), QStringLiteral("QM-Nothing"), QString()}) {
    EXPECT_EQ(GetPrinterIndex(name), -1) << name.toStdString();
    EXPECT_FALSE(PrinterExists(name)) << name.toStdString();
  }
  const QString def = GetDefaultPrinter();
  EXPECT_FALSE(def.isEmpty());
  EXPECT_TRUE(printers.contains(def));
  EXPECT_EQ(GetPrinterIndex(def), printers.indexOf(def));
}

TEST(Printers, PrinterObjectSelectsByIndexAndDefaultsToTheDefaultPrinter) {
  REQUIRE_CUPS();
  PicturePrinterChoice& p = PicturePrinterChoice::Instance();
  p.SetPrinterIndex(-1);
  EXPECT_EQ(p.PrinterName(), GetDefaultPrinter());
  EXPECT_EQ(p.PrinterIndex(), GetPrinterIndex(GetDefaultPrinter()));
  const int pcl = GetPrinterIndex(QStringLiteral("QM-PCL"));
  p.SetPrinterIndex(pcl);
  EXPECT_EQ(p.PrinterIndex(), pcl);
  EXPECT_EQ(p.PrinterName(), QStringLiteral("QM-PCL"));
  // An index past the list selects the default printer, as -1 does.
  p.SetPrinterIndex(10000);
  EXPECT_EQ(p.PrinterName(), GetDefaultPrinter());
  p.SetPrinterIndex(-1);
}

// The page of a queue comes from its PPD: default media, imageable area and
// resolution (600 dpi when the PPD names none).
TEST(Printers, QueuePagesComeFromTheirPpd) {
  REQUIRE_CUPS();
  const PrinterPage ps = PrinterPageFor(QStringLiteral("QM-PS"));
  ASSERT_TRUE(ps.ppd);
  const QByteArray ppdText = ReadAll(ps.ppd->path());
  const QString ppd = QString::fromUtf8(ppdText);
  const QString media = QRegularExpression(R"(\*DefaultPageSize:\s*(\S+))").match(ppd).captured(1);
  EXPECT_EQ(ps.mediaName, media);
  const auto area = QRegularExpression("\\*ImageableArea " + media +
                                       "[^:]*:\\s*\"([\\d.]+) ([\\d.]+) ([\\d.]+) ([\\d.]+)\"")
                        .match(ppd);
  ASSERT_TRUE(area.hasMatch());
  EXPECT_DOUBLE_EQ(ps.left, area.captured(1).toDouble());
  EXPECT_DOUBLE_EQ(ps.bottom, area.captured(2).toDouble());
  EXPECT_DOUBLE_EQ(ps.right, area.captured(3).toDouble());
  EXPECT_DOUBLE_EQ(ps.top, area.captured(4).toDouble());
  EXPECT_EQ(ps.dpiX, 600);
  EXPECT_FALSE(ps.landscapeMinus90);

  const PrinterPage pcl = PrinterPageFor(QStringLiteral("QM-PCL"));
  ASSERT_TRUE(pcl.ppd);
  EXPECT_TRUE(ReadAll(pcl.ppd->path()).contains("*DefaultResolution: 300dpi"));
  EXPECT_EQ(pcl.dpiX, 300);
  EXPECT_EQ(pcl.dpiY, 300);

  // The PPD copy goes with its last owner.
  const QString copy = ps.ppd->path();
  {
    PrinterPage gone = PrinterPageFor(QStringLiteral("QM-PS"));
    const QString path = gone.ppd->path();
    gone.ppd.reset();
    EXPECT_FALSE(QFile::exists(path));
  }
  EXPECT_TRUE(QFile::exists(copy));
  // A name CUPS does not know gives the generic page.
  EXPECT_FALSE(PrinterPageFor(QStringLiteral("QM-Nothing")).ppd);
}

TEST(Printers, GenericPageFollowsTheSystemPaper) {
  const struct {
    const char *paper, *media;
    int width, height;
  } cases[] = {{"letter", "Letter", 612, 792}, {"a4", "A4", 595, 842}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper);
    ScopedEnv paper("PAPERSIZE", c.paper);
    const PrinterPage p = GenericPage();
    EXPECT_EQ(p.mediaName, QLatin1String(c.media));
    EXPECT_EQ(p.paperWidth, c.width);
    EXPECT_EQ(p.paperHeight, c.height);
    // All of it imageable, 600 dpi.
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.bottom, 0);
    EXPECT_EQ(p.right, c.width);
    EXPECT_EQ(p.top, c.height);
    EXPECT_EQ(p.dpiX, 600);
    EXPECT_FALSE(p.ppd);
  }
}

TEST(Printers, LandscapeTurnsTheImageableAreaCounterClockwise) {
  PrinterPage p;
  p.paperWidth = 600, p.paperHeight = 800;
  p.left = 10, p.bottom = 20, p.right = 570, p.top = 760;  // margins 10, 20, 30, 40
  p.dpiX = 300, p.dpiY = 150;
  const OrientedPage portrait = Orient(p, false);
  EXPECT_EQ(portrait.pageWidth, 600);
  EXPECT_EQ(portrait.imgLeft, 10);
  EXPECT_EQ(portrait.imgTop, 40);
  EXPECT_EQ(portrait.width, 2333);   // 560 pt at 300 dpi
  EXPECT_EQ(portrait.height, 1542);  // 740 pt at 150 dpi, rounded
  const OrientedPage landscape = Orient(p, true);
  EXPECT_EQ(landscape.pageWidth, 800);
  EXPECT_EQ(landscape.pageHeight, 600);
  // The viewed top is the sheet's left edge, the viewed left its bottom edge.
  EXPECT_EQ(landscape.imgLeft, 20);
  EXPECT_EQ(landscape.imgTop, 10);
  EXPECT_EQ(landscape.dpiX, 150);
  EXPECT_EQ(landscape.dpiY, 300);
  EXPECT_EQ(landscape.width, 1542);
  EXPECT_EQ(landscape.height, 2333);
}

// Without a reachable CUPS the list and the default printer are empty, and both
// log lines are still written. Runs in a child process: the list is fixed at its
// first use in a process.
TEST(PrintersNoCups, EmptyWithoutErrors) {
  if (qEnvironmentVariableIsSet("QM_PRINTERS_CHILD")) {
    TempEnv env;
    EXPECT_TRUE(ListPrinters().isEmpty());
    EXPECT_EQ(GetPrinterIndex(QStringLiteral("QM-PS")), -1);
    EXPECT_FALSE(PrinterExists(QStringLiteral("QM-PS")));
    EXPECT_TRUE(GetDefaultPrinter().isEmpty());
    EXPECT_EQ(PicturePrinterChoice::Instance().PrinterIndex(), -1);
    EXPECT_TRUE(PicturePrinterChoice::Instance().PrinterName().isEmpty());
    EXPECT_FALSE(PrinterPageFor(QStringLiteral("QM-PS")).ppd);
    EXPECT_TRUE(env.log().contains(QStringLiteral(" - Start GetPrinterlist\r\n")));
    EXPECT_TRUE(env.log().contains(QStringLiteral(" - Ende GetPrinterlist\r\n")));
    return;
  }
  TempEnv env;
  const ProcResult child =
      Exec(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
           {QStringLiteral("--gtest_filter=PrintersNoCups.EmptyWithoutErrors")},
           {.env = {QStringLiteral("QM_PRINTERS_CHILD=1"),
                    "CUPS_SERVER=" + env.path(QStringLiteral("no-cups.sock"))}});
  EXPECT_EQ(child.exitCode, 0) << child.out.toStdString();
  EXPECT_TRUE(child.out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.out.toStdString();
}

}  // namespace
