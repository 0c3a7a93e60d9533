// The program's LibreOffice layer: talks UNO to an office that accepts on a pipe.
// Loaded at run time by the program (see core/office/office_api.h), so nothing here
// may be needed for the program to start.
#include <dlfcn.h>

#include <map>

#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/NoSuchElementException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XTextGraphicObjectsSupplier.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <memory>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "stages/office/office_api.h"

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace qm::office {
namespace {

// Passes the byte length explicitly, so the conversion uses the whole string and does not stop at
// an embedded NUL byte.
OUString U(const std::string& s) {
  return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}
// Encodes to UTF-8 and copies through getStr(), so the result ends at the first NUL character if
// the text holds one.
std::string S(const OUString& s) {
  return OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}

// Every failure leaves this layer as std::runtime_error, so callers never need UNO exception
// types.
[[noreturn]] void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

// Turns every UNO error into the plain error type of the interface.
template <class F>
auto Guard(const char* what, F&& f) -> decltype(f()) {
  // The value of f passes through unchanged. DisposedException is caught before the general UNO
  // Exception it derives from, or it would get the generic message. A std::runtime_error thrown by
  // Fail inside f is not a UNO exception and passes through untouched.
  try {
    return f();
  } catch (const css::lang::DisposedException& e) {
    Fail(std::string(what) + ": LibreOffice ist nicht mehr erreichbar (" + S(e.Message) + ")");
  } catch (const css::uno::Exception& e) {
    const std::string text = S(e.Message);
    // A UNO exception with an empty message still yields a readable text: the what prefix followed
    // by a fixed fallback word.
    Fail(std::string(what) + ": " + (text.empty() ? "UNO-Fehler" : text));
  }
}

// The name is converted with createFromAscii, so only ASCII property names may be passed here.
css::beans::PropertyValue Prop(const char* name, const Any& value) {
  css::beans::PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

// Copies the vector into a UNO sequence; an empty vector gives an empty sequence.
Sequence<css::beans::PropertyValue> Props(const std::vector<css::beans::PropertyValue>& v) {
  return Sequence<css::beans::PropertyValue>(v.data(), static_cast<sal_Int32>(v.size()));
}

// The folder of the office's own libraries, where its bootstrap files lie.
std::string OfficeProgramFolder() {
  // dladdr on rtl_uString_new reports the shared library that provides that runtime function. Its
  // directory is then taken as the folder that also holds fundamentalrc; for example,
  // /opt/office/program/libx.so gives /opt/office/program.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&rtl_uString_new), &info) == 0 || info.dli_fname == nullptr)
    Fail("LibreOffice-Bibliotheken nicht gefunden");
  std::string path = info.dli_fname;
  return path.substr(0, path.rfind('/'));
}

// The local side of every bridge, made once per process: the office's type
// libraries describe the calls that travel over the pipe.
Reference<css::uno::XComponentContext> LocalContext() {
  // The function-local static runs the lambda once, and thread-safely, on the first call.
  // URE_BOOTSTRAP must be set before defaultBootstrap_InitialComponentContext reads it. If
  // bootstrapping throws, the static stays uninitialized and the next call tries again.
  static Reference<css::uno::XComponentContext> context = [] {
    rtl::Bootstrap::set("URE_BOOTSTRAP",
                        U("vnd.sun.star.pathname:" + OfficeProgramFolder() + "/fundamentalrc"));
    return cppu::defaultBootstrap_InitialComponentContext();
  }();
  return context;
}

// A shape counts as content unless it says it is an empty presentation placeholder. Shapes without
// a property set therefore count as content. A null page, or a page with no shapes, has no
// content.
bool HasContent(const Reference<css::drawing::XDrawPage>& page) {
  if (!page.is()) return false;
  for (sal_Int32 i = 0; i < page->getCount(); ++i) {
    Reference<css::beans::XPropertySet> shape(page->getByIndex(i), UNO_QUERY);
    bool emptyPlaceholder = false;
    if (shape.is() && shape->getPropertySetInfo()->hasPropertyByName("IsEmptyPresentationObject"))
      shape->getPropertyValue("IsEmptyPresentationObject") >>= emptyPlaceholder;
    if (!emptyPlaceholder) return true;
  }
  return false;
}

// Returns an empty string when the URL is not convertible to a system path, so a comparison with a
// real path then never matches.
std::string SystemPath(const OUString& url) {
  OUString path;
  if (osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None) return {};
  return S(path);
}

// Unlike SystemPath, a failed conversion throws here, because the URL is about to be handed to the
// office.
OUString FileUrl(const std::string& path) {
  OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(U(path), url) != osl::FileBase::E_None)
    Fail("Ungültiger Pfad: " + path);
  return url;
}

// Scans every entry without stopping, so a name given twice yields its last value. A missing name,
// or a value of another type, leaves the value-initialized T, for example an empty OUString.
template <class T>
T ValueOf(const Sequence<css::beans::PropertyValue>& props, const char* name) {
  T value{};
  for (const css::beans::PropertyValue& p : props)
    if (p.Name.equalsAscii(name)) p.Value >>= value;
  return value;
}

// Changes one value of the office's configuration, for this and later documents.
void SetConfig(const Reference<css::uno::XComponentContext>& context, const char* node,
               const char* name, const Any& value) {
  // The provider is fetched for each call. The node path goes in as the "nodepath" argument of an
  // update access on that configuration node.
  Reference<css::lang::XMultiServiceFactory> provider =
      css::configuration::theDefaultProvider::get(context);
  css::beans::NamedValue path;
  path.Name = "nodepath";
  path.Value <<= OUString::createFromAscii(node);
  Sequence<Any> args(1);
  args.getArray()[0] <<= path;
  Reference<css::container::XNameReplace> access(
      provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess",
                                            args),
      UNO_QUERY_THROW);
  // Any equality compares type and value, so an unchanged value costs no write and no commit. A
  // name missing from the node makes getByName throw.
  if (access->getByName(OUString::createFromAscii(name)) == value) return;
  access->replaceByName(OUString::createFromAscii(name), value);
  // replaceByName alone only stages the change; commitChanges makes it take effect in the office's
  // configuration.
  Reference<css::util::XChangesBatch>(access, UNO_QUERY_THROW)->commitChanges();
}

// The address a picture object links to: a shape tells it directly, a picture in a
// text document through its graphic's origin. Empty for an embedded picture.
OUString LinkOf(const Reference<css::beans::XPropertySet>& object) {
  // An object without a property set has no link.
  if (!object.is()) return {};
  const Reference<css::beans::XPropertySetInfo> info = object->getPropertySetInfo();
  OUString url;
  try {
    // Only a failure to read GraphicURL is swallowed; a failure on the Graphic path below
    // propagates to the caller's Guard.
    if (info->hasPropertyByName("GraphicURL")) object->getPropertyValue("GraphicURL") >>= url;
  } catch (const css::uno::Exception&) {
    // Text documents only accept this property, they do not tell it.
  }
  // The graphic's OriginURL is consulted only when GraphicURL gave nothing.
  if (url.isEmpty() && info->hasPropertyByName("Graphic")) {
    Reference<css::beans::XPropertySet> graphic(object->getPropertyValue("Graphic"), UNO_QUERY);
    if (graphic.is() && graphic->getPropertySetInfo()->hasPropertyByName("OriginURL"))
      graphic->getPropertyValue("OriginURL") >>= url;
  }
  // URLs in the office's internal scheme and data: URIs carry the picture itself rather than point
  // to a file, so they count as embedded.
  if (url.startsWith("vnd.sun.star.") || url.startsWith("data:")) return {};
  return url;
}

// Adds the link of each shape, and recurses into each shape that is itself a group. The set keeps
// each URL once, however often it appears.
void CollectLinks(const Reference<css::container::XIndexAccess>& shapes,
                  std::set<std::string>& links) {
  if (!shapes.is()) return;
  for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
    Reference<css::uno::XInterface> shape(shapes->getByIndex(i), UNO_QUERY);
    const OUString url = LinkOf(Reference<css::beans::XPropertySet>(shape, UNO_QUERY));
    if (!url.isEmpty()) links.insert(S(url));
    // Groups hold shapes of their own.
    Reference<css::drawing::XShapes> group(shape, UNO_QUERY);
    // A group's own link was already checked above, before its members are visited.
    if (group.is()) CollectLinks(Reference<css::container::XIndexAccess>(group, UNO_QUERY), links);
  }
}

