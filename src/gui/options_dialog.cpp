/*
 * Shows a modal options dialog over a ConversionSettings object and the list of found Ghostscript
 * installations. The constructor builds the tab pages, with the output pages nested in a second
 * tab widget, and then calls FillValues to copy the settings into the controls. OK runs
 * ButtonOKClick, which confirms any changed password and writes every control back into the
 * settings; the dialog closes only if that succeeds. An event filter on all child widgets routes
 * Enter and Escape to OK and Cancel, filters password keys and selects a title mode when its text
 * field gets focus. While the printer test runs, testing_ blocks closing.
 */
#include "gui/options_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "gui/desktop.h"
#include "gui/message_box.h"
#include "gui/option_widgets.h"
#include "gui/password_dialog.h"
#include "gui/printer_test.h"
#include "settings/conversion_settings.h"
#include "settings/support_archive.h"
#include "support/error.h"
#include "support/files.h"
#include "support/helpers.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/printers.h"

namespace qm {

namespace {

// The designed client area; the dialog grows where its texts need more room.
constexpr int kMinWidth = 496;
// Together with kMinWidth, this is the floor for the fixed window size computed in the
// constructor.
constexpr int kMinHeight = 277;
// Upper bound, in whatever unit is selected, for the paper width and height fields. Values from
// the table or the settings are clamped into 0 to this value before they are shown.
constexpr double kMaxPaper = 499;

// Ghostscript's named paper sizes with their width and height in inches,
// centimetres and points (rounded as shown).
struct PaperSize {
  const char* name;
  // Indexed as size[unit][axis]: unit 0 is inches, 1 centimetres and 2 points, and axis 0 is
  // width, 1 height. For a4 in centimetres this gives 21 by 29.7.
  double size[3][2];
};
// clang-format off
constexpr std::array<PaperSize, 37> kPaperSizes = {{
    {"11x17", {{11, 17}, {27.9, 43.2}, {792, 1224}}},
    {"ledger", {{17, 11}, {43.2, 27.9}, {1224, 792}}},
    {"legal", {{8.5, 14}, {21.6, 35.6}, {612, 1008}}},
    {"letter", {{8.5, 11}, {21.6, 27.9}, {612, 792}}},
    {"lettersmall", {{8.5, 11}, {21.6, 27.9}, {612, 792}}},
    {"archE", {{36, 48}, {91.4, 121.9}, {2592, 3456}}},
    {"archD", {{24, 36}, {61, 91.4}, {1728, 2592}}},
    {"archC", {{18, 24}, {45.7, 61}, {1296, 1728}}},
    {"archB", {{12, 18}, {30.5, 45.7}, {864, 1296}}},
    {"archA", {{9, 12}, {22.9, 30.5}, {648, 864}}},
    {"a0", {{33.1, 46.8}, {84, 118.8}, {2380, 3368}}},
    {"a1", {{23.4, 33.1}, {59.4, 84}, {1684, 2380}}},
    {"a2", {{16.5, 23.4}, {42, 59.4}, {1190, 1684}}},
    {"a3", {{11.7, 16.5}, {29.7, 42}, {842, 1190}}},
    {"a4", {{8.3, 11.7}, {21, 29.7}, {595, 842}}},
    {"a4small", {{8.3, 11.7}, {21, 29.7}, {595, 842}}},
    {"a5", {{5.8, 8.3}, {14.9, 21}, {421, 595}}},
    {"a6", {{4.1, 5.8}, {10.5, 14.9}, {297, 421}}},
    {"a7", {{2.9, 4.1}, {7.4, 10.5}, {210, 297}}},
    {"a8", {{2.1, 2.9}, {5.2, 7.4}, {148, 210}}},
    {"a9", {{1.5, 2.1}, {3.7, 5.2}, {105, 148}}},
    {"a10", {{1, 1.5}, {2.6, 3.7}, {74, 105}}},
    {"isob0", {{39.4, 55.7}, {100, 141.4}, {2836, 4008}}},
    {"isob1", {{27.8, 39.4}, {70.7, 100}, {2004, 2836}}},
    {"isob2", {{19.7, 27.8}, {50, 70.7}, {1418, 2004}}},
    {"isob3", {{13.9, 19.7}, {35.3, 50}, {1002, 1418}}},
    {"isob4", {{9.8, 13.9}, {25, 35.3}, {709, 1002}}},
    {"isob5", {{7, 9.8}, {17.7, 25}, {501, 709}}},
    {"c0", {{36.1, 51.1}, {91.7, 129.7}, {2600, 3677}}},
    {"c1", {{25.5, 36.1}, {64.8, 91.7}, {1837, 2600}}},
    {"c2", {{18, 25.5}, {45.8, 64.8}, {1298, 1837}}},
    {"c3", {{12.8, 18}, {32.4, 45.8}, {918, 1298}}},
    {"c4", {{9, 12.8}, {22.9, 32.4}, {649, 918}}},
    {"c5", {{6.4, 9}, {16.2, 22.9}, {459, 649}}},
    {"c6", {{4.5, 6.4}, {11.4, 16.2}, {323, 459}}},
    {"flsa", {{8.5, 13}, {21.6, 33}, {612, 936}}},
    {"halfletter", {{5.5, 8.5}, {14, 21.6}, {396, 612}}},
}};
// clang-format on
constexpr int kPaperUserDefined = 0;
// Indices of the paper format combo box. The first two entries are fixed, and the named sizes
// follow from index 2 in table order. a4, table row 14, is therefore combo index 16.
constexpr int kPaperGhostscript = 1;
constexpr int kFirstNamedPaper = 2;

// Placement button i sits in grid row i / 3 and column i % 3, so index 4 is the centre and index 2
// is the top-right button.
const char* const kPlacementNames[9] = {"ButtonLyT", "ButtonCyT", "ButtonRyT",
                                        "ButtonLyC", "ButtonCyC", "ButtonRyC",
                                        "ButtonLyB", "ButtonCyB", "ButtonRyB"};
const char* const kPermissionNames[4] = {"CheckBoxPermPrint", "CheckBoxPermChange",
                                         "CheckBoxPermCopy", "CheckBoxPermAnmerk"};
// Column c of each permission row stands for flag c here. A row's checked boxes are ORed into one
// byte.
constexpr uint8_t kPermissionFlags[4] = {permPrint, permChange, permCopy, permAnnotate};

// Wrapping the text in <html> makes Qt treat tooltips and captions as rich text, so tags such as
// <br> and <b> are rendered rather than shown.
QString Html(const QString& text) {
  return QStringLiteral("<html>") + text + QStringLiteral("</html>");
}

// Returns its argument so a new widget can be created, named and stored in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QSpinBox* Spin(const char* name, int min, int max, QWidget* parent) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(min, max);
  return spin;
}

// One decimal, no arrow buttons, range 0 to kMaxPaper. The field shows sizes from the table and
// takes user-defined ones.
QDoubleSpinBox* PaperField(const char* name, QWidget* parent) {
  auto* spin = Named(new QDoubleSpinBox(parent), name);
  spin->setDecimals(1);
  spin->setRange(0, kMaxPaper);
  spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return spin;
}

// Covers both the main Return key and the keypad Enter key.
bool IsEnter(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The address on the site as plain text, for the Ghostscript hint: host and path.
QString WithoutScheme(const QString& url) {
  // Keeps only host and path, so the scheme and any query or fragment are dropped.
  const QUrl u(url);
  return u.host() + u.path();
}

}  // namespace

// Both references are kept, not copied. The settings are written only from ButtonOKClick, and the
// installation list must outlive the dialog.
OptionsDialog::OptionsDialog(ConversionSettings& settings, const GhostscriptInstallations& pool,
                             QWidget* owner)
    : QDialog(owner), settings_(settings), pool_(pool) {
  setObjectName(QStringLiteral("FormOption"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // Translate takes a section, a key and a default text, as every caption in this file does.
  setWindowTitle(Translate("Option", "Caption", "Einstellungen"));

  pages_ = Named(new QTabWidget(this), "PageControl");
  pages_->addTab(BuildInstallPage(), Translate("Option", "Tab1Caption", "Einstellungen"));
  pages_->addTab(BuildInputPage(), Translate("Option", "TabsheetInput", "Eingabe"));
  outputPages_ = Named(new QTabWidget, "PageControlAusgabe");
  outputPages_->addTab(BuildPdfPage(), Translate("Option", "Tab3Caption", "PDF-Optionen"));
  outputPages_->addTab(BuildEncryptionPage(),
                       Translate("Option", "Tab4Caption", "PDF-Verschlüsselung"));
  outputPages_->addTab(BuildGraphicsPage(), Translate("Option", "Tab2Caption", "Ausgabeoptionen"));
  outputPages_->addTab(BuildTiffPage(), Translate("Option", "TFOption", "TIFF-Optionen"));
  auto* output = Named(new QWidget, "TabSheetOutput");
  auto* outputLayout = new QVBoxLayout(output);
  outputLayout->addWidget(outputPages_);
  pages_->addTab(output, Translate("Option", "TabsheetOutput", "Ausgabe"));

  // The bold font and the default flag mark OK as the button Enter triggers. FormKeyDown handles
  // Enter for the children too.
  ok_ = Named(new QPushButton(Translate("Option", "ButtonOK", "OK"), this), "ButtonOK");
  QFont bold = ok_->font();
  bold.setBold(true);
  ok_->setFont(bold);
  ok_->setDefault(true);
  cancel_ = Named(new QPushButton(Translate("Option", "ButtonCancel", "Abbrechen"), this),
                  "ButtonCancel");
  // accept() runs only if ButtonOKClick returns true, so a refused password repetition leaves the
  // dialog open with its values intact.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (ButtonOKClick()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  url_ = Named(new QLabel(this), "HTMLabelURL");
  url_->setTextFormat(Qt::RichText);
  url_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The link target is the full product address and the visible text only its host. Both are
  // HTML-escaped before they go into the markup.
  url_->setText(
      QStringLiteral("<a href=\"%1\">%2</a>")
          .arg(ProductWebPage().toHtmlEscaped(), QUrl(ProductWebPage()).host().toHtmlEscaped()));
  connect(url_, &QLabel::linkActivated, this, [](const QString& link) { OpenWithDesktop(link); });

  saveSupport_ = Named(new QToolButton(this), "SpeedButton2");
  saveSupport_->setAutoRaise(true);
  saveSupport_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  saveSupport_->setToolTip(Translate("Option", "SaveSupportInfo", "Support-Infos speichern"));
  saveSupport_->setAccessibleName(saveSupport_->toolTip());
  connect(saveSupport_, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(url_);
  bottom->addWidget(saveSupport_);
  bottom->addStretch(1);
  bottom->addWidget(ok_);
  bottom->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(bottom);

  // Values are filled before the size is fixed, so the printer names and installation texts now in
  // the combo boxes count toward the size hint.
  FillValues();
  pages_->setCurrentIndex(0);
  outputPages_->setCurrentIndex(0);

  // A fixed window: never smaller than designed, large enough for the texts of the
  // language in use.
  const QSize hint = layout->totalSizeHint();
  // The window cannot be resized afterwards. A longer translation widens it only through this one
  // hint computed at construction.
  setFixedSize(std::max(kMinWidth, hint.width()), std::max(kMinHeight, hint.height()));

  // The form sees every key first (Enter, Escape, the password filter) and every
  // focus change of the title fields.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

QWidget* OptionsDialog::BuildInstallPage() {
  auto* page = Named(new QWidget, "TabSheetInstall");

  auto* gsLabel = new QLabel(Translate("Option", "GsCaption", "Installation Ghostscript"), page);
  ghostscript_ = Named(new QComboBox(page), "EditGhostscript");
  gsLabel->setBuddy(ghostscript_);
  QString gsHint = Translate(
      "Option", "GsHint",
      "Die Konvertierung von Postscript nach PDF<br>wird durch Ghostscript übernommen. Hier "
      "können<br>Sie, sofern nicht die richtige Version<br>bereits automatisch ausgewählt "
      "wurde,<br>den Installationsort von Ghostscript an-<br>geben. Sollte das Tool noch nicht "
      "installiert sein,<br>können Sie es kostenlos auf %s<br>erhalten.");
  // Only the first %s is replaced, with the download address shown as blue underlined text. A
  // translation without %s keeps its text unchanged.
  if (const qsizetype at = gsHint.indexOf(QStringLiteral("%s")); at >= 0)
    gsHint.replace(at, 2,
                   QStringLiteral("<u><font color=\"#0000FF\">%1</font></u>")
                       .arg(WithoutScheme(ProductWebPage(QStringLiteral("/redir/gs")))));
  ghostscript_->setToolTip(Html(gsHint));

  auto* printerLabel =
      new QLabel(Translate("Option", "PSPrinterCap", "Postscript &Druckertreiber:"), page);
  printer_ = Named(new QComboBox(page), "ComboBoxPrinter");
  printerLabel->setBuddy(printer_);
  printer_->setToolTip(
      Html(Translate("Option", "PrinterHint",
                     "Der hier eingestellte Druckertreiber wird<br>für die Konvertierung der "
                     "Worddokumente in<br>Postscriptdokumente verwendet. Dazu muss dieser<br>"
                     "Druckertreiber Postscriptfähig sein<br>(meist durch ein <B>PS</B> als Kürzel "
                     "symbolisiert).")));
  testPrinter_ = Named(new QPushButton(Translate("Option", "TestCaption", "&Testen"), page),
                       "HTMLButtonTestPrinter");
  testPrinter_->setToolTip(Html(Translate("Option", "TestHint",
                                          "Es wird ein Test durchgeführt, ob der eingestellte "
                                          "Druckertreiber Postscript unterstützt.")));
  // Without this, pressing Enter on the focused button could run a test; FormKeyDown already sends
  // Enter to OK.
  testPrinter_->setAutoDefault(false);
  connect(testPrinter_, &QPushButton::clicked, this, [this] { HTMLButtonTestPrinterClick(); });

  usePsDir_ = new HtmlCheckBox(QStringLiteral("HTMLCheckBoxPSVerz"), page);
  usePsDir_->setHtml(
      Translate("Option", "PSDirectory", "Postscriptdateien in folgendes Verzeichnis ausgeben:"));
  psDir_ = Named(new QLineEdit(page), "EditPSDir");
  psDirBrowse_ = Named(new QToolButton(page), "EditPSDirBrowse");
  psDirBrowse_->setText(QStringLiteral("…"));
  // Copies the plain caption text that setHtml just produced, so this line must stay after
  // usePsDir_->setHtml.
  psDirBrowse_->setAccessibleName(usePsDir_->box()->accessibleName());
  // The row keeps its room while hidden, so the fixed window never clips it.
  for (QWidget* w : {static_cast<QWidget*>(psDir_), static_cast<QWidget*>(psDirBrowse_)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }
  // Only the visibility of the path field and browse button follows the check box. The entered
  // path is kept while they are hidden.
  connect(usePsDir_->box(), &QCheckBox::toggled, this, [this](bool on) {
    psDir_->setVisible(on);
    psDirBrowse_->setVisible(on);
  });
  connect(psDirBrowse_, &QToolButton::clicked, this, [this] {
    // Starts in the current path, or in the home folder when the field is empty. Cancelling
    // returns an empty string, which leaves the field unchanged.
    const QString folder = QFileDialog::getExistingDirectory(
        this, usePsDir_->box()->accessibleName(),
        psDir_->text().isEmpty() ? QDir::homePath() : psDir_->text());
    // WithSlash is applied so the stored folder carries a trailing separator.
    if (!folder.isEmpty()) psDir_->setText(WithSlash(folder));
  });

  delPs_ = new HtmlCheckBox(QStringLiteral("HTMLCheckBoxDelPS"), page);
  delPs_->setHtml(Translate("Option", "DelPSFiles",
                            "erzeugte Postscriptdateien <B>nach </B>Durchführung der Konvertierung "
                            "löschen"));
  renamePs_ = new HtmlCheckBox(QStringLiteral("HTMLCheckBoxRenamePS"), page);
  renamePs_->setHtml(
      Translate("Option", "RenamePSFile",
                "bereits vorhandene und bearbeitete Postscriptdateien umbenennen (*.bak)"));
  createLog_ = new HtmlCheckBox(QStringLiteral("HTMLCheckBoxCreateProtokoll"), page);
  createLog_->setHtml(
      Translate("Option", "CreateProt",
                "Protokolldatei <b>protokoll.txt</b> erzeugen (wichtig bei Problemanalyse)"));
  openLog_ = Named(new QToolButton(page), "SpeedButton1");
  openLog_->setAutoRaise(true);
  openLog_->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  openLog_->setToolTip(Translate("Option", "OpenLogHint", "Protokolldatei anzeigen"));
  openLog_->setAccessibleName(openLog_->toolTip());
  connect(openLog_, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

  // The grid has three columns, with column 0 stretching. Row 9 is empty and takes the spare
  // height so the controls stay at the top.
  auto* grid = new QGridLayout(page);
  grid->addWidget(gsLabel, 0, 0, 1, 3);
  grid->addWidget(ghostscript_, 1, 0, 1, 3);
  grid->addWidget(printerLabel, 2, 0, 1, 3);
  grid->addWidget(printer_, 3, 0, 1, 2);
  grid->addWidget(testPrinter_, 3, 2);
  grid->addWidget(usePsDir_, 4, 0, 1, 3);
  grid->addWidget(psDir_, 5, 0, 1, 2);
  grid->addWidget(psDirBrowse_, 5, 2, Qt::AlignLeft);
  grid->addWidget(delPs_, 6, 0, 1, 3);
  grid->addWidget(renamePs_, 7, 0, 1, 3);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(createLog_);
  logRow->addWidget(openLog_);
  logRow->addStretch(1);
  grid->addLayout(logRow, 8, 0, 1, 3);
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(9, 1);
  return page;
}

QWidget* OptionsDialog::BuildInputPage() {
  auto* page = Named(new QWidget, "TabSheetInput");
  auto* conversion =
      Named(new QGroupBox(Translate("Option", "CapConvBmp", "Umwandlung von Grafiken"), page),
            "GroupBoxConvBmp");

  auto* placement = Named(new QGroupBox(Translate("Option", "PlaceBmp", "Platzierung"), conversion),
                          "GroupBoxPlaceBmp");
  auto* placementGrid = new QGridLayout(placement);
  auto* placementGroup = new QButtonGroup(placement);
  placementGroup->setExclusive(true);
  // The buttons form an exclusive group, so at most one placement is checked. Their order matches
  // kPlacementNames and placement_.
  for (int i = 0; i < 9; ++i) {
    auto* button = Named(new QToolButton(placement), kPlacementNames[i]);
    button->setCheckable(true);
    button->setFixedSize(28, 28);
    button->setAccessibleName(QString::fromLatin1(kPlacementNames[i]));
    placementGroup->addButton(button, i);
    placementGrid->addWidget(button, i / 3, i % 3);
    placement_.append(button);
  }
  // The centre button is checked by default. FillValues overrides it only when both stored
  // coordinates are at most 2.
  placement_[4]->setChecked(true);  // centred, unless the settings say otherwise

  orientation_ = new RadioGroup(QStringLiteral("RadioGroupInpGrFormat"), conversion);
  orientation_->setTitle(Translate("Option", "PaperBmp", "Papierformat"));
  orientation_->setItems({Translate("Option", "AutoDirBmp", "Automatisch"),
                          Translate("Option", "PortraitBmp", "Hochkant"),
                          Translate("Option", "LandscapeBmp", "Quer")});

  auto* margins =
      Named(new QGroupBox(Translate("Option", "PapersettBmp", "Seiteneinrichtung"), conversion),
            "GroupBoxPapersettBmp");
  auto* marginGrid = new QGridLayout(margins);
  // Each row writes the created spin box through a pointer to its member field, so one loop builds
  // all four margin rows.
  const struct {
    QString caption;
    const char* name;
    QSpinBox** spin;
  } rows[] = {
      {Translate("Option", "LeftBorderBmp", "linker Rand"), "SpinEditInpGrRandL", &marginLeft_},
      {Translate("Option", "RightBorderBmp", "rechter Rand"), "SpinEditInpGrRandR", &marginRight_},
      {Translate("Option", "TopBorderBmp", "oberer Rand"), "SpinEditInpGrRandT", &marginTop_},
      {Translate("Option", "BottomBorderBmp", "unterer Rand"), "SpinEditInpGrRandB",
       &marginBottom_},
  };
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(r.caption + QLatin1Char(':'), margins);
    *r.spin = Spin(r.name, 0, 100, margins);
    label->setBuddy(*r.spin);
    marginGrid->addWidget(label, row, 0);
    marginGrid->addWidget(*r.spin, row, 1);
    marginGrid->addWidget(new QLabel(QStringLiteral("mm"), margins), row, 2);
    ++row;
  }
  marginGrid->setColumnStretch(3, 1);

  auto* inner = new QHBoxLayout(conversion);
  inner->addWidget(placement, 0, Qt::AlignTop);
  inner->addWidget(orientation_, 0, Qt::AlignTop);
  inner->addWidget(margins, 1, Qt::AlignTop);

  // How much of the machine a run may use, and how soon the next run can start.
  auto* speed = Named(new QGroupBox(Translate("Option", "SpeedCap", "Geschwindigkeit"), page),
                      "GroupBoxSpeed");
  auto* speedGrid = new QGridLayout(speed);
  // Zero shows the special text, one run per processor core, instead of a number. Up to 64
  // parallel calls can be set.
  jobs_ = Spin("SpinEditJobs", 0, 64, speed);
  jobs_->setSpecialValueText(Translate("Option", "JobsAuto", "einer je Prozessorkern"));
  // Zero shows the special text instead of a number of seconds. The largest value is 86400 s.
  keepOffice_ = Spin("SpinEditKeepOffice", 0, 86400, speed);
  keepOffice_->setSpecialValueText(Translate("Option", "KeepOfficeNo", "nein"));
  keepOffice_->setSuffix(QStringLiteral(" s"));
  const struct {
    QString caption, hint;
    QSpinBox* spin;
  } speedRows[] = {
      {Translate("Option", "JobsCap", "Ghostscript-Aufrufe gleichzeitig"),
       Translate("Option", "JobsHint",
                 "So viele Dokumente werden gleichzeitig umgewandelt.<br>Ergebnis und "
                 "Protokoll bleiben dieselben."),
       jobs_},
      {Translate("Option", "KeepOfficeCap", "LibreOffice nach dem Lauf bereithalten"),
       Translate("Option", "KeepOfficeHint",
                 "So lange bleibt das LibreOffice eines Laufs nach seinem Ende geöffnet,<br>"
                 "damit der nächste Lauf nicht auf seinen Start warten muss."),
       keepOffice_},
  };
  int speedRow = 0;
  for (const auto& r : speedRows) {
    auto* label = new QLabel(r.caption + QLatin1Char(':'), speed);
    label->setBuddy(r.spin);
    r.spin->setToolTip(Html(r.hint));
    r.spin->setAccessibleName(r.caption);
    speedGrid->addWidget(label, speedRow, 0);
    speedGrid->addWidget(r.spin, speedRow, 1);
    ++speedRow;
  }
  speedGrid->setColumnStretch(2, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(conversion);
  layout->addWidget(speed);
  layout->addStretch(1);
  return page;
}

QWidget* OptionsDialog::BuildPdfPage() {
  auto* page = Named(new QWidget, "TabSheetPDF");

  downsampling_ = new RadioGroup(QStringLiteral("RadioGroupGrafik"), page);
  downsampling_->setTitle(Translate("Option", "GrafQualCap", "Grafiken"));
  downsampling_->setItems({Translate("Option", "GrafNoChange", "keine Änd."),
                           QStringLiteral("96 dpi"), QStringLiteral("120 dpi"),
                           QStringLiteral("300 dpi"), QStringLiteral("600 dpi")});
  downsampling_->setToolTip(Html(
      Translate("Option", "GrafQualHin",
                "Bestimmt, ob während der Konvertierung die Grafiken<br>skaliert werden sollen. "
                "Dies kann je nach<br>Dokumententyp viel Speicherplatz einsparen.")));

  level_ = new RadioGroup(QStringLiteral("RadioGroupAcrobat"), page);
  level_->setTitle(Translate("Option", "AcrobatCap", "Level"));
  level_->setItems(
      {QStringLiteral("Acrobat 3"), QStringLiteral("Acrobat 4"), QStringLiteral("Acrobat 5")});
  level_->setToolTip(Html(
      Translate("Option", "AcrobatHint", "Bestimmt das PDF-Level der erzeugten PDF-Dokumente.")));

  auto* title = Named(new QGroupBox(Translate("Option", "DocTitleCap", "Dokumententitel"), page),
                      "GroupBoxDocTitle");
  titleNoChange_ =
      Named(new QRadioButton(Translate("Option", "NoTitleChange", "nicht verändern"), title),
            "RadioButtonTitleNoChange");
  titleFile_ = Named(
      new QRadioButton(Translate("Option", "TitleFileName", "Dateiname (ohne Dateiendung)"), title),
      "RadioButtonTitleFile");
  titleDef_ = Named(new QRadioButton(title), "RadioButtonTitleDef");
  titlePrefix_ = Named(new QLineEdit(title), "EditTitlePrefix");
  titleSuffix_ = Named(new QLineEdit(title), "EditTitleSuffix");
  titleDefText_ = Named(new QLineEdit(title), "EditTitleDef");
  titleDef_->setAccessibleName(Translate("Option", "DocTitleCap", "Dokumententitel"));
  auto* prefixLabel = new QLabel(Translate("Option", "TitleFilePr", "Präfix:"), title);
  auto* suffixLabel = new QLabel(Translate("Option", "TitleFileSf", "Suffix:"), title);
  prefixLabel->setBuddy(titlePrefix_);
  suffixLabel->setBuddy(titleSuffix_);
  // The focus moves only while the dialog is shown, so a click during construction does not move
  // it.
  connect(titleDef_, &QRadioButton::clicked, this, [this] {
    if (isVisible()) titleDefText_->setFocus();
  });
  auto* titleGrid = new QGridLayout(title);
  titleGrid->addWidget(titleNoChange_, 0, 0, 1, 4);
  titleGrid->addWidget(titleFile_, 1, 0, 1, 4);
  titleGrid->addWidget(prefixLabel, 2, 0);
  titleGrid->addWidget(titlePrefix_, 2, 1);
  titleGrid->addWidget(suffixLabel, 2, 2);
  titleGrid->addWidget(titleSuffix_, 2, 3);
  auto* defRow = new QHBoxLayout;
  defRow->addWidget(titleDef_);
  defRow->addWidget(titleDefText_, 1);
  titleGrid->addLayout(defRow, 3, 0, 1, 4);
  titleGrid->setColumnStretch(1, 1);
  titleGrid->setColumnStretch(3, 1);

  auto* paper = Named(new QGroupBox(Translate("Option", "PaperFormatCap", "Papierformat"), page),
                      "GroupBoxPaperFormat");
  paperFormat_ = Named(new QComboBox(paper), "ComboBoxPaperFormat");
  paperUnit_ = Named(new QComboBox(paper), "ComboBoxPaperEinheit");
  paperX_ = PaperField("EditPaperX", paper);
  paperY_ = PaperField("EditPaperY", paper);
  auto* widthLabel = new QLabel(Translate("Option", "PaperWidthCap", "Weite:"), paper);
  auto* heightLabel = new QLabel(Translate("Option", "PaperHeightCap", "Höhe:"), paper);
  widthLabel->setBuddy(paperX_);
  heightLabel->setBuddy(paperY_);
  // A format change updates which fields are enabled and shows the size of a named format. A unit
  // change only re-shows that size.
  connect(paperFormat_, &QComboBox::currentIndexChanged, this,
          [this] { ComboBoxPaperFormatChange(); });
  connect(paperUnit_, &QComboBox::currentIndexChanged, this, [this] { ShowPaperSize(); });
  auto* paperGrid = new QGridLayout(paper);
  paperGrid->addWidget(paperFormat_, 0, 0, 1, 2);
  paperGrid->addWidget(paperUnit_, 0, 3, 1, 2);
  paperGrid->addWidget(widthLabel, 1, 0);
  paperGrid->addWidget(paperX_, 1, 1);
  paperGrid->addWidget(new QLabel(QStringLiteral("x"), paper), 1, 2, Qt::AlignCenter);
  paperGrid->addWidget(heightLabel, 1, 3);
  paperGrid->addWidget(paperY_, 1, 4);
  paperGrid->setColumnStretch(1, 1);
  paperGrid->setColumnStretch(4, 1);

  auto* left = new QVBoxLayout;
  left->addWidget(downsampling_);
  left->addWidget(level_);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(title);
  right->addWidget(paper);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left);
  layout->addLayout(right, 1);
  return page;
}

QWidget* OptionsDialog::BuildEncryptionPage() {
  auto* page = Named(new QWidget, "TabSheetPDFEncr");

  auto* encryption =
      Named(new QGroupBox(Translate("Option", "Encryption", "Verschlüsselung"), page),
            "GroupBoxEncryption");
  // Each text is used twice, inside the caption and as the hint of the same check box.
  const QString acro4 = Translate("Option", "Acro4NoGS814", "ab Acrobat 4, kein GS 8.14");
  const QString acro5 = Translate("Option", "Acro5", "ab Acrobat 5");
  bit40_ = new HtmlCheckBox(QStringLiteral("CheckBoxBit40"), encryption);
  bit40_->setHtml(Html(QStringLiteral("<b>40 Bit</b><br>(") + acro4 + QLatin1Char(')')));
  bit40_->setHint(acro4);
  bit128_ = new HtmlCheckBox(QStringLiteral("CheckBoxBit128"), encryption);
  bit128_->setHtml(Html(QStringLiteral("<b>128 Bit</b> (") + acro5 + QLatin1Char(')')));
  bit128_->setHint(acro5);
  // At most one strength; both unchecked means no encryption.
  connect(bit40_->box(), &QCheckBox::toggled, this, [this](bool on) {
    if (on) bit128_->box()->setChecked(false);
  });
  connect(bit128_->box(), &QCheckBox::toggled, this, [this](bool on) {
    if (on) bit40_->box()->setChecked(false);
  });
  auto* encryptionRow = new QHBoxLayout(encryption);
  encryptionRow->addWidget(bit40_, 0, Qt::AlignTop);
  encryptionRow->addSpacing(12);
  encryptionRow->addWidget(bit128_, 0, Qt::AlignTop);
  encryptionRow->addStretch(1);

  auto* passwords = Named(new QGroupBox(Translate("Option", "Passwords", "Kennwörter"), page),
                          "GroupBoxPasswords");
  openPassword_ = Named(new QLineEdit(passwords), "EditPDFPasswordOpen");
  protPassword_ = Named(new QLineEdit(passwords), "EditPDFPasswordEncryp");
  MakePasswordField(openPassword_);
  MakePasswordField(protPassword_);
  openPassword_->setToolTip(
      Html(Translate("Option", "PswOpenHint1", "Dieses Kennwort kann leer gelassen werden.") +
           QStringLiteral("<br>") +
           Translate("Option", "PswOpenHint2",
                     "Der Anwender kann das PDF-Dokument dann ohne Kennwort öffnen.")));
  protPassword_->setToolTip(Html(
      Translate("Option", "PswProtHint1",
                "Dieses Kennwort wird für den Schutz des Dokumentes verwendet.") +
      QStringLiteral("<br>") +
      Translate("Option", "PswProtHint2", "Damit kann der Schutz auch wieder aufgehoben werden.") +
      QStringLiteral("<br>") +
      Translate("Option", "PswProtHint3",
                "Geben Sie hier kein Kennwort ein, werden Sie vor jeder") +
      QStringLiteral("<br>") +
      Translate("Option", "PswProtHint4", "Konvertierung danach gefragt.")));
  auto* openLabel = new QLabel(
      Translate("Option", "PswOpenCap", "Kennwort zu Öffnen") + QLatin1Char(':'), passwords);
  auto* protLabel =
      new QLabel(Translate("Option", "PswProtCap", "Kennwort zu Abschalten vom Dokumentenschutz") +
                     QLatin1Char(':'),
                 passwords);
  openLabel->setBuddy(openPassword_);
  protLabel->setBuddy(protPassword_);
  auto* passwordGrid = new QGridLayout(passwords);
  passwordGrid->addWidget(openLabel, 0, 0);
  passwordGrid->addWidget(openPassword_, 0, 1);
  passwordGrid->addWidget(protLabel, 1, 0);
  passwordGrid->addWidget(protPassword_, 1, 1);
  passwordGrid->setColumnStretch(1, 1);

  auto* permissions =
      Named(new QGroupBox(Translate("Option", "Permissions", "selbst definierte Verbote"), page),
            "GroupBoxPermissions");
  const QString captions[4] = {
      Translate("Option", "PermPrint", "Drucken"), Translate("Option", "PermChange", "Ändern"),
      Translate("Option", "PermCopy", "Kopieren"), Translate("Option", "PermAnnot", "Anmerkung")};
  auto* permissionGrid = new QGridLayout(permissions);
  // There are three user-defined sets, each a name field followed by four permission boxes. Row 1,
  // column 2 becomes "CheckBoxPermCopy2", since names count rows from 1.
  for (int r = 0; r < 3; ++r) {
    permNames_[r] = new QLineEdit(permissions);
    permNames_[r]->setObjectName(QStringLiteral("EditPerm") + QString::number(r + 1));
    permissionGrid->addWidget(permNames_[r], r, 0);
    for (int c = 0; c < 4; ++c) {
      perms_[r][c] = new QCheckBox(captions[c], permissions);
      perms_[r][c]->setObjectName(QString::fromLatin1(kPermissionNames[c]) +
                                  QString::number(r + 1));
      permissionGrid->addWidget(perms_[r][c], r, c + 1);
    }
  }
  permissionGrid->setColumnStretch(0, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(encryption);
  layout->addWidget(passwords);
  layout->addWidget(permissions);
  layout->addStretch(1);
  return page;
}

QWidget* OptionsDialog::BuildGraphicsPage() {
  auto* page = Named(new QWidget, "TabSheetAusgabeGrafik");

  bmpColors_ = new RadioGroup(QStringLiteral("RadioGroupBMP"), page);
  bmpColors_->setTitle(QStringLiteral("BMP / PCX / PNG"));
  bmpColors_->setItems({Translate("Option", "BitmapColor1", "1 bit (Schwarz / Weiß)"),
                        Translate("Option", "BitmapColor2", "8 bit (256 Graustufen)"),
                        Translate("Option", "BitmapColor3", "4 bit (16 Farben)"),
                        Translate("Option", "BitmapColor4", "8 Bit (256 Farben)"),
                        Translate("Option", "BitmapColor5", "24 bit (16,7 Mio. Farben)")});

  auto* jpeg = Named(new QGroupBox(QStringLiteral("JPEG"), page), "GroupBoxJPEG");
  jpegGray_ = Named(new QRadioButton(Translate("Option", "Gray", "Graustufen"), jpeg),
                    "RadioButtonJPGGrau");
  jpegRgb_ =
      Named(new QRadioButton(Translate("Option", "RGB", "RGB-Farbe"), jpeg), "RadioButtonJPGRGB");
  auto* qualityLabel =
      new QLabel(Translate("Option", "Quality", "Qualität") + QLatin1Char(':'), jpeg);
  // The range is 0 to 100 percent with a tick every 10.
  jpegQuality_ = Named(new QSlider(Qt::Horizontal, jpeg), "TrackBarJPGQual");
  jpegQuality_->setRange(0, 100);
  jpegQuality_->setTickInterval(10);
  jpegQuality_->setTickPosition(QSlider::TicksBelow);
  jpegQuality_->setMinimumWidth(150);
  jpegQuality_->setToolTip(Html(Translate(
      "Option", "JPGHint",
      "Qualität des Bildes nach der JPEG-Komprimierung (75% ist der Standardwert).<br>Ein kleiner "
      "Wert bedeutet schlechte Grafikqualität bei kleiner Dateigröße.<br>Ein großer Wert bedeutet "
      "gute Grafikqualität bei großer Dateigröße.")));
  qualityLabel->setBuddy(jpegQuality_);
  jpegQualityLabel_ = Named(new QLabel(jpeg), "LabelJPGQual");
  jpegQualityLabel_->setAlignment(Qt::AlignCenter);
  // The label follows the slider only through this signal, which fires only on a change.
  // FillValues therefore also sets the text itself.
  connect(jpegQuality_, &QSlider::valueChanged, this, [this](int value) {
    jpegQualityLabel_->setText(QString::number(value) + QStringLiteral(" %"));
  });
  auto* jpegLayout = new QVBoxLayout(jpeg);
  jpegLayout->addWidget(jpegGray_);
  jpegLayout->addWidget(jpegRgb_);
  jpegLayout->addWidget(qualityLabel);
  jpegLayout->addWidget(jpegQuality_);
  jpegLayout->addWidget(jpegQualityLabel_);

  auto* dpi =
      Named(new QGroupBox(Translate("Option", "DPICaption", "Auflösung der Grafikausgabe"), page),
            "GroupBoxDPI");
  // Horizontal and vertical resolutions are separate, each from 1 to 600 dpi.
  xRes_ = Spin("SpinEditxRes", 1, 600, dpi);
  yRes_ = Spin("SpinEdityRes", 1, 600, dpi);
  auto* dpiRow = new QHBoxLayout(dpi);
  dpiRow->addWidget(xRes_);
  dpiRow->addWidget(new QLabel(QStringLiteral("dpi"), dpi));
  dpiRow->addSpacing(8);
  dpiRow->addWidget(new QLabel(QStringLiteral("x"), dpi));
  dpiRow->addSpacing(8);
  dpiRow->addWidget(yRes_);
  dpiRow->addWidget(new QLabel(QStringLiteral("dpi"), dpi));
  dpiRow->addStretch(1);

  auto* grid = new QGridLayout(page);
  grid->addWidget(bmpColors_, 0, 0);
  grid->addWidget(jpeg, 0, 1);
  grid->addWidget(dpi, 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* OptionsDialog::BuildTiffPage() {
  auto* page = Named(new QWidget, "TabSheetTIFF");

  tiffCompression_ = new RadioGroup(QStringLiteral("RadioGroupKomprimierung"), page);
  tiffCompression_->setTitle(Translate("Option", "TFCompr", "TIFF-Komprimierung"));
  const QString gray = Translate("Option", "Gray", "Graustufen") + QStringLiteral(": ");
  // The order of these eight texts is the stored compression index. Index 0 is "RGB: 12-bit" and
  // index 5 is the fourth gray mode.
  tiffCompression_->setItems({
      QStringLiteral("RGB: 12-bit"),
      QStringLiteral("RGB: 24-bit"),
      gray + Translate("Option", "TFComp1", "G3 Fax Kodierung ohne EOLs"),
      gray + Translate("Option", "TFComp2", "G3 Fax Kodierung mit EOLs"),
      gray + Translate("Option", "TFComp3", "2-D G3 Fax Kodierung"),
      gray + Translate("Option", "TFComp4", "G4 Fax Kodierung"),
      gray + Translate("Option", "TFComp5", "LZW-kompatible Komprimierung"),
      gray + Translate("Option", "TFComp6", "PackBits Komprimierung"),
  });

  auto* resLabel = new QLabel(Translate("Option", "TFRes", "&Auflösung") + QLatin1Char(':'), page);
  tiffRes_ = Spin("SpinEditTiffRes", 1, 600, page);
  resLabel->setBuddy(tiffRes_);
  auto* resRow = new QHBoxLayout;
  resRow->addWidget(resLabel);
  resRow->addWidget(tiffRes_);
  resRow->addWidget(new QLabel(QStringLiteral("dpi"), page));
  resRow->addStretch(1);

  tiffExtension_ = new RadioGroup(QStringLiteral("RadioGroupTIFFExtrensioin"), page);
  tiffExtension_->setTitle(Translate("Option", "TFExt", "Dateiendung"));
  // Position 0, "TIFF", corresponds to tiffLongExtension being true, and position 1 to false.
  tiffExtension_->setItems({QStringLiteral("TIFF"), QStringLiteral("TIF")});

  auto* right = new QVBoxLayout;
  right->addLayout(resRow);
  right->addWidget(tiffExtension_);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(page);
  layout->addWidget(tiffCompression_, 0, Qt::AlignTop);
  layout->addLayout(right, 1);
  return page;
}

void OptionsDialog::FillValues() {
  const ConversionSettings& s = settings_;

  // Printers: the stored one, else the picture printer's current one.
  printer_->clear();
  QStringList printers;
  ListPrinters(printers);
  printer_->addItems(printers);
  // The stored name must match exactly, including case.
  int printerIndex = printer_->findText(s.printer, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (printerIndex < 0) {
    const int current = PicturePrinterChoice::Instance().PrinterIndex();
    // If the stored printer is missing, the picture printer's current index is used when it lies
    // within the list. Otherwise no printer is selected.
    printerIndex = current < printer_->count() ? current : -1;
  }
  printer_->setCurrentIndex(printerIndex);

  paperUnit_->clear();
  paperUnit_->addItems({Translate("Option", "PaperMeasureIn", "Inches"),
                        Translate("Option", "PaperMeasureCM", "cm"),
                        Translate("Option", "PaperMeasurePn", "Punkte")});
  // Signals stay blocked while the list is rebuilt, so ComboBoxPaperFormatChange does not run on a
  // half-filled list. It is called once at the end of the paper step.
  paperFormat_->blockSignals(true);
  paperFormat_->clear();
  paperFormat_->addItems({Translate("Option", "PaperUserDef", "benutzerdef."),
                          Translate("Option", "PaperGS", "Ghostscript")});
  for (const PaperSize& p : kPaperSizes) paperFormat_->addItem(QString::fromLatin1(p.name));
  paperFormat_->blockSignals(false);

  ghostscript_->clear();
  // With no installation found, the list holds one informational entry. ButtonOKClick checks
  // Count() and never stores it as an installation.
  if (pool_.Count() == 0) {
    ghostscript_->addItem(Translate("Option", "GsNotFound", "Ghostscript nicht gefunden"));
    ghostscript_->setCurrentIndex(0);
  } else {
    int selected = -1;
    for (int i = 0; i < pool_.Count(); ++i) {
      ghostscript_->addItem(pool_.Items(i)->DisplayText());
      // If the stored installation matches none in the list, selected stays -1 and no entry is
      // chosen.
      if (pool_.Items(i) == s.ghostscript) selected = i;
    }
    ghostscript_->setCurrentIndex(selected);
  }

  delPs_->box()->setChecked(s.deletePostScript);
  renamePs_->box()->setChecked(s.renamePostScriptInputs);
  // Logging is a process-wide atomic flag, not part of the settings object.
  createLog_->box()->setChecked(LogEnabled.load());
  downsampling_->setItemIndex(s.imageDownsampling);
  level_->setItemIndex(s.pdfCompatibility);
  bmpColors_->setItemIndex(s.bitmapColors);
  (s.jpegColor ? jpegRgb_ : jpegGray_)->setChecked(true);
  jpegQuality_->setValue(s.jpegQuality);
  // Set directly because setValue emits nothing when the slider already holds the stored value.
  jpegQualityLabel_->setText(QString::number(jpegQuality_->value()) + QStringLiteral(" %"));
  xRes_->setValue(s.rasterDpiX);
  yRes_->setValue(s.rasterDpiY);
  // The folder option is shown as on only when a folder is also stored.
  usePsDir_->box()->setChecked(!s.postScriptFolder.isEmpty() && s.usePostScriptFolder);
  psDir_->setText(s.postScriptFolder);
  psDir_->setVisible(usePsDir_->box()->isChecked());
  psDirBrowse_->setVisible(usePsDir_->box()->isChecked());

  // Paper: a name wins, then a size of its own, else Ghostscript's default page.
  paperUnit_->setCurrentIndex(s.paperUnit <= 2 ? s.paperUnit : -1);
  int paper = -1;
  if (!s.paperName.isEmpty()) {
    // An unknown stored name leaves paper at -1, so no format is selected and ButtonOKClick later
    // keeps the paper settings as they were.
    for (int i = 0; i < int(kPaperSizes.size()); ++i)
      if (s.paperName == QLatin1String(kPaperSizes[i].name)) paper = kFirstNamedPaper + i;
  } else if (s.paperWidth != 0 || s.paperHeight != 0) {
    paper = kPaperUserDefined;
    // A width or height of its own means user-defined. Both values are clamped into the field's
    // range, so values above kMaxPaper show as kMaxPaper.
    paperX_->setValue(std::clamp(s.paperWidth, 0.0, kMaxPaper));
    paperY_->setValue(std::clamp(s.paperHeight, 0.0, kMaxPaper));
  } else {
    paper = kPaperGhostscript;
  }
  paperFormat_->blockSignals(true);
  paperFormat_->setCurrentIndex(paper);
  paperFormat_->blockSignals(false);
  paperUnit_->setCurrentIndex(s.paperUnit <= 2 ? s.paperUnit : -1);
  // Called explicitly because the format was set with signals blocked. It enables the right fields
  // and fills them for a named format.
  ComboBoxPaperFormatChange();

  tiffCompression_->setItemIndex(s.tiffCompression);
  tiffRes_->setValue(s.tiffDpi);
  tiffExtension_->setItemIndex(s.tiffLongExtension ? 0 : 1);
  orientation_->setItemIndex(s.pictureOrientation);
  // Out-of-range coordinates keep the centre default. For example, X 2 and Y 0 check button 2, the
  // top-right one.
  if (s.picturePositionX <= 2 && s.picturePositionY <= 2)
    placement_[s.picturePositionY * 3 + s.picturePositionX]->setChecked(true);
  marginLeft_->setValue(s.pictureMarginLeft);
  marginRight_->setValue(s.pictureMarginRight);
  marginTop_->setValue(s.pictureMarginTop);
  marginBottom_->setValue(s.pictureMarginBottom);
  jobs_->setValue(s.jobs);
  keepOffice_->setValue(s.keepOffice);

  titlePrefix_->setText(s.titlePrefix);
  titleSuffix_->setText(s.titleSuffix);
  titleDefText_->setText(s.fixedTitle);
  // Auto-exclusivity is turned off so all three can be cleared. A stored mode above 2 then leaves
  // none checked, and exclusivity is restored afterwards.
  QRadioButton* titles[3] = {titleNoChange_, titleFile_, titleDef_};
  for (QRadioButton* r : titles) {
    r->setAutoExclusive(false);
    r->setChecked(false);
  }
  if (s.titleMode <= 2) titles[s.titleMode]->setChecked(true);
  for (QRadioButton* r : titles) r->setAutoExclusive(true);

  // Encryption 1 means 40 bit and 2 means 128 bit. Any other value leaves both boxes unchecked.
  bit40_->box()->setChecked(s.encryption == 1);
  bit128_->box()->setChecked(s.encryption == 2);
  openPassword_->setText(s.openPassword);
  protPassword_->setText(s.permissionsPassword);
  const uint8_t sets[3] = {s.userSetPermissions1, s.userSetPermissions2, s.userSetPermissions3};
  const QString names[3] = {s.userSetName1, s.userSetName2, s.userSetName3};
  for (int r = 0; r < 3; ++r) {
    permNames_[r]->setText(names[r]);
    // For example, a stored set with the print and copy flags checks the first and third box of
    // that row.
    for (int c = 0; c < 4; ++c) perms_[r][c]->setChecked(sets[r] & kPermissionFlags[c]);
  }
}

void OptionsDialog::ComboBoxPaperFormatChange() {
  const int paper = paperFormat_->currentIndex();
  paperX_->setEnabled(paper == kPaperUserDefined);
  paperY_->setEnabled(paper == kPaperUserDefined);
  paperUnit_->setEnabled(paper != kPaperGhostscript);
  ShowPaperSize();
}

void OptionsDialog::ShowPaperSize() {
  const int row = paperFormat_->currentIndex() - kFirstNamedPaper;
  const int unit = paperUnit_->currentIndex();
  if (row < 0 || row >= int(kPaperSizes.size()) || unit < 0 || unit > 2) return;
  paperX_->setValue(std::clamp(kPaperSizes[row].size[unit][0], 0.0, kMaxPaper));
  paperY_->setValue(std::clamp(kPaperSizes[row].size[unit][1], 0.0, kMaxPaper));
}

// A password is confirmed only when it is new and not empty. Clearing the field or leaving it
// unchanged needs no repetition. If the repetition is refused, `stored` keeps its old value and
// false is returned.
bool OptionsDialog::TakePassword(QLineEdit* field, QString& stored, const QString& message) {
  QString typed = field->text();
  if (typed != stored && !typed.isEmpty()) {
    if (!PasswordDialog::RepeatPassword(typed, message, this)) return false;
    field->setText(typed);
  }
  stored = typed;
  return true;
}

bool OptionsDialog::ButtonOKClick() {
  ConversionSettings& s = settings_;
  // A refused repetition keeps the dialog open; a permission password taken before
  // an open password is refused stays taken.
  if (!TakePassword(protPassword_, s.permissionsPassword,
                    Translate("Option", "RepeatPswProt",
                              "Bitte wiederholen Sie das Passwort zum Abschalten vom "
                              "Dokumentenschutz.")))
    return false;
  if (!TakePassword(openPassword_, s.openPassword,
                    Translate("Option", "RepeatPswOpen",
                              "Bitte wiederholen Sie das Passwort zum Öffnen vom PDF-Dokument.")))
    return false;

  const QString printer = printer_->currentIndex() >= 0 ? printer_->currentText() : QString();
  // A different printer name resets the stored printer index to -1.
  if (printer != s.printer) s.printerIndex = -1;
  s.printer = printer;

  // An empty installation list, or no selected entry, keeps the stored installation.
  if (pool_.Count() > 0 && ghostscript_->currentIndex() >= 0)
    s.ghostscript = pool_.Items(ghostscript_->currentIndex());
  s.deletePostScript = delPs_->box()->isChecked();
  s.renamePostScriptInputs = renamePs_->box()->isChecked();
  LogEnabled = createLog_->box()->isChecked();
  // Each radio group is written only when one of its items is checked. Otherwise the stored value
  // is kept.
  if (downsampling_->itemIndex() >= 0) s.imageDownsampling = uint8_t(downsampling_->itemIndex());
  if (level_->itemIndex() >= 0) s.pdfCompatibility = uint8_t(level_->itemIndex());
  if (bmpColors_->itemIndex() >= 0) s.bitmapColors = uint8_t(bmpColors_->itemIndex());
  s.jpegColor = jpegRgb_->isChecked();
  s.jpegQuality = uint8_t(jpegQuality_->value());
  s.rasterDpiX = uint16_t(xRes_->value());
  s.rasterDpiY = uint16_t(yRes_->value());
  s.usePostScriptFolder = usePsDir_->box()->isChecked();
  // An empty field stays empty (the run then says that no folder is set); a lone
  // "/" would send the PostScript files into the root folder.
  s.postScriptFolder = psDir_->text().trimmed().isEmpty() ? QString() : WithSlash(psDir_->text());
  // Fixed title is 2, file name is 1, and anything else, including no checked button, is 0.
  s.titleMode = titleDef_->isChecked() ? 2 : titleFile_->isChecked() ? 1 : 0;
  s.titleSuffix = titleSuffix_->text();
  s.titlePrefix = titlePrefix_->text();
  s.fixedTitle = titleDefText_->text();

  // Index -1, for a paper name FillValues did not find, matches no branch and leaves all paper
  // settings unchanged. A named format keeps the stored width and height.
  const int paper = paperFormat_->currentIndex();
  if (paper == kPaperUserDefined) {
    s.paperName.clear();
    s.paperWidth = paperX_->value();
    s.paperHeight = paperY_->value();
  } else if (paper == kPaperGhostscript) {
    s.paperName.clear();
    s.paperWidth = 0;
    s.paperHeight = 0;
  } else if (paper >= kFirstNamedPaper) {
    s.paperName = QString::fromLatin1(kPaperSizes[paper - kFirstNamedPaper].name);
  }
  if (paperUnit_->currentIndex() >= 0) s.paperUnit = uint8_t(paperUnit_->currentIndex());

  // Only one of the two strengths can be checked, so the chain yields 0, 1 or 2.
  s.encryption = bit40_->box()->isChecked() ? 1 : bit128_->box()->isChecked() ? 2 : 0;
  s.openPassword = openPassword_->text();
  s.permissionsPassword = protPassword_->text();
  uint8_t* sets[3] = {&s.userSetPermissions1, &s.userSetPermissions2, &s.userSetPermissions3};
  QString* names[3] = {&s.userSetName1, &s.userSetName2, &s.userSetName3};
  // Each row is rebuilt from zero, so an unchecked box clears its flag in the stored byte.
  for (int r = 0; r < 3; ++r) {
    uint8_t set = 0;
    for (int c = 0; c < 4; ++c)
      if (perms_[r][c]->isChecked()) set |= kPermissionFlags[c];
    *sets[r] = set;
    *names[r] = permNames_[r]->text();
  }

  s.tiffDpi = uint16_t(tiffRes_->value());
  if (tiffCompression_->itemIndex() >= 0)
    s.tiffCompression = uint8_t(tiffCompression_->itemIndex());
  // With no extension checked, the index is -1 and the short extension is stored.
  s.tiffLongExtension = tiffExtension_->itemIndex() == 0;
  if (orientation_->itemIndex() >= 0) s.pictureOrientation = uint8_t(orientation_->itemIndex());
  // The placement group is exclusive, so at most one button matches. If none is checked, the
  // stored position is kept.
  for (int i = 0; i < 9; ++i) {
    if (!placement_[i]->isChecked()) continue;
    s.picturePositionX = uint8_t(i % 3);
    s.picturePositionY = uint8_t(i / 3);
  }
  s.pictureMarginLeft = marginLeft_->value();
  s.pictureMarginRight = marginRight_->value();
  s.pictureMarginTop = marginTop_->value();
  s.pictureMarginBottom = marginBottom_->value();
  s.jobs = jobs_->value();
  s.keepOffice = keepOffice_->value();

  // The first tab is selected again before the dialog closes.
  pages_->setCurrentIndex(0);
  return true;
}

void OptionsDialog::HTMLButtonTestPrinterClick() {
  const QString question = Translate(
      "Option", "TestPrinter",
      "Dieser Vorgang testet, ob mit dem eingestellten Druckertreiber Postscript-Dateien angelegt "
      "werden können. Soll dieser Test nun durchgeführt werden?");
  // Only No cancels. The Escape button of this box is No, so Escape cancels too.
  if (ShowHtmlMessage(this, QString(), question, 0, mbYes | mbNo, DlgKind::Confirmation) == mrNo)
    return;

  // Every control is off while the test runs; each gets back its own state after.
  QList<QWidget*> disabled;
  // Only widgets that are enabled now are collected and later re-enabled. A control that was off
  // before, such as a paper field for a named format, stays off.
  for (QWidget* w : findChildren<QWidget*>())
    if (!w->testAttribute(Qt::WA_Disabled)) {
      w->setEnabled(false);
      disabled.append(w);
    }
  // While this is set, closeEvent and reject refuse to close the dialog, and Enter and Escape
  // reach only disabled buttons.
  testing_ = true;
  // Paints the disabled state at once, because the test blocks the event loop until it ends.
  repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  WriteLog(QStringLiteral("Start Test"));

  PrinterTestOutcome outcome;
  QString error;
  try {
    outcome = RunPrinterTest(printer_->currentIndex() >= 0 ? printer_->currentText() : QString());
    QCoreApplication::processEvents();
  } catch (const std::exception& e) {
    // The error text is kept and shown only after the controls are enabled again and the cursor is
    // restored.
    error = ExceptionText(e);
  }

  QApplication::restoreOverrideCursor();
  QApplication::beep();
  for (QWidget* w : disabled) w->setEnabled(true);
  testing_ = false;

  if (!error.isEmpty()) {
    ShowHtmlMessage(this, QString(), error, 0, mbOK, DlgKind::Error);
    return;
  }
  QString headline, text;
  // PrinterTestMessage fills both headline and text from the outcome, which the box then shows as
  // information.
  PrinterTestMessage(outcome, headline, text);
  ShowHtmlMessage(this, headline, text, 0, mbOK, DlgKind::Information);
}

void OptionsDialog::SpeedButton1Click() {
  OpenWithDesktop(LogFilePath());
}

void OptionsDialog::SpeedButton2Click() {
  // A non-native save dialog with a default suffix, so a typed name without an extension gets
  // ".cab".
  QFileDialog save(this, saveSupport_->toolTip());
  save.setObjectName(QStringLiteral("SaveDialogSupport"));
  save.setOption(QFileDialog::DontUseNativeDialog);
  save.setAcceptMode(QFileDialog::AcceptSave);
  save.setFileMode(QFileDialog::AnyFile);
  save.setNameFilter(Translate("Option", "SupportFilter", "Support-Infos (*.cab)"));
  save.setDefaultSuffix(QStringLiteral("cab"));
  save.selectFile(QStringLiteral("SupportInfo.cab"));
  // Cancelling, or accepting without a file, does nothing.
  if (save.exec() != QDialog::Accepted || save.selectedFiles().isEmpty()) return;
  const QString target = save.selectedFiles().first();

  try {
    // The archive is built at a path of its own and then copied to the chosen file. Any failure is
    // thrown as an exception and shown in the box below.
    const QString archive = BuildSupportArchive(pool_, PrimaryScreenFacts());
    QFile source(archive);
    if (!source.open(QIODevice::ReadOnly))
      throw UserError(archive + QStringLiteral(": ") + source.errorString());
    // The chosen file is replaced only by a whole archive.
    QSaveFile copy(target);
    // A short write counts as a failure. QSaveFile then discards the new data, so the existing
    // target keeps its old content.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(source.readAll()) != source.size() ||
        !copy.commit())
      throw UserError(target + QStringLiteral(": ") + copy.errorString());
  } catch (const std::exception& e) {
    // The text is escaped because the box renders rich text and the message can contain file
    // paths.
    ShowHtmlMessage(this, QString(), ExceptionText(e).toHtmlEscaped(), 0, mbOK, DlgKind::Error);
  }
}

// Only a plain Enter or Escape with no modifier key held is taken. Anything else returns false and
// goes on to normal handling.
bool OptionsDialog::FormKeyDown(QKeyEvent* event) {
  if (IsEnter(event->key()) && event->modifiers() == Qt::NoModifier) {
    ok_->click();
    return true;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    cancel_->click();
    return true;
  }
  return false;
}

// Every filtered child's key press meets FormKeyDown first. Enter in a line edit or combo box
// therefore presses OK, and Escape presses Cancel.
bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key)) return true;
    // For the two password fields, RefusePasswordKey decides whether the key is swallowed.
    if (watched == openPassword_ || watched == protPassword_) return RefusePasswordKey(key);
  } else if (event->type() == QEvent::FocusIn) {
    // Entering a prefix or suffix field selects the file-name mode, and entering the fixed-title
    // field selects that mode. The base filter then still sees the event.
    if (watched == titlePrefix_ || watched == titleSuffix_)
      titleFile_->setChecked(true);
    else if (watched == titleDefText_)
      titleDef_->setChecked(true);
  }
  return QDialog::eventFilter(watched, event);
}

void OptionsDialog::keyPressEvent(QKeyEvent* event) {
  // Handles keys that reach the dialog itself rather than a filtered child.
  if (!FormKeyDown(event)) QDialog::keyPressEvent(event);
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
  if (testing_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape and the window's close button both end here, so a running test blocks them.
void OptionsDialog::reject() {
  if (!testing_) QDialog::reject();
}

// Builds, fills and runs the dialog modally. Returns true only when OK was accepted, and only then
// are all controls written back. Password changes can already be stored if OK was refused.
bool OptionsDialog::Edit(ConversionSettings& settings, const GhostscriptInstallations& pool,
                         QWidget* owner) {
  OptionsDialog dialog(settings, pool, owner);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace qm
