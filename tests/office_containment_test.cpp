// Untrusted office documents stay contained: the office fetches nothing a document
// only links to, ends with the run that started it, cannot be blocked or taken over
// by another local user, and is ended when a document makes it eat memory. Every
// document is made at test time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "stages/office/office_module.h"
#include "stages/office/office_session.h"
#include "support/log.h"
#include "support/paths.h"
#include "test_util.h"

using namespace qm;
using qm::test::PdfText;

namespace {

// Builds every test input in memory (a small zip writer for Word packages, flat OpenDocument text,
// one-colour BMPs), runs the real converter on it, and checks the side effects from outside the
// run. A loopback HTTP server counts connections, /proc command lines show office processes that
// name the run's data folder, rendered PDF pages are scanned for the private colour, and sockets
// owned by another user are planted at the paths the office would use. The fixture skips every
// test when soffice or the office module is missing. After each test, TearDown gives the run's
// office five seconds to end, fails the test if one remains and kills what is left.
const QString kModule = QStringLiteral(QM_TEST_BINARY_DIR "/src/libqmoffice.so");

// Table-driven CRC-32 as zip uses it: all-ones start value and final XOR, one table lookup per
// input byte. The static table is built once, on the first call.
quint32 Crc32(const QByteArray& data) {
  static const auto table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      // Eight shift steps per byte value, XORing in the reflected polynomial whenever a 1 bit
      // falls out, so t[i] is the CRC contribution of byte value i alone.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFu;
  // The low byte of crc XOR the input byte picks the table entry; the remaining 24 bits shift down
  // into it.
  for (const char ch : data) crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Little-endian, as both zip and BMP headers need: Put16(out, 0x1234) appends 0x34 then 0x12. Only
// the low 16 bits of v are written.
void Put16(QByteArray& out, quint32 v) {
  out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
// Low half first, so all four bytes come out little-endian.
void Put32(QByteArray& out, quint32 v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A zip archive made in memory; large parts are deflated.
class Zip {
 public:
  // Writes a central-directory entry into central_, then a local header plus the data into body_.
  // Both headers come from one lambda, so name, CRC and sizes always agree. The CRC and
  // uncompressed size come from the original data; the compressed size comes from packed.
  void Add(const QByteArray& name, const QByteArray& data, bool deflate = false) {
    QByteArray packed = data;
    if (deflate) {
      // qCompress gives a length, a zlib header, raw deflate data and a checksum.
      const QByteArray z = qCompress(data, 9);
      // Drops the 4-byte length and the 2-byte zlib header (6 bytes in front) and the 4-byte
      // checksum at the end. This leaves the raw deflate stream that zip method 8 expects; for
      // example, a 100-byte result keeps bytes 6 to 95.
      packed = z.mid(6, z.size() - 10);
    }
    // The central form adds a leading version field and, after the name length, fields for comment
    // length, disk, attributes and the offset of the local header.
    auto header = [&](QByteArray& out, bool central) {
      Put32(out, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(out, 20);
      Put16(out, 20);
      Put16(out, 0);
      // Method 8 is deflate, 0 is stored.
      Put16(out, deflate ? 8 : 0);
      Put32(out, 0x00210000);  // 1980-01-01 00:00
      Put32(out, Crc32(data));
      Put32(out, quint32(packed.size()));
      Put32(out, quint32(data.size()));
      Put16(out, quint32(name.size()));
      Put16(out, 0);
      if (central) {
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        // This is the offset of the local header about to be written. It is right only because
        // header(central_, true) runs before body_ grows; swapping the two calls would point every
        // entry past its own header.
        Put32(out, quint32(body_.size()));
      }
      out += name;
    };
    header(central_, true);
    header(body_, false);
    body_ += packed;
    ++count_;
  }

  // Appends the end-of-central-directory record after the bodies and the directory: zero disk
  // numbers, the entry count twice, the directory's size, and its offset. The offset equals
  // body_.size() because the directory directly follows the bodies. The method is const, so it can
  // be called more than once.
  QByteArray Finish() const {
    QByteArray out = body_ + central_;
    Put32(out, 0x06054b50);
    Put32(out, 0);
    Put16(out, count_);
    Put16(out, count_);
    Put32(out, quint32(central_.size()));
    Put32(out, quint32(body_.size()));
    Put16(out, 0);
    return out;
  }

 private:
  QByteArray body_, central_;
  int count_ = 0;
};

// A Word document: paragraphs (WordprocessingML) and the document's relationships.
QByteArray Docx(const QByteArray& body, const QByteArray& relationships = {},
                bool deflate = false) {
  // Four parts: content types, the package relationship to word/document.xml, the document's
  // relationships wrapped around `relationships`, and the main part. Only the main part honours
  // `deflate`.
  Zip zip;
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  zip.Add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
              relationships + "</Relationships>");
  // Declares the w, r, wp, a and pic prefixes once, so Para and LinkedPicturePara fragments can be
  // pasted in without their own declarations.
  zip.Add("word/document.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
              body + "</w:body></w:document>",
          deflate);
  return zip.Finish();
}

// One paragraph holding one run. The text is inserted raw, so it must already be valid XML
// content.
QByteArray Para(const QByteArray& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// A 5 cm picture that the document only links to through relationship `id`.
QByteArray LinkedPicturePara(const QByteArray& id) {
  // 1800000 EMU at 360000 EMU per centimetre is the 5 cm. r:link, rather than r:embed, makes the
  // blip point at a relationship instead of a part inside the package.
  return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"1800000\" cy=\"1800000\"/>"
         "<wp:docPr id=\"1\" name=\"Linked\"/><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
         "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"Linked\"/><pic:cNvPicPr/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:link=\"" +
         id +
         "\"/><a:stretch><a:fillRect/></a:stretch>"
         "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1800000\" "
         "cy=\"1800000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
         "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// TargetMode External makes url an outside address rather than a part name. id must match the
// r:link given to LinkedPicturePara.
QByteArray ExternalPicture(const QByteArray& id, const QString& url) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
         "Target=\"" +
         url.toUtf8() + "\" TargetMode=\"External\"/>";
}

// A flat OpenDocument text with the given body and automatic styles ("Break"
// starts a page).
QByteArray Fodt(const QByteArray& body, const QByteArray& styles = {}) {
  // body and styles are inserted unescaped. styles lands inside automatic-styles after the
  // built-in Break style, so callers pass only their own style elements.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
         "office:version=\"1.2\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
         "<office:automatic-styles><style:style style:name=\"Break\" "
         "style:family=\"paragraph\"><style:paragraph-properties fo:break-before=\"page\"/>"
         "</style:style>" +
         styles + "</office:automatic-styles><office:body><office:text>" + body +
         "</office:text></office:body></office:document>\n";
}

// A picture in one colour, as a 24-bit BMP.
constexpr std::array<int, 3> kPrivateColour = {40, 200, 110};
// A 54-byte header (14-byte file header plus 40-byte info header) followed by size rows of size
// pixels, each row padded to a multiple of 4 bytes. Size 64 gives rows of 192 bytes and a file of
// 54 + 192*64 = 12342 bytes; size 5 gives 15 bytes padded to 16.
QByteArray SolidBmp(int size) {
  const int row = (size * 3 + 3) & ~3;
  QByteArray bmp("BM");
  Put32(bmp, 54 + row * size);
  Put32(bmp, 0);
  Put32(bmp, 54);
  Put32(bmp, 40);
  Put32(bmp, size);
  // A positive height stores the rows bottom-up, which makes no difference for one colour.
  Put32(bmp, size);
  Put16(bmp, 1);
  Put16(bmp, 24);
  // Compression, image size, both resolutions and both palette counts are zero: uncompressed, with
  // no palette.
  for (int i = 0; i < 6; ++i) Put32(bmp, 0);
  QByteArray line;
  // Each BMP pixel is stored blue, green, red, hence the reversed indices.
  for (int x = 0; x < size; ++x)
    line.append(char(kPrivateColour[2]))
        .append(char(kPrivateColour[1]))
        .append(char(kPrivateColour[0]));
  // Pads the line up to row, the 4-byte multiple.
  line.append(QByteArray(row - line.size(), '\0'));
  for (int y = 0; y < size; ++y) bmp += line;
  return bmp;
}

// An HTTP server on the loopback that counts every connection and answers each
// with a picture.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
      std::abort();
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Writing to the pipe wakes the poll in Serve, which then returns. join comes before the close
  // calls, so the thread never polls a closed descriptor.
  ~Listener() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    ::close(fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  QString Url(const char* name) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(QLatin1String(name));
  }
  // count_ is atomic because Serve increments it on its own thread; callers compare values read
  // before and after a run.
  int connections() const { return count_; }

 private:
  // Every accepted connection counts, even one that sends nothing. The request is read once,
  // waiting at most two seconds, only to drain it. Every request, whatever its path, gets the same
  // 64-pixel picture over HTTP/1.0, and then the connection is closed.
  void Serve() {
    const QByteArray picture = SolidBmp(64);
    const QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Type: image/bmp\r\nContent-Length: " +
                              QByteArray::number(picture.size()) + "\r\n\r\n" + picture;
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // An interrupted poll is simply retried.
      if (::poll(fds, 2, -1) < 0) continue;
      // The stop pipe is checked before accept, so a connection still pending at shutdown is not
      // counted.
      if (fds[1].revents) return;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++count_;
      char buf[4096];
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 2000) > 0) (void)!::read(client, buf, sizeof buf);
      (void)!::write(client, answer.constData(), size_t(answer.size()));
      ::close(client);
    }
  }

  int fd_ = -1, port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> count_{0};
  std::thread thread_;
};

// Processes whose command line names `folder`, as a path or inside a file URL: the
// office of a run names its profile, which lies in the run's data folder.
QList<pid_t> ProcessesNaming(const QString& folder) {
  QList<pid_t> pids;
  const QByteArray path = folder.toUtf8(), url = QUrl::fromLocalFile(folder).toEncoded();
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    const pid_t pid = entry.toInt(&numeric);
    if (!numeric || pid == ::getpid()) continue;
    QFile f("/proc/" + entry + "/cmdline");
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray cmdline = f.readAll().replace('\0', ' ');
    if (cmdline.contains(path) || cmdline.contains(url)) pids << pid;
  }
  return pids;
}