// Wraps one document component; each public call runs through Guard, so a UNO failure arrives as
// std::runtime_error. Destroying the object only drops the reference: the document stays open in
// the office until Close is called.
class UnoDocument : public Document {
 public:
  explicit UnoDocument(Reference<css::lang::XComponent> doc) : doc_(std::move(doc)) {}

  // Reads the filter from the model's load arguments; a component that is not a model makes Guard
  // report an error.
  std::string FilterName() override { return Arg("FilterName"); }

  // The services are checked in a fixed order, and the first one supported wins. A document
  // supporting none of the three gives an empty string.
  std::string DocumentService() override {
    return Guard("DocumentService", [&] {
      Reference<css::lang::XServiceInfo> info(doc_, UNO_QUERY_THROW);
      for (const char* service :
           {"com.sun.star.presentation.PresentationDocument",
            "com.sun.star.sheet.SpreadsheetDocument", "com.sun.star.text.TextDocument"})
        if (info->supportsService(OUString::createFromAscii(service))) return std::string(service);
      return std::string();
    });
  }

  // Empty when the printer descriptor has no "Name" entry holding a string.
  std::string PrinterName() override {
    return Guard("getPrinter", [&] {
      Reference<css::view::XPrintable> printable(doc_, UNO_QUERY_THROW);
      const Sequence<css::beans::PropertyValue> props = printable->getPrinter();
      for (sal_Int32 i = 0; i < props.getLength(); ++i) {
        OUString name;
        if (props[i].Name == "Name" && (props[i].Value >>= name)) return S(name);
      }
      return std::string();
    });
  }

