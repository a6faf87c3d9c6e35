// Framing throughput against the raw gzip codecs (zlib and libdeflate) on the same texts.
//
//   WriteFrame         the worker's outgoing frame: gzip of the text's base64 by the wire's
//                      quick deflater, and the prefix
//   RawGzip/level      zlib deflate to a gzip stream of the same text, nothing else
//   RawDeflateGzip     libdeflate's gzip of the same text at the wire's level, nothing else
//   RawDeflateGzipBase64  the same of the text's base64, the content of WriteFrame's
//                      stream: libdeflate making the same frame (how the client made it before)
//   ReadFrameUnzip     the worker's incoming path (DeliverFrame, what its loop runs):
//                      chunk queue, reassembly, gunzip, UTF-8 check, log line, receive
//                      queue. ReadFrame returns a copy of the text on top of that. The
//                      chunks it takes are made outside the timed loop, as the I/O
//                      thread makes them outside the worker.
//   RawGunzip          zlib inflate of the same payload into a buffer of known size
//   RawDeflateGunzip   libdeflate's inflate of the same payload into a buffer of known size
//   ServerReadFrame    the development server's reading of a client frame (the worker's
//                      WriteFrame output): reassembly, gunzip, base64, UTF-8 check
//   Utf8Check          the frame reader's UTF-8 check (wire::isValidUtf8), on message
//                      text with an accented name now and then
//   Utf8ByCodePoints   the same check stepping every character through CodePoints, the
//                      one UTF-8 decoder that shows or escapes text
//
// The raw codecs reuse their zlib streams (reset between texts) and libdeflate objects,
// as the framing does.
//
// Throughput counts message text bytes. A table of ratios follows the benchmarks: the
// framing against the faster raw codec of each size and direction.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "net/client_socket_thread.h"
#include "net/secure_tcp_client.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "settings/settings.h"
#include "wire/code_points.h"
#include "wire/framing.h"