// The processes still naming `folder` once they had up to five seconds to end.
QList<pid_t> LeftAfterFiveSeconds(const QString& folder) {
  // Rescans every 100 ms against a steady-clock deadline. It returns at once when nothing names
  // the folder, and after about five seconds at most otherwise.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  QList<pid_t> left = ProcessesNaming(folder);
  while (!left.isEmpty() && std::chrono::steady_clock::now() < end) {
    QThread::msleep(100);
    left = ProcessesNaming(folder);
  }
  return left;
}

// Renders every page at 30 dpi into PPM files beginning with prefix. It reports whether any pixel
// on any page lies within 23 of colour in every channel.
bool HasColourNear(const QString& pdf, const std::array<int, 3>& colour, const QString& prefix) {
  // pdftoppm does not create the folder it writes into.
  QDir().mkpath(QFileInfo(prefix).absolutePath());
  test::Exec("pdftoppm", {"-r", "30", pdf, prefix});
  bool found = false;
  // Matches prefix's file name followed by anything, so every page-numbered output of pdftoppm is
  // checked. Callers pass distinct prefixes per input so one case never sees another's pages.
  for (const QFileInfo& page : QDir(QFileInfo(prefix).absolutePath())
                                   .entryInfoList({QFileInfo(prefix).fileName() + "*.ppm"})) {
    const QByteArray ppm = test::ReadAll(page.filePath());
    // P6 header: magic, width, height, maximum, each followed by one white space.
    int at = 0;
    // Counts a field at each whitespace character that ends a token and stops just past the
    // fourth, leaving at on the first pixel byte. For "P6\n64 64\n255\n", at ends after the
    // newline that follows 255.
    for (int fields = 0; fields < 4 && at < ppm.size(); ++at)
      if (QChar(ppm[at]).isSpace() && at > 0 && !QChar(ppm[at - 1]).isSpace()) ++fields;
    // Steps through RGB triples; a trailing partial pixel is ignored.
    for (int i = at; i + 2 < ppm.size(); i += 3)
      if (std::abs(quint8(ppm[i]) - colour[0]) < 24 &&
          std::abs(quint8(ppm[i + 1]) - colour[1]) < 24 &&
          std::abs(quint8(ppm[i + 2]) - colour[2]) < 24)
        found = true;
  }
  return found;
}