  // Both outputs are zeroed first, so they stay 0 unless a positive PaperSize is found. The
  // conversion from 1/100 mm to points gives, for 21000 by 29700, 595.3 by 841.9.
  void PaperSize(double& width, double& height) override {
    width = height = 0;
    Guard("getPrinter", [&] {
      Reference<css::view::XPrintable> printable(doc_, UNO_QUERY_THROW);
      const Sequence<css::beans::PropertyValue> props = printable->getPrinter();
      for (sal_Int32 i = 0; i < props.getLength(); ++i) {
        css::awt::Size size;
        if (props[i].Name == "PaperSize" && (props[i].Value >>= size) && size.Width > 0 &&
            size.Height > 0) {
          width = size.Width * 72.0 / 2540.0;  // 1/100 mm
          height = size.Height * 72.0 / 2540.0;
        }
      }
    });
  }

  // Only the printer name is passed; the descriptor carries no other property.
  void SetPrinter(const std::string& name) override {
    Guard("setPrinter", [&] {
      Reference<css::view::XPrintable> printable(doc_, UNO_QUERY_THROW);
      printable->setPrinter(Props({Prop("Name", Any(U(name)))}));
    });
  }

  // Only text documents have these settings; every other kind reads as false.
  bool PrintReversed() override {
    return Guard("PrintReversed", [&] {
      Reference<css::beans::XPropertySet> settings = TextSettings();
      bool on = false;
      if (settings.is()) settings->getPropertyValue("PrintReversed") >>= on;
      return on;
    });
  }