namespace {

using namespace meridian;
using Worker = NetworkInterface::ClientSocketThread;
using Bytes = wire::Bytes;

// Text shaped like the game's messages: keywords, ids, coordinates, names.
std::string gameText(std::size_t size) {
  std::mt19937 random(42);
  static const char* kKeywords[] = {"MONSTERLONG", "PLAYERSHORT", "ITEMLONG", "QUESTDATALONG", "CLIENTEFEECTUPDATE"};
  static const char* kNames[] = {"Goblin Scout", "Ancient Wyrm", "Iron Sword", "Healing Potion", "Shadow Wolf"};
  std::string out;
  while (out.size() < size) {
    out += kKeywords[random() % 5];
    out += "\n" + std::to_string(100000 + random() % 900000);
    out += "\n47." + std::to_string(random() % 1000000) + "\n8." + std::to_string(random() % 1000000);
    out += "\n" + std::string(kNames[random() % 5]) + "\n" + std::to_string(random() % 5000) + "\nTrue\n";
  }
  out.resize(size);
  return out;
}

// The raw codec keeps one stream per level and resets it between texts, as the
// framing does, so the comparison shows what framing adds, not zlib's set-up cost.
z_stream& deflater(int level) {
  static std::map<int, z_stream> streams;
  auto [it, fresh] = streams.try_emplace(level);
  if (fresh) {
    deflateInit2(&it->second, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  } else {
    deflateReset(&it->second);
  }
  return it->second;
}

z_stream& inflater() {
  static z_stream z{};
  static bool ready = false;
  if (!ready) {
    inflateInit2(&z, 15 + 16);
    ready = true;
  } else {
    inflateReset(&z);
  }
  return z;
}

Bytes rawGzip(const std::string& text, int level) {
  z_stream& z = deflater(level);
  Bytes out(deflateBound(&z, static_cast<uLong>(text.size())) + 18);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  return out;
}

std::string rawGunzip(const Bytes& payload, std::size_t size) {
  z_stream& z = inflater();
  std::string out(size, '\0');
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  return out;
}

libdeflate_compressor* deflateCompressor() {
  static libdeflate_compressor* c = libdeflate_alloc_compressor(wire::kWireDeflateLevel);
  return c;
}

libdeflate_decompressor* deflateDecompressor() {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return d;
}

void WriteFrame(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  std::size_t frameBytes = 0;
  for (auto _ : state) {
    Bytes frame = Worker::WriteFrame(text);
    frameBytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["wire_bytes"] = static_cast<double>(frameBytes);
}

void RawGzip(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  const int level = static_cast<int>(state.range(1));
  std::size_t payloadBytes = 0;
  for (auto _ : state) {
    Bytes payload = rawGzip(text, level);
    payloadBytes = payload.size();
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["wire_bytes"] = static_cast<double>(payloadBytes + 4);
}

// libdeflate's gzip of `input`, counted as `text` bytes of message.
void rawDeflateGzip(benchmark::State& state, const std::string& text, const std::string& input) {
  std::size_t payloadBytes = 0;
  for (auto _ : state) {
    Bytes payload(libdeflate_gzip_compress_bound(deflateCompressor(), input.size()));
    payload.resize(
        libdeflate_gzip_compress(deflateCompressor(), input.data(), input.size(), payload.data(), payload.size()));
    payloadBytes = payload.size();
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["wire_bytes"] = static_cast<double>(payloadBytes + 4);
}

void RawDeflateGzip(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  rawDeflateGzip(state, text, text);
}

void RawDeflateGzipBase64(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  rawDeflateGzip(state, text, wire::base64Encode(wire::asBytes(text)));
}

void ReadFrameUnzip(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  const Bytes frame = wire::frame(rawGzip(text, Z_DEFAULT_COMPRESSION));
  Worker::incomingByteArrayStream = std::make_unique<SecureTcpClient::ConcurrentQueue<Bytes>>();
  Worker worker;
  // The chunks are made before the clock runs, a batch at a time: the worker takes
  // each one as the I/O thread read it and never copies it to queue it, so a copy
  // here would time what the worker does not do. They are taken in the order they
  // were made, as they arrive; freeing each is the worker's. A batch holds some 64 KiB
  // of frames, at least four: the chunks then lie in this core's cache as the raw
  // codecs' payload does. Sixteen large ones (320 KiB) made a run of 64 KiB texts 7 %
  // slower or not by where the process lay in memory.
  std::vector<Bytes> chunks;
  std::size_t next = 0;
  const std::size_t batch = std::max<std::size_t>(4, (64u << 10) / frame.size());
  for (auto _ : state) {
    if (next == chunks.size()) {
      state.PauseTiming();
      chunks.assign(batch, frame);
      next = 0;
      state.ResumeTiming();
    }
    Worker::incomingByteArrayStream->Enqueue(std::move(chunks[next++]));
    if (!worker.DeliverFrame()) state.SkipWithError("no text delivered");
    std::string received = Worker::RecieveQueue.Dequeue().text;
    benchmark::DoNotOptimize(received.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RawGunzip(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  const Bytes payload = rawGzip(text, Z_DEFAULT_COMPRESSION);
  for (auto _ : state) {
    std::string out = rawGunzip(payload, text.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RawDeflateGunzip(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  const Bytes payload = rawGzip(text, Z_DEFAULT_COMPRESSION);
  for (auto _ : state) {
    std::string out(text.size(), '\0');
    libdeflate_gzip_decompress(deflateDecompressor(), payload.data(), payload.size(), out.data(), out.size(), nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ServerReadFrame(benchmark::State& state) {
  const std::string text = gameText(static_cast<std::size_t>(state.range(0)));
  const Bytes frame = Worker::WriteFrame(text);
  wire::FrameAssembler assembler;
  for (auto _ : state) {
    // As a session reads: the payload where it lies, its bytes as sent.
    assembler.append(frame);
    std::optional<std::span<const std::uint8_t>> payload = assembler.nextView();
    std::string received = wire::clientPayloadBytes(*payload, wire::kDefaultMaxFrameLength);
    benchmark::DoNotOptimize(received.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Message text as it comes with player and monster names from anywhere: one name in
// three carries a letter outside ASCII.
std::string accentedText(std::size_t size) {
  std::string out = gameText(size);
  for (std::size_t at = out.find("Wolf"); at != std::string::npos; at = out.find("Wolf", at + 4)) {
    out.replace(at, 4, "W\xC3\xB6lf");
  }
  out.resize(size);
  // A cut character at the end would make the text ill-formed.
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  return out;
}

void Utf8Check(benchmark::State& state) {
  const std::string text = accentedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(wire::isValidUtf8(wire::asBytes(text)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8ByCodePoints(benchmark::State& state) {
  const std::string text = accentedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    bool valid = true;
    CodePoints::forEach(text, [&](std::string_view, std::int32_t c) { return valid = c >= 0; });
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr int kSizes[] = {200, 4096, 65536};

// The machine is shared: medians of several runs keep the ratios steady.
void sizes(benchmark::internal::Benchmark* b) {
  for (int size : kSizes) b->Arg(size);
  b->Repetitions(7)->ReportAggregatesOnly(true)->MinTime(0.2);
}
void sizesAndLevels(benchmark::internal::Benchmark* b) {
  for (int size : kSizes) {
    b->Args({size, 1});
    b->Args({size, Z_DEFAULT_COMPRESSION});
  }
  b->Repetitions(7)->ReportAggregatesOnly(true)->MinTime(0.2);
}

BENCHMARK(WriteFrame)->Apply(sizes);
BENCHMARK(RawGzip)->Apply(sizesAndLevels);
BENCHMARK(RawDeflateGzip)->Apply(sizes);
BENCHMARK(RawDeflateGzipBase64)->Apply(sizes);
BENCHMARK(ReadFrameUnzip)->Apply(sizes);
BENCHMARK(RawGunzip)->Apply(sizes);
BENCHMARK(RawDeflateGunzip)->Apply(sizes);
BENCHMARK(ServerReadFrame)->Apply(sizes);
BENCHMARK(Utf8Check)->Apply(sizes);
BENCHMARK(Utf8ByCodePoints)->Apply(sizes);

// Collects the median bytes per second of each benchmark for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates[run.run_name.function_name + "/" + run.run_name.args] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  Log::setConsoleEnabled(false);  // the reader logs every packet; keep the report readable
  Engine::reset();
  // Repetitions of the benchmarks run interleaved, so that a busy moment of the
  // shared machine does not fall on one side of a ratio only.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto rate = [&](const std::string& name) {
    auto it = reporter.rates.find(name);
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  // Each direction against the faster raw codec of its size: zlib or libdeflate, at
  // the wire's level for writing.
  std::printf(
      "\nFraming throughput against the faster raw codec, medians in MB/s of text (target: a ratio of at least 1.0\n"
      "at every size in both directions)\n");
  std::printf("%6s  %10s %7s %10s %6s %8s   %9s %7s %10s %6s   %10s\n", "text", "WriteFrame", "zlib", "libdeflate",
              "ratio", "base64", "ReadFrame", "zlib", "libdeflate", "ratio", "ServerRead");
  for (int size : kSizes) {
    const std::string s = std::to_string(size);
    const double mb = 1e6;
    const double write = rate("WriteFrame/" + s), zWrite = rate("RawGzip/" + s + "/1"),
                 dWrite = rate("RawDeflateGzip/" + s);
    const double read = rate("ReadFrameUnzip/" + s), zRead = rate("RawGunzip/" + s),
                 dRead = rate("RawDeflateGunzip/" + s);
    const double fasterRead = std::max(zRead, dRead);
    std::printf("%6d  %10.1f %7.1f %10.1f %6.2f %8.2f   %9.1f %7.1f %10.1f %6.2f   %10.2f\n", size, write / mb,
                zWrite / mb, dWrite / mb, write / std::max(zWrite, dWrite), write / rate("RawDeflateGzipBase64/" + s),
                read / mb, zRead / mb, dRead / mb, read / fasterRead, rate("ServerReadFrame/" + s) / fasterRead);
  }
  std::printf(
      "(writing against both at level %d, the wire's; base64: WriteFrame against libdeflate on the base64 it\n"
      "compresses; reading a payload of zlib's default level; ServerRead: the server's reading of a client frame,\n"
      "which inflates and decodes the base64, against the faster raw reading of the text)\n",
      wire::kWireDeflateLevel);
  Engine::reset();
  return 0;
}
