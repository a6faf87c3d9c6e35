#include "traffic_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/rotating_file_sink.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "platform/engine/log.h"
#include "wire/code_points.h"
#include "wire/framing.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

constexpr std::string_view kMask = "********";

// Blanks, line feeds and other control characters end a keyword or a name.
bool endsWord(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void appendUnicodeEscape(std::string& out, std::uint32_t codePoint) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(codePoint >> shift) & 0xF];
}

// Creates or empties the record, its owner's alone: it holds positions and names.
// A symbolic link is not followed, and opening does not wait (a FIFO without a reader
// fails at once); anything but a regular file is refused.
int openRecord(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      throw std::runtime_error("cannot write the record " + path + ": it is a symbolic link");
    }
    if (error == ENXIO) throw std::runtime_error("cannot write the record " + path + ": it is not a regular file");
    throw std::runtime_error("cannot write the record " + path + ": " + std::strerror(error));
  }
  struct stat status {};
  std::string problem;
  if (::fstat(fd, &status) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = "it is not a regular file";
  } else if (::fcntl(fd, F_SETFL, 0) != 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    problem = std::strerror(errno);
  }
  if (!problem.empty()) {
    ::close(fd);
    throw std::runtime_error("cannot write the record " + path + ": " + problem);
  }
  return fd;
}

}  // namespace

TrafficRecorder::TrafficRecorder(const std::string& path, std::size_t maxBytes, std::size_t keptFiles, bool autoplay)
    : path_(path), maxBytes_(maxBytes), keptFiles_(keptFiles), header_(headerLine(autoplay)), fd_(openRecord(path)) {
  // Before the writer starts, which alone touches the file from then on.
  std::string header = header_;
  flush(header);
  writer_ = std::thread([this] { writeOut(); });
}

TrafficRecorder::~TrafficRecorder() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_one();
  writer_.join();
  if (fd_ >= 0) ::close(fd_);
}

// Masked before it is queued, so the writer only sees the masked form.
void TrafficRecorder::sent(std::string_view text) { add(Direction::Out, masked(text)); }

void TrafficRecorder::received(const NetworkInterface::ReceivedMessage& message) {
  // A terrain chunk's own bytes: its text has U+FFFD where the heights were.
  if (message.packet) {
    add(Direction::In, std::string(message.packet->begin(), message.packet->end()));
  } else {
    add(Direction::In, message.text);
  }
}

void TrafficRecorder::add(Direction direction, std::string bytes) {
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    if (waitingBytes_ + bytes.size() > kMaxWaitingBytes) {
      ++dropped_;
      return;
    }
    waitingBytes_ += bytes.size();
    waiting_.push_back({now, direction, std::move(bytes)});
  }
  ready_.notify_one();
}

void TrafficRecorder::writeOut() {
  std::vector<Entry> batch;
  std::string out;
  std::unique_lock lock(mutex_);
  while (true) {
    ready_.wait(lock, [&] { return closing_ || !waiting_.empty() || dropped_ > 0; });
    batch.swap(waiting_);
    waitingBytes_ = 0;
    const std::uint64_t dropped = std::exchange(dropped_, 0);
    const bool closing = closing_;
    lock.unlock();
    out.clear();
    for (const Entry& entry : batch) append(out, line(entry.when, entry.direction, entry.bytes));
    if (dropped > 0) {
      append(out, "{\"t\":\"" + utcTimestamp(Clock::now()) +
                      "\",\"dropped\":" + text::formatInt(static_cast<std::int64_t>(dropped)) + "}\n");
    }
    flush(out);
    batch.clear();
    lock.lock();
    if (closing && waiting_.empty() && dropped_ == 0) return;
  }
}

void TrafficRecorder::append(std::string& out, const std::string& line) {
  const std::size_t held = fileBytes_ + out.size();
  // A file holds at least its header and one line.
  if (held > header_.size() && held + line.size() > maxBytes_) {
    flush(out);
    rotate();
  }
  out += line;
}

void TrafficRecorder::flush(std::string& out) {
  writeAll(out);
  fileBytes_ += out.size();
  out.clear();
}

// As the log's rotating sink does it: the oldest goes, each older file takes the next
// name, the record becomes the first, and a fresh record begins. Renaming moves a
// name, never writing through one.
void TrafficRecorder::rotate() {
  if (writeFailed_) return;
  ::close(fd_);
  fd_ = -1;
  for (std::size_t index = keptFiles_; index > 0; --index) {
    const std::string from = index == 1 ? path_ : spdlog::sinks::rotating_file_sink_st::calc_filename(path_, index - 1);
    const std::string to = spdlog::sinks::rotating_file_sink_st::calc_filename(path_, index);
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
      Log::warning("The record cannot be rotated: " + from + ": " + std::strerror(errno));
    }
  }
  fileBytes_ = 0;
  try {
    fd_ = openRecord(path_);
    std::string header = header_;
    flush(header);
  } catch (const std::runtime_error& e) {
    writeFailed_ = true;
    Log::warning(std::string("The record cannot be written any more: ") + e.what());
  }
}