  // For a document that is not a text document, this does nothing and reports no error.
  void SetPrintReversed(bool on) override {
    Guard("PrintReversed", [&] {
      Reference<css::beans::XPropertySet> settings = TextSettings();
      if (settings.is()) settings->setPropertyValue("PrintReversed", Any(on));
    });
  }

  // The result is -1 for anything that is not a presentation, 0 for a single slide with only empty
  // placeholders, and otherwise the page count. For example, two empty slides give 2, because only
  // the count-of-one case is checked.
  int SlideCount() override {
    return Guard("Slides", [&] {
      Reference<css::drawing::XDrawPagesSupplier> supplier(doc_, UNO_QUERY);
      Reference<css::lang::XServiceInfo> info(doc_, UNO_QUERY);
      if (!supplier.is() || !info.is() ||
          !info->supportsService("com.sun.star.presentation.PresentationDocument"))
        return -1;
      Reference<css::drawing::XDrawPages> pages = supplier->getDrawPages();
      const sal_Int32 count = pages->getCount();
      // The office gives a presentation without slides a blank slide of its own,
      // which holds nothing but empty placeholders: that counts as no slide.
      if (count == 1 &&
          !HasContent(Reference<css::drawing::XDrawPage>(pages->getByIndex(0), UNO_QUERY)))
        return 0;
      return static_cast<int>(count);
    });
  }

  // Uses the first page's size only. For example, 28000 by 15750 hundredths of a millimetre give
  // 793.7 by 446.5 points. Any missing piece or non-positive size leaves both outputs at 0.
  void SlideSize(double& width, double& height) override {
    width = height = 0;
    Guard("SlideSize", [&] {
      Reference<css::drawing::XDrawPagesSupplier> supplier(doc_, UNO_QUERY);
      Reference<css::lang::XServiceInfo> info(doc_, UNO_QUERY);
      if (!supplier.is() || !info.is() ||
          !info->supportsService("com.sun.star.presentation.PresentationDocument"))
        return;
      Reference<css::drawing::XDrawPages> pages = supplier->getDrawPages();
      if (pages->getCount() < 1) return;
      Reference<css::beans::XPropertySet> page(pages->getByIndex(0), UNO_QUERY);
      if (!page.is()) return;
      sal_Int32 w = 0, h = 0;  // 1/100 mm
      page->getPropertyValue("Width") >>= w;
      page->getPropertyValue("Height") >>= h;
      if (w <= 0 || h <= 0) return;
      width = w * 72.0 / 2540.0;
      height = h * 72.0 / 2540.0;
    });
  }

  // Gathers links from three sources: the text graphic objects, the single draw page, and every
  // draw page. The set merges duplicates across sources, and the vector comes out in the set's
  // sorted order.
  std::vector<std::string> LinkedPictures() override {
    return Guard("LinkedPictures", [&] {
      std::set<std::string> links;
      Reference<css::text::XTextGraphicObjectsSupplier> text(doc_, UNO_QUERY);
      if (text.is()) {
        Reference<css::container::XNameAccess> pictures = text->getGraphicObjects();
        for (const OUString& name : pictures->getElementNames()) {
          const OUString url =
              LinkOf(Reference<css::beans::XPropertySet>(pictures->getByName(name), UNO_QUERY));
          if (!url.isEmpty()) links.insert(S(url));
        }
      }
      // A text document offers its one draw page only through this older interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      Reference<css::drawing::XDrawPageSupplier> page(doc_, UNO_QUERY);
      if (page.is())
        CollectLinks(Reference<css::container::XIndexAccess>(page->getDrawPage(), UNO_QUERY),
                     links);
#pragma GCC diagnostic pop
      Reference<css::drawing::XDrawPagesSupplier> pages(doc_, UNO_QUERY);
      if (pages.is()) {
        Reference<css::drawing::XDrawPages> all = pages->getDrawPages();
        for (sal_Int32 i = 0; i < all->getCount(); ++i)
          CollectLinks(Reference<css::container::XIndexAccess>(all->getByIndex(i), UNO_QUERY),
                       links);
      }
      return std::vector<std::string>(links.begin(), links.end());
    });
  }

