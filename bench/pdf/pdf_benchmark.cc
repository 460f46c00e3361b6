// Rendering a page and a tile through the PDF plug-in (the channel call, codec included) against
// the honest baselines: poppler-glib drawing the same page into a cairo image of the same size
// (its bytes then turned into the R, G, B, A order the plug-in answers),
// and pdftoppm (a process per page, as a command-line user runs it). Each plug-in case reports
// `vs_poppler` and `vs_pdftoppm`: how many times longer it takes than each baseline, and
// `goal_vs_poppler`, the ratio it should stay within, with `meets_goal` 1 when it does.
//
// The plug-in and poppler take turns, call by call. `cpu_vs_poppler`, the figure the goal is of,
// is the median of the rounds' ratios of CPU time, this process's and its worker processes' (where
// the plug-in draws), a round repeating a small drawing up to some 25 ms of the baseline's CPU;
// `vs_poppler` is the fastest plug-in call over the fastest poppler call (wall clock), beside it.
#include <benchmark/benchmark.h>
#include <poppler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/cpu_pinning.h"
#include "bench/interleaved_ratio.h"
#include "platform/coregraphics/testing/pdf_writer.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/flutter/flutter.h"
#include "plugins/pdf_pages/pdf_pages_plugin.h"

namespace {

namespace fs = std::filesystem;
using coregraphics::testing::PdfWriter;
using flutter::Value;
using flutter::ValueMap;

// A letter page of 1200 overlapping rectangles in varied colours, a third of them half opaque.
const fs::path& documentPath() {
  static const fs::path path = [] {
    std::string content;
    for (int i = 0; i < 1200; ++i) {
      double x = (i * 37) % 560, y = (i * 53) % 740;
      content += PdfWriter::filledRect(CGRectMake(x, y, 20 + i % 40, 12 + i % 30), (i % 7) / 6.0,
                                       (i % 5) / 4.0, (i % 3) / 2.0, i % 3 == 0);
    }
    PdfWriter writer;
    writer.addPage({CGRectMake(0, 0, 612, 792), std::nullopt, 0, content});
    fs::path file = fs::temp_directory_path() / "bench_pdf_letter.pdf";
    writer.writeTo(file.string());
    return file;
  }();
  return path;
}

// Within this factor of poppler drawing the same pixels in process, in CPU time.
constexpr double kGoalVsPoppler = 1.3;
// Rounds of the CPU ratio: enough that a few disturbed ones move its median little.
constexpr int kCpuRounds = 61;
// The least CPU time of the baseline in one round.
constexpr double kRoundCpuNanoseconds = 25e6;

double nanosecondsOf(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

// The plug-in draws in a worker process: its CPU counts with this process's.
double cpuNanosecondsOf(const std::function<void()>& run) {
  auto now = [] { return bench::processCpuSeconds() + bench::descendantsCpuSeconds(); };
  const double start = now();
  run();
  return (now() - start) * 1e9;
}

// How many drawings make a round of at least kRoundCpuNanoseconds of the baseline's CPU time,
// from the fastest of a few.
int drawingsPerRound(const std::function<void()>& baseline) {
  double fastest = 0;
  for (int i = 0; i < 5; ++i) {
    const double one = cpuNanosecondsOf(baseline);
    fastest = i == 0 ? one : std::min(fastest, one);
  }
  return fastest <= 0
             ? 1
             : std::clamp(static_cast<int>(std::ceil(kRoundCpuNanoseconds / fastest)), 1, 50);
}

// What is drawn: the whole page stretched to width × height, or a tile at `scale` whose top-left
// corner is (x, y) page units from the page's top-left corner.
struct Drawing {
  int width;
  int height;
  double scale = 0;  // 0: the whole page
  double x = 0;
  double y = 0;
};

Drawing drawingOf(const benchmark::State& state) {
  int side = static_cast<int>(state.range(1));
  if (state.range(0) == 0) return Drawing{side * 612 / 792, side};
  return Drawing{side, side, 2.0, 150, 200};
}

// cairo keeps B, G, R, A in memory; the plug-in answers R, G, B, A.
void convertToRGBA(cairo_surface_t* surface) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface);
  for (int row = 0; row < cairo_image_surface_get_height(surface); ++row) {
    auto* pixels = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[x];
      pixels[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
  }
}

// poppler-glib drawing the page into a fresh cairo image, white under a tile, and the image's
// bytes turned into R, G, B, A: the same bytes the plug-in answers.
class RawPoppler {
 public:
  RawPoppler() {
    gchar* uri = g_filename_to_uri(documentPath().c_str(), nullptr, nullptr);
    document_ = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    page_ = poppler_document_get_page(document_, 0);
  }
  ~RawPoppler() {
    g_object_unref(page_);
    g_object_unref(document_);
  }