void TrafficRecorder::writeAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size() && !writeFailed_) {
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Stops later writes and repeats of the warning; the writer still empties the queue, so it
      // does not fill up.
      writeFailed_ = true;
      Log::warning(std::string("The record cannot be written any more: ") + std::strerror(errno));
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string TrafficRecorder::masked(std::string_view text) {
  const auto keywordEnd = std::find_if(text.begin(), text.end(), endsWord);
  const std::string_view keyword(text.begin(), keywordEnd);
  if (keyword != wire::keyword::kLogin && keyword != wire::keyword::kAccountCreation) return std::string(text);
  if (keywordEnd == text.end()) return std::string(text);
  // The name ends at the next blank or control character; a name with a blank in it
  // loses its end to the mask rather than let a digest through.
  const auto nameEnd = std::find_if(keywordEnd + 1, text.end(), endsWord);
  if (nameEnd == text.end()) return std::string(text);
  std::string kept(text.begin(), nameEnd);
  kept += ' ';
  kept += kMask;
  return kept;
}

std::string TrafficRecorder::line(Clock::time_point when, Direction direction, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8 + 64);
  out += "{\"t\":\"";
  out += utcTimestamp(when);
  out += direction == Direction::In ? "\",\"dir\":\"in\"," : "\",\"dir\":\"out\",";
  // A terrain chunk: its header as text, its binary heights after the marker as base64.
  // A header that is not UTF-8 would lose bytes to U+FFFD: the chunk goes whole in
  // base64 then, as any other such message.
  const std::size_t marker = direction == Direction::In && bytes.starts_with(wire::keyword::kTerrainChunkData)
                                 ? bytes.find(wire::terrainchunk::kMarker)
                                 : std::string_view::npos;
  const std::size_t block = marker == std::string_view::npos ? marker : marker + wire::terrainchunk::kMarker.size();
  if (block != std::string_view::npos && wire::isValidUtf8(wire::asBytes(bytes.substr(0, block)))) {
    out += "\"text\":";
    appendJsonString(out, bytes.substr(0, block));
    out += ",\"heights\":\"";
    out += wire::base64Encode(wire::asBytes(bytes.substr(block)));
    out += "\"}\n";
    return out;
  }
  if (wire::isValidUtf8(wire::asBytes(bytes))) {
    out += "\"text\":";
    appendJsonString(out, bytes);
  } else {
    out += "\"base64\":\"";
    out += wire::base64Encode(wire::asBytes(bytes));
    out += '"';
  }
  out += "}\n";
  return out;
}

void TrafficRecorder::appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  CodePoints::forEach(bytes, [&](std::string_view piece, UChar32 c) {
    switch (c) {
      case '"': out += "\\\""; return true;
      case '\\': out += "\\\\"; return true;
      case '\n': out += "\\n"; return true;
      case '\r': out += "\\r"; return true;
      case '\t': out += "\\t"; return true;
      case '\b': out += "\\b"; return true;
      case '\f': out += "\\f"; return true;
      default: break;
    }
    if (c < 0) {
      out += "\\ufffd";
    } else if (CodePoints::isControl(c) || CodePoints::isLineSeparator(c)) {
      // Control characters could steer a terminal that shows the record; the two
      // separators end lines for JavaScript readers.
      appendUnicodeEscape(out, static_cast<std::uint32_t>(c));
    } else {
      out.append(piece);
    }
    return true;
  });
  out += '"';
}

std::string TrafficRecorder::headerLine(bool autoplay) {
  std::string out = "{\"record\":";
  appendJsonString(out, kFormatName);
  out += ",\"version\":" + text::formatInt(kFormatVersion) + ",\"client\":";
  appendJsonString(out, std::string("meridian-client ") + MERIDIAN_VERSION);
  out += autoplay ? ",\"autoplay\":true}\n" : ",\"autoplay\":false}\n";
  return out;
}

std::string TrafficRecorder::utcTimestamp(Clock::time_point when) {
  const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch()).count();
  // Division rounds toward zero, so a time before the epoch needs one second less: -1 ms gives
  // second -1 and 999 ms.
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
  const int millis = static_cast<int>(milliseconds - static_cast<std::int64_t>(seconds) * 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return buffer;
}

}  // namespace meridian::app