  // Prints one collated copy into options.fileName. With no page range given, the office prints
  // all pages.
  void Print(const PrintOptions& options) override {
    Guard("print", [&] {
      Reference<css::view::XPrintable> printable(doc_, UNO_QUERY_THROW);
      std::vector<css::beans::PropertyValue> props{
          Prop("FileName", Any(U(options.fileName))),
          Prop("CopyCount", Any(sal_Int16(1))),
          Prop("Collate", Any(true)),
          // Synchronous: the call returns once the job is in the file.
          Prop("Wait", Any(true)),
      };
      if (!options.pages.empty()) props.push_back(Prop("Pages", Any(U(options.pages))));
      printable->print(Props(props));
    });
  }

  // With close(true), the caller hands over ownership, so a party that vetoes the close takes over
  // closing it. Components without XCloseable are disposed directly.
  void Close() override {
    Guard("close", [&] {
      Reference<css::util::XCloseable> closeable(doc_, UNO_QUERY);
      if (closeable.is())
        closeable->close(true);
      else
        doc_->dispose();
    });
  }

 private:
  // Returns the string value of the named load argument, or an empty string when it is absent or
  // not a string.
  std::string Arg(const char* name) {
    return Guard("getArgs", [&] {
      Reference<css::frame::XModel> model(doc_, UNO_QUERY_THROW);
      const Sequence<css::beans::PropertyValue> args = model->getArgs();
      for (sal_Int32 i = 0; i < args.getLength(); ++i) {
        OUString value;
        if (args[i].Name.equalsAscii(name) && (args[i].Value >>= value)) return S(value);
      }
      return std::string();
    });
  }

  // Asked for once per document: each question crosses the pipe.
  Reference<css::beans::XPropertySet> TextSettings() {
    // The flag also caches a negative answer. A non-text document, a failed createInstance, or an
    // instance without a property set leaves textSettings_ empty for good, with no second attempt.
    if (textSettingsAsked_) return textSettings_;
    textSettingsAsked_ = true;
    Reference<css::lang::XServiceInfo> info(doc_, UNO_QUERY);
    if (!info.is() || !info->supportsService("com.sun.star.text.TextDocument")) return {};
    Reference<css::lang::XMultiServiceFactory> factory(doc_, UNO_QUERY_THROW);
    textSettings_.set(factory->createInstance("com.sun.star.text.DocumentSettings"), UNO_QUERY);
    return textSettings_;
  }

  // The wrapped document, which every method queries for the interface it needs.
  Reference<css::lang::XComponent> doc_;
  // The text document's settings object, filled lazily by TextSettings.
  Reference<css::beans::XPropertySet> textSettings_;
  bool textSettingsAsked_ = false;
};

// Holds the bridge to one office together with the remote component context and desktop obtained
// over it. It keeps per-connection caches for type detection.
class UnoConnection : public Connection {
 public:
  UnoConnection(Reference<css::bridge::XBridge> bridge,
                Reference<css::uno::XComponentContext> remote)
      : bridge_(std::move(bridge)), remote_(std::move(remote)) {
    // A failing Desktop::create makes the constructor throw; Connect runs it inside Guard.
    desktop_ = css::frame::Desktop::create(remote_);
  }

  ~UnoConnection() override {
    // The desktop and the remote context are proxies that live on the bridge, so they are dropped
    // before the bridge itself is disposed.
    desktop_.clear();
    remote_.clear();
    try {
      Reference<css::lang::XComponent>(bridge_, UNO_QUERY_THROW)->dispose();
    } catch (...) {
      // The office may be gone already; nothing is left to release then.
    }
  }