  void render(const Drawing& drawing) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawing.width, drawing.height);
    cairo_t* cairo = cairo_create(surface);
    if (drawing.scale == 0) {
      cairo_scale(cairo, drawing.width / 612.0, drawing.height / 792.0);
    } else {
      cairo_scale(cairo, drawing.scale, drawing.scale);
      cairo_translate(cairo, -drawing.x, -drawing.y);
      cairo_set_source_rgb(cairo, 1, 1, 1);
      cairo_rectangle(cairo, 0, 0, 612, 792);
      cairo_fill(cairo);
    }
    poppler_page_render(page_, cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    convertToRGBA(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
  }

 private:
  PopplerDocument* document_ = nullptr;
  PopplerPage* page_ = nullptr;
};

bool pdftoppm(const Drawing& drawing) {
  fs::path prefix = fs::temp_directory_path() / "bench_pdf_reference";
  std::ostringstream command;
  command << "pdftoppm -cropbox -singlefile ";
  if (drawing.scale == 0) {
    command << "-scale-to-x " << drawing.width << " -scale-to-y " << drawing.height;
  } else {
    command << "-r " << 72 * drawing.scale << " -x " << drawing.x * drawing.scale << " -y "
            << drawing.y * drawing.scale << " -W " << drawing.width << " -H " << drawing.height;
  }
  command << " " << documentPath() << " " << prefix << " > /dev/null 2>&1";
  return std::system(command.str().c_str()) == 0;
}

// The plug-in on an engine of its own, called as the Dart side calls it.
class PluginChannel {
 public:
  PluginChannel() {
    pdf_pages::PdfPagesPlugin::registerWithRegistrar(
        *engine_->registrarForPlugin("PdfPagesPlugin"));
    call("loadPdfFromFile", Value(ValueMap{{Value("path"), Value(documentPath().string())},
                                           {Value("documentID"), Value("bench")}}));
  }

  size_t render(const Drawing& drawing) {
    if (drawing.scale == 0) {
      return call("getPage", Value(ValueMap{{Value("index"), Value(int32_t{1})},
                                            {Value("width"), Value(drawing.width)},
                                            {Value("height"), Value(drawing.height)},
                                            {Value("documentID"), Value("bench")}}));
    }
    return call("getTileImage",
                Value(ValueMap{{Value("pageNumber"), Value(int32_t{1})},
                               {Value("scale"), Value(drawing.scale)},
                               {Value("width"), Value(static_cast<double>(drawing.width))},
                               {Value("height"), Value(static_cast<double>(drawing.height))},
                               {Value("x"), Value(drawing.x)},
                               {Value("y"), Value(drawing.y)},
                               {Value("documentID"), Value("bench")}}));
  }

