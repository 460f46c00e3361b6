/*
 * Test support for the pdf_pages plugin. It builds PDF bytes in memory, either through PdfWriter
 * pages or by hand from numbered object bodies, which are written with a classic xref table or
 * packed into a compressed object stream indexed by an xref stream. PdfPagesTest registers the
 * plugin on construction, and its helpers send "pdf_pages" channel calls that carry a documentID,
 * so a test loads a document under an id before asking for pages or tiles with that id. bitmapOf,
 * pixelAt and near turn a reply into RGBA bytes and compare pixels within a tolerance.
 */
#include "plugins/pdf_pages/tests/pdf_pages_test_support.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/coregraphics/testing/pdf_writer.h"
#include "plugins/pdf_pages/pdf_pages_plugin.h"

namespace pdf_pages::testing {

namespace fs = std::filesystem;
using coregraphics::testing::PdfWriter;
using flutter::Value;
using flutter::ValueMap;
using flutter::testing::MethodReply;

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a mutable buffer that
  // ends in exactly those six characters.
  std::string pattern = (fs::temp_directory_path() / "pdf-pages-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}

TemporaryDirectory::~TemporaryDirectory() {
  // The error_code overload keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string fourPageDocument() {
  PdfWriter writer;
  // The four pages differ in size, in the optional second rectangle and in the third value (0, 90,
  // 180, 0), and each is filled with coloured rectangles at known places for pixel checks.
  writer.addPage({CGRectMake(0, 0, 612, 792), std::nullopt, 0,
                  PdfWriter::filledRect(CGRectMake(0, 0, 306, 396), 1, 0, 0) +
                      PdfWriter::filledRect(CGRectMake(306, 396, 306, 396), 0, 0, 1) +
                      PdfWriter::filledRect(CGRectMake(100, 732, 20, 10), 1, 1, 0) +
                      PdfWriter::filledRect(CGRectMake(400, 100, 100, 100), 1, 0, 0, true)});
  writer.addPage({CGRectMake(0, 0, 400, 300), CGRectMake(50, 50, 300, 200), 90,
                  PdfWriter::filledRect(CGRectMake(50, 50, 100, 50), 1, 0, 0) +
                      PdfWriter::filledRect(CGRectMake(250, 200, 100, 50), 0, 0, 1)});
  writer.addPage({CGRectMake(0, 0, 200, 100), std::nullopt, 180,
                  PdfWriter::filledRect(CGRectMake(0, 0, 50, 50), 1, 0, 0)});
  writer.addPage({CGRectMake(0, 0, 300, 200), CGRectMake(100, 50, 150, 100), 0,
                  PdfWriter::filledRect(CGRectMake(0, 0, 300, 200), 1, 0, 0) +
                      PdfWriter::filledRect(CGRectMake(100, 50, 150, 100), 1, 1, 1) +
                      PdfWriter::filledRect(CGRectMake(100, 50, 50, 50), 0, 1, 0)});
  return writer.write();
}

std::string twoPageDocument() {
  PdfWriter writer;
  writer.addPage({CGRectMake(0, 0, 200, 100), std::nullopt, 0,
                  PdfWriter::filledRect(CGRectMake(0, 0, 100, 100), 1, 0, 0)});
  writer.addPage({CGRectMake(0, 0, 100, 300), std::nullopt, 0,
                  PdfWriter::filledRect(CGRectMake(0, 0, 100, 150), 0, 0, 1)});
  return writer.write();
}

std::string blendedDocument() {
  // Red covers x 0–200, blue is multiplied at 0.5 fill alpha over x 100–200, and green is screened
  // at 0.7 over x 100–300, so each overlap region has a distinct blended colour.
  const std::string content =
      "1 0 0 rg 0 0 200 100 re f /Multiply gs 0 0 1 rg 100 0 100 100 re f "
      "/Screen gs 0 1 0 rg 100 0 200 100 re f";
  return handMadeDocument(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Resources "
           "<< /ExtGState << /Multiply << /ca 0.5 /BM /Multiply >> "
           "/Screen << /ca 0.7 /BM /Screen >> >> >> >>"},
       {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream"}});
}

namespace {

std::string deflated(const std::string& bytes) {
  // compressBound gives the worst-case output size; compress2 lowers size to the bytes actually
  // written, and the resize trims the rest.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

std::string streamObject(const std::string& dictionary, const std::string& data) {
  // /FlateDecode is always declared, so data must already be deflated, and /Length counts the
  // compressed bytes.
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) +
         " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream";
}

void appendBigEndian(std::string& out, uint64_t value, int bytes) {
  // Writes the low `bytes` bytes most significant first, e.g. 500 with 4 bytes gives 00 00 01 F4.
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

std::string handMadeDocument(const std::map<int, std::string>& objects,
                             const std::map<int, std::string>& packed) {
  // The bytes above 127 on the comment line mark the file as binary for PDF readers.
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, size_t> offsets;
  auto put = [&](int number, const std::string& body) {
    // The offset is taken before the object is appended, so it points at "N 0 obj". Every object
    // uses generation 0.
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  for (const auto& [number, body] : objects) put(number, body);
  // The highest number across both maps sizes the table; numbers in between that neither map gives
  // become free entries.
  int last = std::max(objects.empty() ? 0 : objects.rbegin()->first,
                      packed.empty() ? 0 : packed.rbegin()->first);

  if (packed.empty()) {
    const size_t table = out.size();
    // Each entry is exactly 20 bytes, e.g. an object at byte 15 gives "0000000015 00000 n \n".
    // Object 0 heads the free list with generation 65535.
    out += "xref\n0 " + std::to_string(last + 1) + "\n0000000000 65535 f \n";
    for (int number = 1; number <= last; ++number) {
      char entry[32];
      auto found = offsets.find(number);
      std::snprintf(entry, sizeof entry, "%010zu %05d %c \n",
                    found == offsets.end() ? size_t{0} : found->second,
                    found == offsets.end() ? 65535 : 0, found == offsets.end() ? 'f' : 'n');
      out += entry;
    }
    // Object 1 is assumed to be the catalog. startxref holds the byte where "xref" begins.
    out += "trailer\n<< /Size " + std::to_string(last + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return out;
  }

  // The object stream and the xref stream take the next two numbers, e.g. last 5 gives 6 and 7.
  const int stream_number = last + 1, table_number = last + 2;
  std::string header, body;
  for (const auto& [number, object] : packed) {
    // Offsets in the header are relative to the body's start. For {5: "<<>>", 7: "[1]"} the header
    // is "5 0 7 5 " and the body is "<<>>\n[1]\n", and /First is the header length.
    header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
    body += object + "\n";
  }
  put(stream_number, streamObject("/Type /ObjStm /N " + std::to_string(packed.size()) + " /First " +
                                      std::to_string(header.size()),
                                  deflated(header + body)));
  // The offset is recorded before the table is written, so the table lists itself as an in-file
  // object.
  offsets[table_number] = out.size();
  std::map<int, uint64_t> places;  // a packed object's place in its stream
  // The argument is evaluated before insertion, so indices run 0, 1, 2… in ascending object
  // number.
  for (const auto& [number, object] : packed) places.emplace(number, places.size());
  std::string rows;
  // With /W [1 4 4] each row is 9 bytes: type 1 gives the file offset and generation 0, type 2
  // gives the object stream number and index, and type 0 is free. If a number is in both maps, the
  // direct object wins because offsets is checked first.
  for (int number = 0; number <= table_number; ++number) {
    auto found = offsets.find(number);
    auto place = places.find(number);
    if (found != offsets.end()) {
      rows.push_back(1);
      appendBigEndian(rows, found->second, 4);
      appendBigEndian(rows, 0, 4);
    } else if (place != places.end()) {
      rows.push_back(2);
      appendBigEndian(rows, static_cast<uint64_t>(stream_number), 4);
      appendBigEndian(rows, place->second, 4);
    } else {
      rows.push_back(0);
      appendBigEndian(rows, 0, 4);
      appendBigEndian(rows, 65535, 4);
    }
  }
  const size_t table = out.size();
  put(table_number, streamObject("/Type /XRef /Size " + std::to_string(table_number + 1) +
                                     " /W [1 4 4] /Root 1 0 R",
                                 deflated(rows)));
  // No trailer dictionary is written; the xref stream's own dictionary carries /Size and /Root.
  out += "startxref\n" + std::to_string(table) + "\n%%EOF\n";
  return out;
}

// Fixture paths resolve under the directory named by PDF_PAGES_TEST_DATA.
fs::path userPasswordFixture() { return fs::path(PDF_PAGES_TEST_DATA) / "user_password.pdf"; }
fs::path ownerPasswordFixture() { return fs::path(PDF_PAGES_TEST_DATA) / "owner_password.pdf"; }
fs::path fixture(const std::string& name) { return fs::path(PDF_PAGES_TEST_DATA) / name; }

std::string readFile(const fs::path& path) {
  // Binary mode keeps bytes untranslated. A missing file yields an empty string.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

Rgba pixelAt(const std::vector<uint8_t>& bitmap, size_t width, size_t x, size_t y) {
  // Pixels are assumed tightly packed at 4 bytes each, with no row padding, e.g. width 100 at (3,
  // 2) gives offset (2*100+3)*4 = 812.
  size_t offset = (y * width + x) * 4;
  // Out of range returns -1 in every channel, which no real byte matches within a small tolerance.
  if (offset + 4 > bitmap.size()) return Rgba{-1, -1, -1, -1};
  return Rgba{bitmap[offset], bitmap[offset + 1], bitmap[offset + 2], bitmap[offset + 3]};
}

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance) {
  for (size_t i = 0; i < 4; ++i) {
    // A difference of more than tolerance in any one channel fails, and a tolerance of 0 demands
    // an exact match.
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure()
             << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
             << actual[3] << "), expected (" << expected[0] << ", " << expected[1] << ", "
             << expected[2] << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

PdfPagesTest::PdfPagesTest() {
  // Each test fixture registers a fresh plugin with its own harness registrar.
  PdfPagesPlugin::registerWithRegistrar(dart.registrar("PdfPagesPlugin"));
}

MethodReply PdfPagesTest::call(const std::string& method, Value arguments) {
  // The worker's own CPU budgets and wall-clock backstop bound every answer; this wait only has
  // to outlast them on a busy machine.
  constexpr std::chrono::seconds kAnswerWait{60};
  return dart.invokeMethod("pdf_pages", method, std::move(arguments), nullptr, kAnswerWait);
}

MethodReply PdfPagesTest::loadBytes(const std::string& id, const std::string& pdf,
                                    std::optional<std::string> password) {
  // The PDF bytes are copied into a byte vector. The password key is only sent when one is given,
  // so the no-password path can be tested too.
  ValueMap arguments{{Value("documentBytes"), Value(std::vector<uint8_t>(pdf.begin(), pdf.end()))},
                     {Value("documentID"), Value(id)}};
  if (password) arguments.set(Value("password"), Value(*password));
  return call("initializePdfRenderer", Value(std::move(arguments)));
}

MethodReply PdfPagesTest::loadFile(const std::string& id, const std::string& path,
                                   std::optional<std::string> password) {
  ValueMap arguments{{Value("path"), Value(path)}, {Value("documentID"), Value(id)}};
  if (password) arguments.set(Value("password"), Value(*password));
  return call("loadPdfFromFile", Value(std::move(arguments)));
}

MethodReply PdfPagesTest::getPage(const std::string& id, int64_t index, int64_t width,
                                  int64_t height) {
  return call("getPage", Value(ValueMap{{Value("index"), Value(index)},
                                        {Value("width"), Value(width)},
                                        {Value("height"), Value(height)},
                                        {Value("documentID"), Value(id)}}));
}

MethodReply PdfPagesTest::getTile(const std::string& id, int64_t page, double scale, double width,
                                  double height, double x, double y) {
  return call("getTileImage", Value(ValueMap{{Value("pageNumber"), Value(page)},
                                             {Value("scale"), Value(scale)},
                                             {Value("width"), Value(width)},
                                             {Value("height"), Value(height)},
                                             {Value("x"), Value(x)},
                                             {Value("y"), Value(y)},
                                             {Value("documentID"), Value(id)}}));
}

std::vector<uint8_t> PdfPagesTest::bitmapOf(const MethodReply& reply) {
  // A failed reply records a non-fatal failure but still goes on to the type check.
  EXPECT_TRUE(reply.isSuccess()) << reply.describe();
  if (const auto* bytes = reply.value.getIf<std::vector<uint8_t>>()) return *bytes;
  ADD_FAILURE() << "not a bitmap: " << reply.describe();
  // Returning an empty vector makes later pixelAt calls yield the -1 sentinel, not read out of
  // bounds.
  return {};
}

}  // namespace pdf_pages::testing