  // A run's own documents carry a frame name of their own; the office keeps it with
  // the document, and nothing of it reaches the print.
  static constexpr const char* kRunFrame = "quillmark-run";

  // Gives a null frame when the model has no current controller.
  static Reference<css::frame::XFrame> FrameOf(const Reference<css::frame::XModel>& model) {
    Reference<css::frame::XController> controller = model->getCurrentController();
    return controller.is() ? controller->getFrame() : Reference<css::frame::XFrame>();
  }

  // A document without a model or a frame stays unmarked, without any error.
  static void MarkRunCopy(const Reference<css::lang::XComponent>& doc) {
    Reference<css::frame::XModel> model(doc, UNO_QUERY);
    if (!model.is()) return;
    Reference<css::frame::XFrame> frame = FrameOf(model);
    if (frame.is()) frame->setName(OUString::createFromAscii(kRunFrame));
  }

  // A disposed model counts as a run copy, so FindOpen never hands out a document that is closing.
  static bool IsRunCopy(const Reference<css::frame::XModel>& model) {
    try {
      Reference<css::frame::XFrame> frame = FrameOf(model);
      return frame.is() && frame->getName() == OUString::createFromAscii(kRunFrame);
    } catch (const css::lang::DisposedException&) {
      return true;  // closing: nobody may take it over
    }
  }

  // Matches the path by plain string equality after converting the URL, so differently spelled
  // paths to the same file do not match. Documents without a URL, such as new unsaved ones, are
  // skipped. So are the run's own copies.
  std::unique_ptr<Document> FindOpen(const std::string& path) override {
    return Guard("getComponents", [&]() -> std::unique_ptr<Document> {
      for (const Reference<css::frame::XModel>& model : Models()) {
        OUString url;
        try {
          url = model->getURL();
        } catch (const css::lang::DisposedException&) {
          continue;  // closed meanwhile by someone else
        }
        if (!url.isEmpty() && SystemPath(url) == path && !IsRunCopy(model))
          return std::make_unique<UnoDocument>(Reference<css::lang::XComponent>(model, UNO_QUERY));
      }
      return nullptr;
    });
  }