// A socket another user owns, listening on `path` and never answering.
class ForeignSocket {
 public:
  // Removes anything already at path, binds and listens there, then gives the socket file to uid
  // and gid 65534. ok_ is true only if all three steps succeed, and the chown needs root.
  explicit ForeignSocket(const QString& path) : path_(QFile::encodeName(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ::unlink(path_.constData());
    qstrncpy(addr.sun_path, path_.constData(), sizeof addr.sun_path);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::listen(fd_, 16) == 0 && ::chown(path_.constData(), 65534, 65534) == 0;
  }
  ~ForeignSocket() {
    ::close(fd_);
    ::unlink(path_.constData());
  }
  bool ok() const { return ok_; }
  // Whether anybody connected (the connection waits unaccepted in the backlog).
  bool used() const {
    // A zero-timeout poll. A listening socket reads as ready while a connection waits in its
    // backlog, and nothing here accepts, so one connection leaves it ready for the socket's whole
    // life.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  QByteArray path_;
  int fd_ = -1;
  bool ok_ = false;
};

// The socket path of an office pipe name (the office's own naming in /tmp).
QString PipeSocket(const QString& name) {
  // Uses the test's real uid, the same uid as the run it starts.
  return QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(name);
}

// The office's single-instance pipe: named after the MD5 of its profile's URL in
// UTF-16, each byte in hex without leading zeros.
QString SingleInstanceSocket(const QString& profileFolder) {
  // The path is cleaned of trailing or doubled separators before becoming a URL. The hash covers
  // the URL's UTF-16 code units in host byte order, two bytes per QChar.
  const QString url =
      QString::fromLatin1(QUrl::fromLocalFile(QDir::cleanPath(profileFolder)).toEncoded());
  const QByteArray md5 = QCryptographicHash::hash(
      QByteArray(reinterpret_cast<const char*>(url.utf16()), url.size() * 2),
      QCryptographicHash::Md5);
  QString name = "SingleOfficeIPC_";
  // Bytes below 16 give a single digit, so the bytes 0x0a, 0xff become "aff".
  for (const char b : md5) name += QString::number(quint8(b), 16);
  return PipeSocket(name);
}

// Set once per suite: SetUpTestSuite stores the reason to skip in gSkip, and every SetUp and
// TearDown checks gReady.
bool gReady = false;
QString gSkip;

class OfficeContainmentTest : public ::testing::Test {
 protected:
  // QM_OFFICE_MODULE is set to the freshly built library before LoadOfficeModule is tried. A
  // missing soffice is reported first, whatever the module does.
  static void SetUpTestSuite() {
    qputenv("QM_OFFICE_MODULE", kModule.toUtf8());
    if (QStandardPaths::findExecutable("soffice").isEmpty())
      gSkip = "LibreOffice (soffice) is not installed";
    else if (LoadOfficeModule() == nullptr)
      gSkip = "the office module was not built (libreoffice-dev missing)";
    gReady = gSkip.isEmpty();
  }

  void SetUp() override {
    if (!gReady) GTEST_SKIP() << gSkip.toStdString();
    QDir().mkpath(work);
  }

  void TearDown() override {
    if (!gReady) return;
    // Runs after every test, so a test that leaves an office running fails here even if its own
    // checks passed. Leftovers are killed so they cannot disturb the next test.
    const QList<pid_t> left = LeftAfterFiveSeconds(env.dataFolder());
    EXPECT_TRUE(left.isEmpty()) << "an office of the run is still running";
    for (pid_t pid : left) ::kill(pid, SIGKILL);
  }

  void Settings(const QByteArray& lines) {
    // Rewrites the whole settings file as one [Allgemein] section with CRLF line ends, so each
    // call discards earlier settings.
    test::WriteFile(env.settingsFile(), "[Allgemein]\r\n" + lines);
  }

  test::ProcResult Run(const QStringList& inputs) {
    // Runs inside work and writes PDFs to out, so inputs are named relative to work.
    return test::RunQuillmark(QStringList{"-format=pdf", "-outdir=" + out} + inputs, work);
  }

  // Whether the run's office was cut off from the network (not every kernel allows it).
  bool OfficeHadNoNetwork() const { return env.log().contains("LibreOffice ohne Netzzugang"); }

  QString Pdf(const QString& input) {
    // completeBaseName drops only the last suffix: big.doc gives out/big.pdf.
    return out + "/" + QFileInfo(input).completeBaseName() + ".pdf";
  }

  // Declared before work and out, so env is built first and their initialisers can use it.
  test::TempEnv env;
  QString work = env.path("work");
  QString out = env.path("out");
};

// Two linked pictures come from the loopback server, and one from a file outside the input folder;
// both have the private colour.
TEST_F(OfficeContainmentTest, LinkedContentIsNeitherFetchedNorRead) {
  Listener web;
  const QString privatePicture = env.path("elsewhere/private.bmp");
  test::WriteFile(privatePicture, SolidBmp(64));
  const QString fileUrl = QUrl::fromLocalFile(privatePicture).toString();
  const QByteArray text = "Linked Picture Kilo";
  struct Case {
    const char* input;
    QByteArray content;
    bool refused;          // not a document of its kind: refused before it is loaded
    QString logged;        // the skipped link the log names
    bool needsOwnNetwork;  // only an office without network fetches nothing
  };
  // Each case writes one input, runs it and compares the server's counter before and after.
  const std::vector<Case> cases = {
      {"web.docx",
       Docx(Para(text) + LinkedPicturePara("rId7"), ExternalPicture("rId7", web.Url("x.bmp"))),
       false, web.Url("x.bmp"), false},
      {"flat.doc",
       Fodt("<text:p>" + text +
            "</text:p><text:p><draw:frame draw:name=\"Linked\" text:anchor-type=\"as-char\" "
            "svg:width=\"5cm\" svg:height=\"5cm\"><draw:image xlink:href=\"" +
            web.Url("y.bmp").toUtf8() +
            "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>"
            "</draw:frame></text:p>"),
       false, web.Url("y.bmp"), false},
      {"local.docx", Docx(Para(text) + LinkedPicturePara("rId7"), ExternalPicture("rId7", fileUrl)),
       false, fileUrl, false},
      {"page.doc",
       "<!DOCTYPE html>\n<html><head><title>Page</title><link rel=\"stylesheet\" href=\"" +
           web.Url("style.css").toUtf8() + "\"></head><body><p>" + text + "</p><img src=\"" +
           web.Url("z.bmp").toUtf8() + "\" width=\"200\" height=\"200\"></body></html>\n",
       true,
       {},
       false},
      // A paragraph's background picture is fetched despite the office's own setting.
      {"background.doc",
       Fodt("<text:p text:style-name=\"Back\">" + text + "</text:p>",
            "<style:style style:name=\"Back\" style:family=\"paragraph\">"
            "<style:paragraph-properties><style:background-image xlink:href=\"" +
                web.Url("back.bmp").toUtf8() +
                "\" xlink:type=\"simple\" xlink:actuate=\"onLoad\"/>"
                "</style:paragraph-properties></style:style>"),
       false,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    test::WriteFile(work + "/" + c.input, c.content);
    const int before = web.connections();
    const auto r = Run({c.input});
    const QString why = env.savedExitText().join("\n");
    // Cases marked needsOwnNetwork are checked for fetches and colour only when the log shows the
    // office had no network.
    const bool contained = !c.needsOwnNetwork || OfficeHadNoNetwork();
    // The HTML input carries a .doc name, so it must be refused with exit code 4 and a message
    // about the extension, with no PDF to check.
    if (c.refused) {
      EXPECT_EQ(r.exitCode, 4);
      EXPECT_TRUE(why.contains("Endung")) << why.toStdString();
    } else {
      EXPECT_EQ(r.exitCode, 0) << why.toStdString();
      EXPECT_TRUE(PdfText(Pdf(c.input)).contains(text));
      if (contained) {
        // The server and the private file both give the private colour, so a fetched or read
        // picture of either kind would show up here.
        EXPECT_FALSE(HasColourNear(Pdf(c.input), kPrivateColour, env.path("pages/") + c.input))
            << "the linked picture is in the PDF";
      }
      if (!c.logged.isEmpty()) {
        EXPECT_TRUE(env.log().contains("nicht geladen: " + c.logged)) << "the log names the link";
      }
    }
    if (contained) {
      EXPECT_EQ(web.connections(), before) << "the office fetched a link";
    }
  }
}

// One document links both a local file and a web picture while OfficeLinkedPictures=1. The web
// link must stay unfetched and logged even though linked pictures were asked for.
TEST_F(OfficeContainmentTest, LinkedLocalPicturesPrintWhenAskedButTheNetworkStaysOut) {
  Listener web;
  const QString privatePicture = env.path("elsewhere/private.bmp");
  test::WriteFile(privatePicture, SolidBmp(64));
  test::WriteFile(
      work + "/both.docx",
      Docx(Para("Linked Picture Kilo") + LinkedPicturePara("rId7") + LinkedPicturePara("rId8"),
           ExternalPicture("rId7", QUrl::fromLocalFile(privatePicture).toString()) +
               ExternalPicture("rId8", web.Url("x.bmp"))));
  Settings("OfficeLinkedPictures=1\r\n");
  const auto r = Run({"both.docx"});
  EXPECT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  EXPECT_EQ(web.connections(), 0) << "the office fetched a link";
  EXPECT_TRUE(env.log().contains("nicht geladen: " + web.Url("x.bmp")));
  // Only an office without network may read linked files: it could fetch the others.
  EXPECT_EQ(HasColourNear(Pdf("both.docx"), kPrivateColour, env.path("pages/both")),
            OfficeHadNoNetwork());
}

// 1500 paragraphs in the Break style, each starting a page and holding twelve copies of the
// sentence.
TEST_F(OfficeContainmentTest, KilledRunLeavesNoOfficeAndNoFileBehind) {
  // Enough pages that the office is still printing when the run is ended.
  QByteArray pages;
  const QByteArray words =
      "Containment Lima keeps the office printing for a while with enough words on every page "
      "to fill several lines of text. ";
  for (int p = 0; p < 1500; ++p)
    pages += "<text:p text:style-name=\"Break\">" + words.repeated(12) + "</text:p>";
  struct Case {
    const char* name;
    int signal;
  };
  // SIGKILL gives the run no chance to clean up, while SIGTERM lets it react. In both cases no
  // office may remain and no file may be added to work.
  for (const Case& c : {Case{"SIGKILL", SIGKILL}, Case{"SIGTERM", SIGTERM}}) {
    SCOPED_TRACE(c.name);
    // A fresh work folder per case, so the file check below sees only this case's run.
    QDir(work).removeRecursively();
    test::WriteFile(work + "/big.doc", Fodt(pages));
    // Removing the log makes the wait below react only to this run's line.
    QFile::remove(LogFilePath());
    QProcess run;
    run.setWorkingDirectory(work);
    run.start(QM_QUILLMARK_EXE, {"-format=pdf", "-outdir=" + out, "big.doc"});
    ASSERT_TRUE(run.waitForStarted());
    // The document is open once the log says so; its print follows.
    while (!env.log().contains("Dokument verbunden") && run.state() == QProcess::Running)
      QThread::msleep(20);
    ASSERT_EQ(run.state(), QProcess::Running) << env.log().toStdString();
    // Confirms there is an office to be left behind, so the check after the kill is not empty by
    // accident.
    ASSERT_FALSE(ProcessesNaming(env.dataFolder()).isEmpty()) << "the run's office is running";
    ::kill(pid_t(run.processId()), c.signal);
    run.waitForFinished();
    EXPECT_EQ(LeftAfterFiveSeconds(env.dataFolder()), QList<pid_t>());
    // Hidden and System also list dot files and sockets; only the input may remain.
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System).join(" "), "big.doc")
        << "nothing new in the input folder";
    // TearDown runs only after both cases, so leftovers of the first case are killed here.
    for (pid_t pid : ProcessesNaming(env.dataFolder())) ::kill(pid, SIGKILL);
  }
}

TEST_F(OfficeContainmentTest, SocketsOfAnotherUserAreNeverUsed) {
  // Giving the socket file to another user needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a socket to another user";
  test::WriteFile(work + "/letter.docx", Docx(Para("Socket Mike") + Para("second line")));
  // Bounds the time a blocked office would take to fail.
  Settings("OfficeTimeout=20\r\n");
  // Each path is the one the next run would use: a run may have moved to a new name.
  struct Case {
    const char* name;
    QString (*socket)();
  };
  // Captureless lambdas convert to the plain function pointers in Case.
  const std::vector<Case> cases = {
      {"the office's pipe", [] { return PipeSocket(OfficePipeName()); }},
      {"the profile's single-instance pipe",
       [] { return SingleInstanceSocket(OfficeProfileFolder()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString socket = c.socket();
    // foreign lives until the end of the iteration, so the socket exists for the whole run and is
    // removed before the next case.
    ForeignSocket foreign(socket);
    ASSERT_TRUE(foreign.ok()) << socket.toStdString();
    QFile::remove(Pdf("letter.docx"));
    const auto r = Run({"letter.docx"});
    EXPECT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
    EXPECT_TRUE(PdfText(Pdf("letter.docx")).contains("Socket Mike"));
    EXPECT_FALSE(foreign.used()) << "the run connected to another user's socket";
    // Expects no fallback retry: the office started cleanly despite the planted socket.
    EXPECT_FALSE(env.log().contains("LibreOffice nicht erreicht")) << "the first attempt worked";
  }
}

// Each Para("x") is 34 bytes, so the main part holds about 10 MB of XML; level-9 deflate shrinks
// it to a few kilobytes.
TEST_F(OfficeContainmentTest, OfficeEatingMemoryIsEndedAndTheDocumentFails) {
  // Megabytes of paragraphs that deflate to a few kilobytes.
  test::WriteFile(work + "/bomb.docx",
                  Docx(Para("Bomb November") + Para("x").repeated(300000), {}, true));
  // The timeout is long enough that the memory limit, not the timeout, should end the office.
  Settings("OfficeTimeout=60\r\nOfficeMemoryMB=400\r\n");
  const auto r = Run({"bomb.docx"});
  // The document must fail with exit code 4, and the message must name the 400 MB limit.
  EXPECT_EQ(r.exitCode, 4);
  const QString text = env.savedExitText().join("\n");
  EXPECT_TRUE(text.contains("400 MB")) << text.toStdString();
  // No partial PDF may be left behind.
  EXPECT_FALSE(QFileInfo::exists(Pdf("bomb.docx")));
}

}  // namespace