 private:
  // Answers the size of the encoded reply.
  size_t call(const std::string& method, Value arguments) {
    const auto& codec = *FlutterStandardMethodCodec::sharedInstance();
    bool answered = false;
    size_t reply_size = 0;
    engine_->deliverFromDartSide("pdf_pages",
                                 codec.encodeMethodCall({method, std::move(arguments)}),
                                 [&](FlutterBinaryMessage reply) {
                                   answered = true;
                                   reply_size = reply ? reply->size() : 0;
                                 });
    dispatch::testing::runUntil([&] { return answered; });
    return reply_size;
  }

  std::shared_ptr<FlutterEngine> engine_ = FlutterEngine::create();
};

void BM_Plugin(benchmark::State& state) {
  Drawing drawing = drawingOf(state);
  // The plug-in hands each drawing to its worker process and takes the bitmap back: on one CPU
  // those hand-overs cost the same from run to run, as the baseline's work does.
  bench::ProcessTreeOnOneCpu pinned;
  if (!pinned.held()) {
    state.SkipWithError("cannot hold this process and its workers to one CPU");
    return;
  }
  PluginChannel plugin;
  for (auto _ : state) benchmark::DoNotOptimize(plugin.render(drawing));
  RawPoppler raw;
  auto ratio = bench::interleavedRatio(
      31, [&] { return nanosecondsOf([&] { plugin.render(drawing); }); },
      [&] { return nanosecondsOf([&] { raw.render(drawing); }); });
  const double plugin_ns = ratio.pathTime;
  state.counters["vs_poppler"] = ratio.minimumRatio;
  // The goal is of CPU time: on a machine busy with other work the fastest wall-clock rounds
  // still swung by a third between runs.
  // A round of small drawings repeats them, so that the wake-ups and hand-overs of one call,
  // whose cost a busy machine varies, weigh little against a round's work.
  const int per_round = drawingsPerRound([&] { raw.render(drawing); });
  auto repeated = [per_round](const std::function<void()>& render) {
    return [per_round, render] {
      return cpuNanosecondsOf([&] {
        for (int i = 0; i < per_round; ++i) render();
      });
    };
  };
  const std::function<void()> plugin_render = [&] { plugin.render(drawing); };
  const std::function<void()> raw_render = [&] { raw.render(drawing); };
  const double cpu_ratio =
      bench::interleavedRatio(kCpuRounds, repeated(plugin_render), repeated(raw_render)).median;
  state.counters["drawings_per_round"] = per_round;
  state.counters["cpu_vs_poppler"] = cpu_ratio;
  state.counters["goal_vs_poppler"] = kGoalVsPoppler;
  state.counters["meets_goal"] = cpu_ratio <= kGoalVsPoppler ? 1 : 0;
  double pdftoppm_ns = nanosecondsOf([&] {
    if (!pdftoppm(drawing)) state.SkipWithError("pdftoppm is not installed");
  });
  state.counters["vs_pdftoppm"] = plugin_ns / pdftoppm_ns;
  state.SetLabel(state.range(0) == 0 ? "page" : "tile");
}

// The baselines on their own, for the side-by-side table.
void BM_RawPoppler(benchmark::State& state) {
  Drawing drawing = drawingOf(state);
  RawPoppler raw;
  for (auto _ : state) raw.render(drawing);
  state.SetLabel(state.range(0) == 0 ? "page" : "tile");
}

void BM_Pdftoppm(benchmark::State& state) {
  Drawing drawing = drawingOf(state);
  for (auto _ : state) {
    if (!pdftoppm(drawing)) {
      state.SkipWithError("pdftoppm is not installed");
      break;
    }
  }
  state.SetLabel(state.range(0) == 0 ? "page" : "tile");
}

// {0: page, 1: tile} × side in pixels.
void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({0, 396})->Args({0, 792})->Args({0, 1584});
  // The largest tile is the largest square whose reply fits one frame.
  benchmark->Args({1, 512})->Args({1, 1024})->Args({1, 2048})->Args({1, 4095});
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RawPoppler)->Apply(sizes);
BENCHMARK(BM_Pdftoppm)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_Plugin)->Apply(sizes);

}  // namespace