  // The document is loaded hidden, with macros never run and links not updated.
  std::unique_ptr<Document> Open(const std::string& path, DocKind,
                                 const OpenOptions& options) override {
    return Guard("loadComponentFromURL", [&]() -> std::unique_ptr<Document> {
      const OUString url = FileUrl(path);
      // No interaction handler: a password or a repair question makes the load fail
      // instead of waiting for an answer nobody can give.
      std::vector<css::beans::PropertyValue> props{
          Prop("Hidden", Any(true)),
          Prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)),
          Prop("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE)),
      };
      if (options.readOnly) props.push_back(Prop("ReadOnly", Any(true)));
      // AsTemplate opens the file as an untitled copy of it.
      if (options.untitledCopy) props.push_back(Prop("AsTemplate", Any(true)));
      // The filter decided before loading: the loader must not detect another one.
      if (!options.filterName.empty())
        props.push_back(Prop("FilterName", Any(U(options.filterName))));
      Reference<css::frame::XComponentLoader> loader(desktop_, UNO_QUERY_THROW);
      Reference<css::lang::XComponent> doc =
          loader->loadComponentFromURL(url, "_blank", 0, Props(props));
      if (!doc.is()) Fail("LibreOffice konnte das Dokument nicht laden: " + path);
      // Marking happens after the load, because only the loaded document has a frame to name.
      if (options.runCopy) MarkRunCopy(doc);
      return std::make_unique<UnoDocument>(doc);
    });
  }

  // Asks the office which type a file has, then finds that type's filter and the document service
  // the filter belongs to. Types, filters and services are cached in the connection's maps.
  FileType Detect(const std::string& path) override {
    return Guard("TypeDetection", [&] {
      Reference<css::lang::XMultiComponentFactory> services = remote_->getServiceManager();
      // The services and what they say of a type or filter stay the same for the
      // connection; each document then costs one question.
      if (!detection_.is())
        detection_.set(
            services->createInstanceWithContext("com.sun.star.document.TypeDetection", remote_),
            UNO_QUERY_THROW);
      Sequence<css::beans::PropertyValue> descriptor = Props({Prop("URL", Any(FileUrl(path)))});
      // With deep detection the descriptor is in and out, so a filter found during detection is
      // read back from it below.
      const OUString type = detection_->queryTypeByDescriptor(descriptor, true);
      FileType result;
      // An unknown type gives a FileType with no filter and no service.
      if (type.isEmpty()) return result;
      // A deep detection may name the filter itself; else the type's preferred one.
      OUString filter = ValueOf<OUString>(descriptor, "FilterName");
      if (filter.isEmpty()) {
        // An empty PreferredFilter is cached as well, so a type without one is asked about only
        // once.
        auto known = preferredFilters_.find(type);
        if (known == preferredFilters_.end()) {
          Sequence<css::beans::PropertyValue> typeProps;
          Reference<css::container::XNameAccess>(detection_, UNO_QUERY_THROW)->getByName(type) >>=
              typeProps;
          known = preferredFilters_.emplace(type, ValueOf<OUString>(typeProps, "PreferredFilter")).first;
        }
        filter = known->second;
      }
      // Without any filter there is nothing from which to derive a document service.
      if (filter.isEmpty()) return result;
      auto service = documentServices_.find(filter);
      if (service == documentServices_.end()) {
        if (!filters_.is())
          filters_.set(
              services->createInstanceWithContext("com.sun.star.document.FilterFactory", remote_),
              UNO_QUERY_THROW);
        Sequence<css::beans::PropertyValue> filterProps;
        // A filter name the factory does not know makes getByName throw, which Guard reports as an
        // error.
        filters_->getByName(filter) >>= filterProps;
        service = documentServices_.emplace(filter, S(ValueOf<OUString>(filterProps, "DocumentService"))).first;
      }
      result.filterName = S(filter);
      result.documentService = service->second;
      return result;
    });
  }

  // Any kind other than Text and Spreadsheet gets a presentation. The new document is loaded
  // hidden and is not marked as a run copy.
  std::unique_ptr<Document> NewDocument(DocKind kind) override {
    return Guard("loadComponentFromURL", [&]() -> std::unique_ptr<Document> {
      const char* url = kind == DocKind::Text          ? "private:factory/swriter"
                        : kind == DocKind::Spreadsheet ? "private:factory/scalc"
                                                       : "private:factory/simpress";
      Reference<css::frame::XComponentLoader> loader(desktop_, UNO_QUERY_THROW);
      Reference<css::lang::XComponent> doc = loader->loadComponentFromURL(
          OUString::createFromAscii(url), "_blank", 0, Props({Prop("Hidden", Any(true))}));
      if (!doc.is()) Fail("LibreOffice konnte kein neues Dokument anlegen");
      return std::make_unique<UnoDocument>(doc);
    });
  }

  // Counts every open model, including hidden ones and the run's own copies.
  int OpenDocumentCount() override {
    return Guard("getComponents", [&] { return static_cast<int>(Models().size()); });
  }

  // The values are written to the office's configuration, so they hold for every later document on
  // that office. SetConfig skips a value that is already set.
  void Contain(bool loadLinkedPictures) override {
    Guard("Contain", [&] {
      // Pictures a document only links to stay unloaded unless the caller allows it.
      SetConfig(remote_, "/org.openoffice.Office.Common/Security/Scripting",
                "BlockUntrustedRefererLinks", Any(!loadLinkedPictures));
      // No lock file beside the document, which a killed office would leave.
      SetConfig(remote_, "/org.openoffice.Office.Common/Misc", "UseLocking", Any(false));
    });
  }

  // Like Contain, this changes the office-wide configuration, not one document.
  void PrintAllSheets() override {
    Guard("Calc/Print", [&] {
      SetConfig(remote_, "/org.openoffice.Office.Calc/Print/Other", "AllSheets", Any(true));
    });
  }

  void FitSlidesToPage() override {
    Guard("Impress/Print", [&] {
      SetConfig(remote_, "/org.openoffice.Office.Impress/Print/Page", "PageSize", Any(true));
    });
  }

  // Runs outside Guard. The office's answer is returned as it is, and false means a listener
  // refused to end the office. RuntimeException is caught after DisposedException, which derives
  // from it.
  bool Terminate() override {
    try {
      return desktop_->terminate();
    } catch (const css::lang::DisposedException&) {
      return true;  // the office ended before it could answer
    } catch (const css::uno::RuntimeException&) {
      // A bridge torn down by the ending office reports itself this way too.
      return true;
    } catch (const css::uno::Exception& e) {
      Fail("terminate: " + S(e.Message));
    }
  }

 private:
  // Takes a snapshot of the open models. Components that are not models are left out. An element
  // disposed while being fetched is skipped, and a NoSuchElementException ends the walk early.
  std::vector<Reference<css::frame::XModel>> Models() {
    std::vector<Reference<css::frame::XModel>> models;
    Reference<css::container::XEnumerationAccess> components = desktop_->getComponents();
    if (!components.is()) return models;
    Reference<css::container::XEnumeration> e = components->createEnumeration();
    while (e.is() && e->hasMoreElements()) {
      // Another client may close a document while we walk the list.
      try {
        Reference<css::frame::XModel> model(e->nextElement(), UNO_QUERY);
        if (model.is()) models.push_back(model);
      } catch (const css::lang::DisposedException&) {
      } catch (const css::container::NoSuchElementException&) {
        break;
      }
    }
    return models;
  }

  Reference<css::bridge::XBridge> bridge_;
  // The office's component context, the source of the desktop, the configuration and the detection
  // services.
  Reference<css::uno::XComponentContext> remote_;
  Reference<css::frame::XDesktop2> desktop_;
  // Created on the first Detect and reused for the connection's lifetime.
  Reference<css::document::XTypeDetection> detection_;
  // The filter factory, also created only when Detect first needs it.
  Reference<css::container::XNameAccess> filters_;
  std::map<OUString, OUString> preferredFilters_;      // type to its preferred filter
  std::map<OUString, std::string> documentServices_;  // filter to its document service
};

class UnoModule final : public Module {
 public:
  // Connects to the named pipe and builds a URP bridge over it. The empty bridge name and the null
  // instance provider mean the local side offers no objects of its own. The remote context is the
  // office's initial object.
  std::unique_ptr<Connection> Connect(const std::string& pipeName) override {
    return Guard("connect", [&]() -> std::unique_ptr<Connection> {
      Reference<css::uno::XComponentContext> local = LocalContext();
      Reference<css::connection::XConnection> connection =
          css::connection::Connector::create(local)->connect(U("pipe,name=" + pipeName));
      Reference<css::bridge::XBridge> bridge =
          css::bridge::BridgeFactory::create(local)->createBridge("", "urp", connection, nullptr);
      Reference<css::uno::XComponentContext> remote(
          bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY);
      // A bridge that yields no component context cannot be used, so the connection fails here.
      if (!remote.is()) Fail("LibreOffice hat keinen Komponentenkontext geliefert");
      return std::make_unique<UnoConnection>(bridge, remote);
    });
  }
};

}  // namespace
}  // namespace qm::office

// An exported C symbol, so the program can look it up by name at run time. It returns null on a
// version mismatch. Otherwise it returns the same process-lifetime module on every call.
extern "C" __attribute__((visibility("default"))) qm::office::Module* qm_office_module(
    int apiVersion) {
  if (apiVersion != qm::office::kOfficeApiVersion) return nullptr;
  static qm::office::UnoModule module;
  return &module;
}
